#pragma once

#include <QObject>
#include <QPair>
#include <QString>

class SignInResult;
class UserInfo;

// A pluggable sign-in back end: authenticate() starts one attempt and its
// outcome arrives through requestFinished. The receiver owns the result; who
// owns the UserInfo is each back end's to say.
class Auth : public QObject
{
    Q_OBJECT
public:
    explicit Auth(QObject *parent = nullptr);

public slots:
    // remember: keep what is needed to sign in again without the password;
    // fresh: do not use anything kept from an earlier sign-in. Returns an
    // empty string.
    virtual QString authenticate(const QString &userName, const QString &password, bool remember, bool fresh);
    // The user name and token kept from an earlier sign-in, if any.
    virtual QPair<QString, QString> getCookieData() const;

signals:
    void requestFinished(SignInResult *result, UserInfo *info);
};
