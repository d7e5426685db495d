#pragma once

#include "auth.h"

#include <QAbstractSocket>
#include <QList>
#include <QSslError>
#include <QTimer>
#include <QUrl>

class QWebSocket;

// Signs in over a web socket: one text message with the user name and either
// the password or a token kept from an earlier sign-in, one JSON answer with
// the result and the user's profile. A remembered sign-in keeps the answer's
// token in "UserCookie.ck" in the save folder.
//
// Every attempt ends in exactly one requestFinished, emitted from the event
// loop: the server's answer, or code 2 when the address may not carry
// credentials, the connection or its TLS handshake fails, the server closes
// without answering or no answer comes in time; a newer authenticate() ends
// the open attempt at once, with code 2. The UserInfo of the signal is
// deleted once control returns to the event loop. Only the thread the object
// lives in (the GUI thread) may call it.
class WebSocketAuth : public Auth
{
    Q_OBJECT
public:
    // Failures that never reached the server's verdict.
    static constexpr int connectionFailedCode = 2;
    // How long an attempt may take, from opening the connection to the answer.
    static constexpr int answerTimeoutMs = 15000;
    // The largest answer read; a larger one fails the attempt.
    static constexpr qint64 maxAnswerSize = 1024 * 1024;

    WebSocketAuth(const QUrl &url, QObject *parent = nullptr);
    ~WebSocketAuth() override;

    QString authenticate(const QString &userName, const QString &password, bool remember, bool fresh) override;
    QPair<QString, QString> getCookieData() const override;

    // The user name and token of the cookie file; two empty strings when
    // there is none or it cannot be read.
    QPair<QString, QString> readCookie() const;
    void saveCookie();
    void deleteCookie();
    static QString cookieFilePath();

    // Reads one answer of the server into info and returns its result (owned
    // by the caller). Success only for an "errorcode" of "0" or 0; the token
    // of the answer replaces the one held.
    SignInResult *parseAndConstrUser(const QString &message, UserInfo *info);

private slots:
    void sendData();
    void onTextMessageReceived(QString message);
    void onSslErrors(QList<QSslError> errors);

private:
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void onDeadline();
    // Ends the open attempt with a failure that is not the server's verdict.
    void failAttempt(const QString &message);
    QString connectionFailure() const;
    void finishAttempt(SignInResult *result, UserInfo *info);
    QString serverName() const;

    QWebSocket *m_socket = nullptr;
    QString m_password;
    QString m_userName;
    QString m_token;
    bool m_remember = false;
    QUrl m_url;

    // True from authenticate() until its one result has been emitted.
    bool m_attemptOpen = false;
    quint64 m_attempt = 0;
    bool m_connected = false;
    QTimer m_deadline;
    QString m_tlsProblem;

public:
    // Test hooks.
    // On an open attempt the deadline starts again, with the new length.
    void setAnswerTimeoutForTest(int ms) { m_deadline.setInterval(ms); }
};
