/*
 * Runs one sign-in attempt at a time over a web socket and turns whatever ends it into one result.
 * authenticate() picks the password or the stored token, opens the socket and starts the deadline;
 * sendData() sends the credentials once connected, and onTextMessageReceived() parses the answer
 * and updates the cookie file. The failure paths meet in failAttempt(), and both outcomes leave
 * through finishAttempt(). The slots share m_socket and m_attemptOpen, which they test first so
 * that a signal from an old socket or a closed attempt is ignored.
 */
#include "websocketauth.h"

#include "accountapi.h"
#include "signinresult.h"
#include "userinfo.h"

#include <peruserfile.h>
#include <utilities.h>

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QThread>
#include <QWebSocket>

#include <climits>
#include <cmath>

namespace {

const QString unknownError = QStringLiteral("Unknown Error");

// Lets a closing socket finish its close handshake, then goes.
void retire(QWebSocket *socket, QObject *owner, bool closeNormally)
{
    // Cut off before the socket is closed: abort() may emit disconnected at once, and
    // onDisconnected() would then fail an attempt that failAttempt() is still ending.
    QObject::disconnect(socket, nullptr, owner, nullptr);
    if (closeNormally && socket->state() == QAbstractSocket::ConnectedState) {
        // The socket is its own receiver here, so its end no longer depends on the owner's slots.
        // If both this and the timer ask for deletion, deleteLater() copes with the second
        // request.
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        // A server that never completes the close handshake cannot keep the
        // socket for ever.
        QTimer::singleShot(5000, socket, &QObject::deleteLater);
        socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
        return;
    }
    // The deletion is deferred because this can run inside a slot called by one of the socket's
    // own signals.
    socket->abort();
    socket->deleteLater();
}

// The answer's error code; known is false when it is missing or not a whole
// number (as a JSON number or a decimal text).
int errorCode(const QJsonValue &value, bool *known)
{
    *known = false;
    // The text "7" gives 7, while an empty text or "abc" gives 1 with known false.
    if (value.isString()) {
        const int code = value.toString().toInt(known, 10);
        return *known ? code : 1;
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        // 2.0 is taken as 2; 2.5 fails the whole-number test and 3000000000 the range test. The
        // range comes before the cast, since converting a double that does not fit an int is
        // undefined.
        if (std::trunc(number) == number && number >= double(INT_MIN) && number <= double(INT_MAX)) {
            *known = true;
            return int(number);
        }
    }
    // The fallback is 1 and never 0, so an unusable code cannot be taken for success.
    return 1;
}

} // namespace

WebSocketAuth::WebSocketAuth(const QUrl &url, QObject *parent)
    : Auth(parent)
    , m_url(url)
{
    // One timer serves all attempts: authenticate() starts it again for each one that opens a
    // socket, and finishAttempt() stops it.
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(answerTimeoutMs);
    connect(&m_deadline, &QTimer::timeout, this, &WebSocketAuth::onDeadline);
}

WebSocketAuth::~WebSocketAuth() = default;

QString WebSocketAuth::authenticate(const QString &userName, const QString &password, bool remember, bool fresh)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // The old attempt is ended before any new state is written, because finishAttempt() stops the
    // deadline and clears the open flag, which would otherwise hit the new attempt. Its receiver
    // runs inside this call.
    if (m_attemptOpen)
        failAttempt(QStringLiteral("A newer sign-in attempt replaced this one"));

    m_userName = userName;
    m_password = password;
    m_remember = remember;
    if (remember) {
        const QPair<QString, QString> cookie = readCookie();
        // The token stands in for the password only if the caller does not ask for a fresh sign-in
        // and the cookie belongs to exactly this user name. With a cookie for "ann" and token
        // "t1", "ann" sends "t1" and an empty password; "Ann" differs in case, so the typed
        // password goes out with an empty token.
        if (!fresh && cookie.first == userName && !cookie.second.isEmpty()) {
            m_password.clear();
            m_token = cookie.second;
        } else {
            m_token.clear();
        }
    } else {
        // Signing in without remembering removes the stored token at once, whatever the server
        // answers later.
        m_token.clear();
        deleteCookie();
    }

    m_attemptOpen = true;
    m_connected = false;
    m_tlsProblem.clear();
    // Callbacks deferred to the event loop keep this number. If attempt 4 leaves one behind and
    // attempt 5 starts first, the numbers differ and the callback does nothing.
    const quint64 attempt = ++m_attempt;
    const QString scheme = m_url.scheme().toLower();
    const bool webSocket = scheme == QLatin1String("wss") || scheme == QLatin1String("ws");
    // Both tests must pass: an address with another scheme is refused even if AccountApi would let
    // it carry credentials.
    if (!webSocket || !AccountApi::mayCarryCredentials(m_url)) {
        const QString why = QStringLiteral("Sign-in refused: %1 is not a secure address (credentials go only to wss "
                                           "addresses, or to ws on this machine)")
                                .arg(serverName());
        // Reported (and logged) from the event loop, as every other outcome is.
        QTimer::singleShot(0, this, [this, attempt, why] {
            if (m_attemptOpen && m_attempt == attempt)
                failAttempt(why);
        });
        return QString();
    }

    m_socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, this);
    // The size limit, the TLS settings and the connections are all in place before open(), so they
    // apply from the first step of the handshake.
    m_socket->setMaxAllowedIncomingMessageSize(maxAnswerSize);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    AccountApi::applyTrust(tls);
    m_socket->setSslConfiguration(tls);
    connect(m_socket, &QWebSocket::connected, this, &WebSocketAuth::sendData);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &WebSocketAuth::onTextMessageReceived);
    connect(m_socket, &QWebSocket::sslErrors, this, &WebSocketAuth::onSslErrors);
    // QOverload selects the signal, because QWebSocket also has a getter named error().
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &WebSocketAuth::onSocketError);
    connect(m_socket, &QWebSocket::disconnected, this, &WebSocketAuth::onDisconnected);
    // Started before open(), so the time for connecting and for the TLS handshake counts too.
    m_deadline.start();
    m_socket->open(m_url);
    return QString();
}

QPair<QString, QString> WebSocketAuth::getCookieData() const
{
    return readCookie();
}

QString WebSocketAuth::cookieFilePath()
{
    return Utilities::getSaveLocation() + QStringLiteral("UserCookie.ck");
}

QPair<QString, QString> WebSocketAuth::readCookie() const
{
    QPair<QString, QString> cookie;
    // The pair is filled only after the content has proved to be a JSON object, so a damaged file
    // leaves both strings empty. A key that is missing or not a string also reads as empty.
    PerUserFile::readParsed(cookieFilePath(), [&cookie](const QByteArray &bytes, QString *why) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            *why = QStringLiteral("not a JSON object");
            return false;
        }
        const QJsonObject object = document.object();
        cookie.first = object.value(QLatin1String("username")).toString();
        cookie.second = object.value(QLatin1String("token")).toString();
        return true;
    });
    return cookie;
}

// Writes the token held at the moment of the call, so an answer has to go through
// parseAndConstrUser() first.
void WebSocketAuth::saveCookie()
{
    const QJsonObject object{{QStringLiteral("username"), m_userName}, {QStringLiteral("token"), m_token}};
    PerUserFile::write(cookieFilePath(), QJsonDocument(object).toJson(QJsonDocument::Indented));
}

void WebSocketAuth::deleteCookie()
{
    QFile file(cookieFilePath());
    // A missing file is no failure. One that cannot be removed is only logged, and the attempt
    // goes on.
    if (file.exists() && !file.remove())
        qWarning().noquote() << QStringLiteral("Cannot remove %1: %2").arg(file.fileName(), file.errorString());
}

SignInResult *WebSocketAuth::parseAndConstrUser(const QString &message, UserInfo *info)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning().noquote() << QStringLiteral("The sign-in server %1 answered with something that is not a JSON "
                                               "object")
                                    .arg(serverName());
        return new SignInResult(1, unknownError);
    }
    const QJsonObject top = document.object();
    // A "result" that is missing, not an object or an empty object ends up the same here: an error
    // result, with the held token and info left as they were.
    const QJsonObject result = top.value(QLatin1String("result")).toObject();
    if (result.isEmpty()) {
        qWarning().noquote() << QStringLiteral("The sign-in server %1 answered without a result").arg(serverName());
        return new SignInResult(1, unknownError);
    }

    // An answer without a token clears the held one.
    m_token = result.value(QLatin1String("token")).toString();
    const QString serverMessage = result.value(QLatin1String("msg")).toString();
    bool known = false;
    const int code = errorCode(result.value(QLatin1String("errorcode")), &known);
    if (!known)
        qWarning().noquote() << QStringLiteral("The sign-in server %1 answered without a usable error code; the "
                                               "attempt counts as failed")
                                    .arg(serverName());

    // Each missing level reads as an empty object, so the chain needs no checks between its steps.
    // The profile is read whatever the error code says.
    const QJsonObject user = top.value(QLatin1String("data")).toObject().value(QLatin1String("user")).toObject();
    if (!user.isEmpty()) {
        // Only JSON strings are taken: a "zip_code" of "10001" is kept, while the number 10001
        // reads as empty.
        auto text = [&user](const char *key) { return user.value(QLatin1String(key)).toString(); };
        info->setId(text("userID"));
        info->setFirstName(text("firstname"));
        info->setLastName(text("lastname"));
        info->setPhone(text("phone"));
        info->setMail(text("email"));
        info->setCity(text("city"));
        info->setStateAddr(text("state"));
        info->setPostalCode(text("zip_code"));
        info->setNickName(text("nickname"));
        info->setUserName(text("username"));
        info->setDateCreated(text("create_date"));
        info->setNotes(text("notes"));
        info->setOwner(text("owner"));
    }

    if (code == 0)
        return new SignInResult(0, serverMessage);
    // A failure always carries a text: code 3 with an empty "msg" becomes code 3 with "Unknown
    // Error".
    return new SignInResult(code, serverMessage.isEmpty() ? unknownError : serverMessage);
}

void WebSocketAuth::sendData()
{
    // sender() names the emitting socket, so this works only as a slot called by a signal.
    if (sender() != m_socket || !m_attemptOpen)
        return;
    qDebug() << "WebSocket connected";
    // From here on onDisconnected() reports a close without an answer rather than a failure to
    // connect.
    m_connected = true;
    // Every reserved character is percent-encoded, so a "+" or "&" in the
    // password reaches the server as typed.
    const QByteArray query = AccountApi::formBody({{QStringLiteral("username"), m_userName},
                                                   {QStringLiteral("password"), m_password},
                                                   {QStringLiteral("token"), m_token}});
    m_socket->sendTextMessage(QString::fromLatin1(query));
}

void WebSocketAuth::onTextMessageReceived(QString message)
{
    if (sender() != m_socket || !m_attemptOpen)
        return;
    UserInfo *info = new UserInfo;
    SignInResult *result = parseAndConstrUser(message, info);
    // Parsing comes first because it puts the new token into m_token. Any other outcome removes
    // the file, so a token the server has rejected is not tried again and the next attempt sends
    // the password.
    if (m_remember && result->getErrorCode() == 0)
        saveCookie();
    else
        deleteCookie();
    // Closed before the outcome goes out, so a receiver may start the next
    // attempt from its handler.
    retire(m_socket, this, true);
    m_socket = nullptr;
    finishAttempt(result, info);
}

void WebSocketAuth::onSslErrors(QList<QSslError> errors)
{
    // None is accepted: the handshake fails and the attempt with it.
    QStringList texts;
    for (const QSslError &error : qAsConst(errors))
        texts << error.errorString();
    // Only noted here; connectionFailure() puts it into the message when the socket's error or its
    // end is reported.
    m_tlsProblem = texts.join(QStringLiteral("; "));
}

void WebSocketAuth::onSocketError(QAbstractSocket::SocketError)
{
    if (sender() != m_socket || !m_attemptOpen)
        return;
    // The text is built before failAttempt() runs, which matters because that call gives up both
    // the socket and the TLS note it is made from.
    failAttempt(connectionFailure());
}

QString WebSocketAuth::connectionFailure() const
{
    if (!m_tlsProblem.isEmpty())
        return QStringLiteral("The sign-in server %1 failed the TLS check: %2").arg(serverName(), m_tlsProblem);
    // Both values go into one arg() call, so a percent sequence in the address is not taken for a
    // placeholder.
    return QStringLiteral("Cannot reach the sign-in server %1: %2")
        .arg(serverName(), m_socket ? m_socket->errorString() : QStringLiteral("the connection failed"));
}

void WebSocketAuth::onDisconnected()
{
    if (sender() != m_socket || !m_attemptOpen)
        return;
    // A connection that never opened reports its end before its error: the
    // error, which says why, gets the first chance.
    if (!m_connected) {
        const quint64 attempt = m_attempt;
        // If the error signal arrives before this timer fires, it closes the attempt and the timer
        // finds nothing to do; otherwise the timer reports the failure.
        QTimer::singleShot(0, this, [this, attempt] {
            if (m_attemptOpen && m_attempt == attempt)
                failAttempt(connectionFailure());
        });
        return;
    }
    QString why = QStringLiteral("The sign-in server %1 closed the connection without an answer").arg(serverName());
    // A server closing with code 1001 and the reason "restart" adds " (close code 1001): restart";
    // the normal code 1000 is left out.
    if (m_socket->closeCode() != QWebSocketProtocol::CloseCodeNormal)
        why += QStringLiteral(" (close code %1)").arg(int(m_socket->closeCode()));
    if (!m_socket->closeReason().isEmpty())
        why += QStringLiteral(": ") + m_socket->closeReason();
    failAttempt(why);
}

void WebSocketAuth::onDeadline()
{
    if (!m_attemptOpen)
        return;
    // Dividing by 1000.0 keeps fractions: 15000 ms reads as 15 s and 2500 ms as 2.5 s.
    failAttempt(QStringLiteral("No answer from the sign-in server %1 within %2 s")
                    .arg(serverName())
                    .arg(m_deadline.interval() / 1000.0));
}

void WebSocketAuth::failAttempt(const QString &message)
{
    qWarning().noquote() << message;
    // There is no socket when the address was refused. Otherwise the pointer is cleared before the
    // result goes out, so a receiver that starts a new attempt does not lose its new socket here.
    if (m_socket) {
        retire(m_socket, this, false);
        m_socket = nullptr;
    }
    finishAttempt(new SignInResult(connectionFailedCode, message), new UserInfo);
}

void WebSocketAuth::finishAttempt(SignInResult *result, UserInfo *info)
{
    // Cleared before the signal, so an authenticate() from a receiver starts afresh instead of
    // failing this attempt a second time.
    m_attemptOpen = false;
    m_deadline.stop();
    m_tlsProblem.clear();
    // Requested before the signal because this object may be gone after it. The deletion waits for
    // the event loop, so directly connected receivers can still read info.
    info->deleteLater();
    // Nothing of this object is touched after the signal: a receiver may
    // delete it.
    emit requestFinished(result, info);
}

QString WebSocketAuth::serverName() const
{
    // The result goes into log lines and user messages, so a user name, password or query inside
    // the address is left out.
    const QString name = m_url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    return name.isEmpty() ? QStringLiteral("(no address)") : name;
}
