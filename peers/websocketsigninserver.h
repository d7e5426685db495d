#pragma once

#include "accountserver.h"

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class QWebSocket;
class QWebSocketServer;
class TestCertificateAuthority;

// The web-socket sign-in server on loopback, over TLS with the certificate of
// the account server's authority. Each connection carries one text message,
// "username=…&password=…&token=…" (form-encoded), and gets one JSON text:
//   {"result":{"errorcode":"0","token":…,"msg":""},"data":{"user":{…}}}
// for the account server's account, signed in by its password or by a token
// the account server handed out to it (with an empty password); each success
// opens a fresh account session whose token the answer carries. Anything else
// is answered with errorcode "1" and a message. Fault switches make the
// answer or the connection misbehave. A QObject of the thread that creates
// it: every call on that thread.
class WebSocketSignInServer : public QObject
{
    Q_OBJECT
public:
    enum class Fault {
        None,
        NumericErrorCode,     // "errorcode" as a JSON number (0 or 1)
        MissingErrorCode,     // "result" without "errorcode"
        MissingResult,        // no "result" object
        NotJson,              // a text that is not JSON
        CloseWithoutAnswer,   // the message is read, the connection closed
        DelayedAnswer,        // the answer waits the delay first
        UntrustedCertificate, // a certificate from another, untrusted authority
    };

    struct Query {
        QString raw;
        QString userName;
        QString password;
        QString token;
    };

    static constexpr const char *wrongPasswordMessage = "Wrong username or password";
    static constexpr const char *staleTokenMessage = "Your remembered sign-in is no longer valid";

    // Signs users in against accounts, which must outlive this server.
    explicit WebSocketSignInServer(AccountServer *accounts, QObject *parent = nullptr);
    ~WebSocketSignInServer() override;

    // Listens on 127.0.0.1 (port 0: one chosen by the system).
    bool listen(quint16 port = 0);
    void close();
    quint16 port() const;
    // "wss://127.0.0.1:<port>"
    QUrl url() const;

    void setFault(Fault fault);
    Fault fault() const { return m_fault; }
    void setDelayMs(int ms) { m_delayMs = ms; } // for DelayedAnswer; default 20000
    // Sends at once every answer DelayedAnswer still holds back, to the
    // connections that are still open.
    void releaseDelayedAnswers();
    // Puts this value in place of the real "errorcode" of every answer
    // (an undefined value: the real one).
    void setErrorCodeOverride(const QJsonValue &value) { m_errorCodeOverride = value; }

    QList<Query> queries() const { return m_queries; }
    // The close code each ended connection received from the client.
    QList<int> closeCodes() const { return m_closeCodes; }
    int connectionCount() const { return m_connectionCount; }
    // Connections accepted and not yet ended. A client's close reaches the
    // server a little after the client has its answer, so a test waits for
    // this to reach 0 before it clears the records of the one before it.
    int openConnectionCount() const { return m_openCount; }
    void clearRecords();

private:
    void onNewConnection();
    void onMessage(QWebSocket *socket, const QString &message);
    QString answerFor(const Query &query) const;
    void applyCertificate();
    void sendHeldAnswer(QWebSocket *socket);

    struct HeldAnswer {
        QPointer<QWebSocket> socket;
        QString answer;
    };

    AccountServer *m_accounts;
    QWebSocketServer *m_server;
    std::unique_ptr<TestCertificateAuthority> m_stranger; // for UntrustedCertificate
    Fault m_fault = Fault::None;
    int m_delayMs = 20000;
    QJsonValue m_errorCodeOverride = QJsonValue(QJsonValue::Undefined);
    QList<Query> m_queries;
    QList<HeldAnswer> m_held;
    QList<int> m_closeCodes;
    int m_connectionCount = 0;
    int m_openCount = 0;
};
