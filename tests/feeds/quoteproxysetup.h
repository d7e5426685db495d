#pragma once

#include <quoteproxyserver.h>
#include <serverconfiguration.h>
#include <settings.h>
#include <utilities.h>

#include <QFile>
#include <QMap>
#include <QStringList>

// How a test points the program at a quote proxy on loopback, and reads what
// the program logged about its chart requests.
namespace QuoteProxySetup {

// Serves servers as the program's server list from the proxy, points the
// main settings at it and waits until the configuration has read it.
inline void loadServerList(QuoteProxyServer &proxy, const QMap<QString, QString> &servers)
{
    proxy.setServerList(servers);
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.setValue(QStringLiteral("serverListAddress"), proxy.serverListUrl());
    }
    ServerConfiguration::instance()->getServerList();
    ServerConfiguration::instance()->waitForServerList();
}

// The server list of a whole set of local peers: the Level I, Level II and
// prediction-levels servers on their ports, and the proxy for the rest.
inline QMap<QString, QString> peerServers(quint16 levelOnePort, quint16 levelTwoPort, quint16 augurPort,
                                          const QuoteProxyServer &proxy)
{
    return {
        {QStringLiteral("level1Server1"), QStringLiteral("127.0.0.1:%1").arg(levelOnePort)},
        {QStringLiteral("level2Server1"), QStringLiteral("127.0.0.1:%1").arg(levelTwoPort)},
        {QStringLiteral("augurServer"), QStringLiteral("127.0.0.1:%1").arg(augurPort)},
        {QStringLiteral("proxyServerAddress"), proxy.servletUrl()},
        {QStringLiteral("chatInstanceAddress"), proxy.hostAndPort()},
    };
}

// The proxy as the only server; true once the configuration sends requests
// to it.
inline bool useProxy(QuoteProxyServer &proxy)
{
    loadServerList(proxy, {{QStringLiteral("proxyServerAddress"), proxy.servletUrl()}});
    return ServerConfiguration::instance()->getPullServerAddress() == proxy.servletUrl();
}

// Every line of the chart request log so far.
inline QStringList chartLogLines()
{
    QFile file(Utilities::getSaveLocation() + QStringLiteral("QRVCharts.log"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace QuoteProxySetup
