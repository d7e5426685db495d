/*
 * Answers sign-in queries over secure web sockets from the accounts of an AccountServer. A new
 * connection gets a timer and handlers; its first text message is parsed and recorded, and then,
 * as m_fault says, its answer from answerFor is sent at once or held in m_held, or the connection
 * is closed. Held answers leave by their own timer or by releaseDelayedAnswers, whichever comes
 * first. The fault is read when a message arrives, except for the certificate, which setFault
 * installs for later connections.
 */
#include "websocketsigninserver.h"

#include "testcertificateauthority.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cstdio>
#include <utility>

namespace {

// A sign-in query is a few hundred bytes.
constexpr qint64 maxQuerySize = 64 * 1024;
// A client that connects and says nothing is let go after this.
constexpr int idleLimitMs = 30000;

QString formDecode(QByteArray text)
{
    // Plus signs become spaces before the percent escapes are decoded, so that "a%2Bb+c" gives
    // "a+b c"; the other order would lose the encoded plus.
    text.replace('+', ' ');
    return QUrl::fromPercentEncoding(text);
}

WebSocketSignInServer::Query parseQuery(const QString &message)
{
    WebSocketSignInServer::Query query;
    query.raw = message;
    // The split comes before decoding, so a password sent as "a%26b" stays one item and reads
    // "a&b".
    const QList<QByteArray> items = message.toUtf8().split('&');
    for (const QByteArray &item : items) {
        // Only the first "=" separates: "token=ab==" gives the value "ab==". An item without one
        // has a null value, and a repeated name keeps its last value.
        const int eq = item.indexOf('=');
        const QString name = formDecode(eq < 0 ? item : item.left(eq));
        const QString value = eq < 0 ? QString() : formDecode(item.mid(eq + 1));
        if (name == QLatin1String("username"))
            query.userName = value;
        else if (name == QLatin1String("password"))
            query.password = value;
        else if (name == QLatin1String("token"))
            query.token = value;
    }
    return query;
}

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

QJsonObject userObject(const AccountServer::Account &account)
{
    // The id goes out as a string, "username" repeats the email, and an account without a nickname
    // gets one made from its id: 42 gives "User_42".
    return {
        {QStringLiteral("userID"), QString::number(account.id)},
        {QStringLiteral("firstname"), text(account.firstName)},
        {QStringLiteral("lastname"), text(account.lastName)},
        {QStringLiteral("phone"), text(account.phone)},
        {QStringLiteral("email"), text(account.email)},
        {QStringLiteral("city"), text(account.city)},
        {QStringLiteral("state"), text(account.state)},
        {QStringLiteral("zip_code"), text(account.zipCode)},
        {QStringLiteral("nickname"),
         account.nickname ? text(*account.nickname) : QStringLiteral("User_%1").arg(account.id)},
        {QStringLiteral("username"), text(account.email)},
        {QStringLiteral("create_date"), text(account.createdAt)},
        {QStringLiteral("notes"), text(account.notes)},
        {QStringLiteral("owner"), text(account.owner)},
    };
}

} // namespace

WebSocketSignInServer::WebSocketSignInServer(AccountServer *accounts, QObject *parent)
    : QObject(parent)
    , m_accounts(accounts)
    , m_server(new QWebSocketServer(QStringLiteral("Quorvane sign-in"), QWebSocketServer::SecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &WebSocketSignInServer::onNewConnection);
    applyCertificate();
}

WebSocketSignInServer::~WebSocketSignInServer()
{
    close();
}

bool WebSocketSignInServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress(QHostAddress::LocalHost), port);
}

void WebSocketSignInServer::close()
{
    m_server->close();
}

quint16 WebSocketSignInServer::port() const
{
    return m_server->serverPort();
}

QUrl WebSocketSignInServer::url() const
{
    return QUrl(QStringLiteral("wss://127.0.0.1:%1").arg(port()));
}

void WebSocketSignInServer::setFault(Fault fault)
{
    // The certificate is replaced only when the fault moves into or out of UntrustedCertificate;
    // going from NotJson to None keeps it. m_fault is set before applyCertificate, which reads it.
    const bool certificateChanges = (fault == Fault::UntrustedCertificate) != (m_fault == Fault::UntrustedCertificate);
    m_fault = fault;
    if (certificateChanges)
        applyCertificate();
}

void WebSocketSignInServer::clearRecords()
{
    // m_openCount is left alone: connections still open count it down when they end, and a reset
    // here would take it below zero.
    m_queries.clear();
    m_closeCodes.clear();
    m_connectionCount = 0;
}

// New connections take the configuration in force when they arrive.
void WebSocketSignInServer::applyCertificate()
{
    const TestCertificateAuthority *authority = &m_accounts->certificateAuthority();
    if (m_fault == Fault::UntrustedCertificate) {
        // The second authority is made at the first need and kept, so later switches to this fault
        // present the same one.
        if (!m_stranger)
            m_stranger = std::make_unique<TestCertificateAuthority>();
        authority = m_stranger.get();
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(
        QSslCertificate(QByteArray::fromStdString(authority->serverCertificatePem()), QSsl::Pem));
    configuration.setPrivateKey(QSslKey(QByteArray::fromStdString(authority->serverKeyPem()), QSsl::Ec, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    if (configuration.localCertificate().isNull() || configuration.privateKey().isNull())
        std::fprintf(stderr, "signin-ws: the server certificate or key cannot be read\n");
    m_server->setSslConfiguration(configuration);
}

void WebSocketSignInServer::onNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        ++m_connectionCount;
        ++m_openCount;
        socket->setParent(this);
        socket->setMaxAllowedIncomingMessageSize(maxQuerySize);
        // The timer is a child of the socket and goes with it. It runs from acceptance and a
        // message does not stop it, so 30 seconds bound the whole connection; the default answer
        // delay of 20 seconds fits inside.
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        idle->start(idleLimitMs);
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &message) {
            // One query per connection; anything after it is ignored.
            disconnect(socket, &QWebSocket::textMessageReceived, this, nullptr);
            onMessage(socket, message);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_closeCodes.append(int(socket->closeCode()));
            --m_openCount;
            socket->deleteLater();
        });
    }
}

void WebSocketSignInServer::onMessage(QWebSocket *socket, const QString &message)
{
    const Query query = parseQuery(message);
    // Recorded before the fault is looked at, so a query that is closed without an answer is
    // listed too.
    m_queries.append(query);
    switch (m_fault) {
    case Fault::CloseWithoutAnswer:
        // answerFor is not called on this path, so no account session is opened.
        socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
        return;
    case Fault::DelayedAnswer:
        // The answer is built now: the sign-in takes place on arrival and only the sending waits.
        m_held.append({socket, answerFor(query)});
        // With the socket as context, the call is dropped once the socket is destroyed.
        QTimer::singleShot(m_delayMs, socket, [this, socket] { sendHeldAnswer(socket); });
        return;
    default:
        socket->sendTextMessage(answerFor(query));
    }
}

void WebSocketSignInServer::sendHeldAnswer(QWebSocket *socket)
{
    // Finds nothing when releaseDelayedAnswers has already taken the answer, so no client is
    // answered twice.
    for (int i = 0; i < m_held.size(); ++i) {
        if (m_held.at(i).socket != socket)
            continue;
        const HeldAnswer held = m_held.takeAt(i);
        if (held.socket && held.socket->state() == QAbstractSocket::ConnectedState)
            held.socket->sendTextMessage(held.answer);
        return;
    }
}

void WebSocketSignInServer::releaseDelayedAnswers()
{
    // The list is emptied before anything is sent, so timers still running find nothing left to
    // send.
    const QList<HeldAnswer> held = std::exchange(m_held, {});
    for (const HeldAnswer &answer : held) {
        if (answer.socket && answer.socket->state() == QAbstractSocket::ConnectedState)
            answer.socket->sendTextMessage(answer.answer);
    }
}

QString WebSocketSignInServer::answerFor(const Query &query) const
{
    // Returns before the accounts are asked, so even a good password opens no session.
    if (m_fault == Fault::NotJson)
        return QStringLiteral("<html><body>Sign-in is down for maintenance {</body></html>");

    const std::string userName = query.userName.toStdString();
    std::optional<AccountServer::Session> session;
    QString refusal;
    // A password, when given, decides alone: if it is wrong, a token sent along with it is not
    // tried. With neither, the refusal is that of a wrong password.
    if (!query.password.isEmpty()) {
        session = m_accounts->signIn(userName, query.password.toStdString());
        if (!session)
            refusal = QString::fromLatin1(wrongPasswordMessage);
    } else if (!query.token.isEmpty()) {
        session = m_accounts->signInWithToken(userName, query.token.toStdString());
        if (!session)
            refusal = QString::fromLatin1(staleTokenMessage);
    } else {
        refusal = QString::fromLatin1(wrongPasswordMessage);
    }
    std::optional<AccountServer::Account> account;
    if (session) {
        account = m_accounts->accountForToken(session->accessToken);
        if (!account) // the account changed in between
            refusal = QString::fromLatin1(staleTokenMessage);
    }

    QJsonObject result;
    QJsonObject answer;
    const bool success = session && account;
    result.insert(QStringLiteral("errorcode"), success ? QStringLiteral("0") : QStringLiteral("1"));
    if (success) {
        result.insert(QStringLiteral("token"), text(session->accessToken));
        result.insert(QStringLiteral("msg"), QString());
        answer.insert(QStringLiteral("data"), QJsonObject{{QStringLiteral("user"), userObject(*account)}});
    } else {
        result.insert(QStringLiteral("msg"), refusal);
    }

    if (m_fault == Fault::NumericErrorCode)
        result.insert(QStringLiteral("errorcode"), success ? 0 : 1);
    else if (m_fault == Fault::MissingErrorCode)
        result.remove(QStringLiteral("errorcode"));
    // Applied after the faults, so the override wins: with MissingErrorCode and an override of 7,
    // "result" carries 7.
    if (!m_errorCodeOverride.isUndefined())
        result.insert(QStringLiteral("errorcode"), m_errorCodeOverride);
    if (m_fault != Fault::MissingResult)
        answer.insert(QStringLiteral("result"), result);
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}
