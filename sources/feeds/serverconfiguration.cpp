/*
 * Holds a table of server addresses that starts with built-in values and is updated from a JSON
 * list fetched over the network. getServerList() starts the request under a timeout and a size
 * cap, both of which end it by aborting the reply. Success and failure alike pass through
 * onServerListFinished(), then endServerList(), which marks the list handled and signals it. The
 * getters read the same table, so until the list is applied they return the built-in values. Code
 * that needs the fetched values calls getServerList() first, then waitForServerList().
 */
#include "serverconfiguration.h"

#include <settings.h>
#include <uncompressednetworkaccessmanager.h>
#include <updateconstants.h>
#include <utilities.h>

#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace {
// These strings are both the table's keys and the member names looked up in the JSON list, so
// changing one changes what is read from the list.
const QString level1Key = QStringLiteral("level1Server1");
const QString level2Key = QStringLiteral("level2Server1");
const QString proxyKey = QStringLiteral("proxyServerAddress");
const QString dataServicesKey = QStringLiteral("chatInstanceAddress");
const QString subscriptionKey = QStringLiteral("subscriptionServer");
const QString augurKey = QStringLiteral("augurServer");
const QString serverListAddressKey = QStringLiteral("serverListAddress");
const QString serverListPath = QStringLiteral("/servers_2.1.json");

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
}

ServerConfiguration::ServerConfiguration(QObject *parent)
    : QObject(parent)
    , m_networkManager(new UncompressedNetworkAccessManager(this))
{
    // The list can change only the entries inserted here, since applyServerList() walks this table
    // and ignores other members.
    m_servers.insert(level1Key, QStringLiteral("127.0.0.1:8080"));
    m_servers.insert(level2Key, QStringLiteral("127.0.0.1:8080"));
    m_servers.insert(proxyKey, QStringLiteral("http://127.0.0.1:8080/quoteServer/quoteServlet"));
    m_servers.insert(dataServicesKey, QStringLiteral("127.0.0.1:8081"));
    m_servers.insert(subscriptionKey, QStringLiteral("https://localhost"));
    m_servers.insert(augurKey, QStringLiteral("127.0.0.1:8081"));
}

ServerConfiguration::~ServerConfiguration() = default;

ServerConfiguration *ServerConfiguration::instance()
{
    static ServerConfiguration configuration;
    return &configuration;
}

QString ServerConfiguration::defaultServerListAddress()
{
    // The list lives on the update repository's host.
    QUrl url(UpdateConstants::BASE_URL);
    // Replaces the whole path rather than appending: a base path of /a/b with a query ends as
    // /servers_2.1.json alone, on the same scheme, host and port.
    url.setPath(serverListPath);
    url.setQuery(QString());
    url.setFragment(QString());
    return url.toString();
}

bool ServerConfiguration::isAcceptableSubscriptionServer(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    // An address without a scheme, such as localhost:8080, parses with "localhost" as its scheme
    // and no host, so it is refused here.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

bool ServerConfiguration::isAcceptableWebServiceAddress(const QString &address, bool bareHostAllowed)
{
    const bool bare = !address.contains(QLatin1String("://"));
    if (bare) {
        // host, or host:port: nothing a URL scheme, path or data could hide in.
        static const QRegularExpression hostAndPort(QStringLiteral("^[A-Za-z0-9.\\-]+(:[0-9]{1,5})?$"));
        if (!bareHostAllowed || !hostAndPort.match(address).hasMatch())
            return false;
    }
    // The scheme is added for this check only; the caller stores the address as given. The parse
    // also catches what the pattern lets through, such as port 70000.
    const QUrl url(bare ? QStringLiteral("http://") + address : address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void ServerConfiguration::getServerList()
{
    // At most one request is ever made: a call while it runs, or after it has ended, does nothing,
    // even if it failed.
    if (m_reply || m_listHandled)
        return;

    QString address;
    {
        const Settings settings(Utilities::getMainSettingsFilePath());
        address = settings.value(serverListAddressKey, defaultServerListAddress()).toString();
    }

    m_reply = m_networkManager->get(QNetworkRequest(QUrl(address)));
    connect(m_reply, &QNetworkReply::finished, this, &ServerConfiguration::onServerListFinished);
    connect(m_reply, &QNetworkReply::finished, m_reply, &QObject::deleteLater);

    m_tooLarge = false;
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (!m_reply || m_tooLarge || received <= MAX_SERVER_LIST_BYTES)
            return;
        // Set before abort(), which emits finished() at once: onServerListFinished() runs inside
        // that call, reads this flag and clears m_reply.
        m_tooLarge = true;
        m_reply->abort();
    });

    m_timedOut = false;
    // Owned by the reply, so it is deleted along with it.
    m_timeout = new QTimer(m_reply);
    m_timeout->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, [this] {
        if (!m_reply)
            return;
        m_timedOut = true;
        m_reply->abort();
    });
    m_timeout->start(m_serverListTimeoutMs);
}

void ServerConfiguration::onServerListFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_reply)
        return;
    m_timeout->stop();
    // The whole body may have come before the progress could stop it.
    if (reply->bytesAvailable() > MAX_SERVER_LIST_BYTES)
        m_tooLarge = true;

    // An abort also shows up as a reply error, so the flags are what tell a timeout or an
    // oversized list from a network failure.
    if (reply->error() != QNetworkReply::NoError || m_tooLarge) {
        qCritical() << "Market Data Provider failed to retrive server list.";
        if (m_timedOut)
            qCritical().noquote() << "Server list request timed out after" << m_serverListTimeoutMs
                                  << "ms; using the built-in server addresses.";
        else if (m_tooLarge)
            qCritical().noquote() << "Server list passed" << MAX_SERVER_LIST_BYTES
                                  << "bytes and was abandoned; using the built-in server addresses.";
        else
            qCritical().noquote() << "Server list request error:" << reply->errorString();
    } else {
        applyServerList(reply->readAll());
    }
    endServerList();
}

void ServerConfiguration::applyServerList(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A body that does not parse leaves every address as it was; the caller still signals the end.
    if (error.error != QJsonParseError::NoError)
        return;

    const QJsonObject object = document.object();
    for (auto it = m_servers.begin(); it != m_servers.end(); ++it) {
        const auto member = object.constFind(it.key());
        if (member == object.constEnd())
            continue;
        const QString value = member->toString();
        if (it.key() == subscriptionKey && !isAcceptableSubscriptionServer(value)) {
            // Without any credentials a URL may carry.
            const QString shown = QUrl(value).toDisplayString(QUrl::RemoveUserInfo);
            qWarning().noquote() << "Server list: refused" << subscriptionKey << "value" << shown
                                 << "(only https, or http to this machine, is accepted); keeping"
                                 << it.value();
            // A refusal costs only this entry; the remaining ones are still applied.
            continue;
        }
        if ((it.key() == proxyKey || it.key() == dataServicesKey)
            && !isAcceptableWebServiceAddress(value, it.key() == dataServicesKey)) {
            const QString shown = QUrl(value).toDisplayString(QUrl::RemoveUserInfo);
            qWarning().noquote() << "Server list: refused" << it.key() << "value" << shown
                                 << "(only an http or https address is accepted); keeping" << it.value();
            continue;
        }
        it.value() = value;
    }
}

void ServerConfiguration::endServerList()
{
    // The state is settled before the signal, so a slot that calls waitForServerList() returns at
    // once.
    m_reply = nullptr;
    m_timeout = nullptr;
    m_listHandled = true;
    emit finishedRetrieveingServerList();
}

void ServerConfiguration::waitForServerList() const
{
    if (m_listHandled)
        return;
    if (!m_reply) {
        // Nothing was asked for: waiting would never end.
        qWarning() << "ServerConfiguration: waiting for a server list that was never requested.";
        return;
    }
    // A nested loop keeps this thread's events running, which the reply and its timeout need to
    // finish; other slots may therefore run during the wait.
    QEventLoop loop;
    connect(this, &ServerConfiguration::finishedRetrieveingServerList, &loop, &QEventLoop::quit);
    loop.exec();
}

QString ServerConfiguration::getLevel1ServerAddress() const { return m_servers.value(level1Key); }
QString ServerConfiguration::getLevel2ServerAddress() const { return m_servers.value(level2Key); }
// The pull address is the list's proxyServerAddress, and the data services address below is its
// chatInstanceAddress.
QString ServerConfiguration::getPullServerAddress() const { return m_servers.value(proxyKey); }
QString ServerConfiguration::getDataServicesServerAddress() const { return m_servers.value(dataServicesKey); }
QString ServerConfiguration::getSubscriptionServerAddress() const { return m_servers.value(subscriptionKey); }
QString ServerConfiguration::getAugurServerAddress() const { return m_servers.value(augurKey); }
