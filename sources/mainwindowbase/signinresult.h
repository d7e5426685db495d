#pragma once

#include <QMetaType>
#include <QString>

// The outcome of one sign-in attempt of an Auth back end: code 0 is success,
// any other code a failure that the message describes.
class SignInResult
{
public:
    SignInResult() = default;
    SignInResult(int errorCode, const QString &errorMsg);

    void setErrorCode(int errorCode) { m_errorCode = errorCode; }
    int getErrorCode() const { return m_errorCode; }
    void setErrorMsg(const QString &errorMsg) { m_errorMsg = errorMsg; }
    QString getErrorMsg() const { return m_errorMsg; }

private:
    QString m_errorMsg;
    int m_errorCode = 0;
};

Q_DECLARE_METATYPE(SignInResult *)
