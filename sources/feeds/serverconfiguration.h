#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Where every server of the workstation is. Starts with built-in addresses and,
// once per run, lets the server list named by "serverListAddress" replace them.
// GUI thread only.
class ServerConfiguration : public QObject
{
    Q_OBJECT
public:
    // The program uses instance(); tests build their own configurations.
    explicit ServerConfiguration(QObject *parent = nullptr);
    ~ServerConfiguration() override;

    static ServerConfiguration *instance();

    void getServerList();
    void waitForServerList() const;
    bool isServerListHandled() const { return m_listHandled; }

    QString getLevel1ServerAddress() const;
    QString getLevel2ServerAddress() const;
    QString getPullServerAddress() const;
    QString getDataServicesServerAddress() const;
    QString getSubscriptionServerAddress() const;
    QString getAugurServerAddress() const;

    // A list that has not arrived by then is given up and the built-in values
    // stay, so start-up never hangs on an unreachable list host.
    static constexpr int DEFAULT_SERVER_LIST_TIMEOUT_MS = 10000;
    void setServerListTimeout(int milliseconds) { m_serverListTimeoutMs = milliseconds; }

    static QString defaultServerListAddress();
    // Passwords are posted to the subscription server: only https, or plain
    // http to this machine, may replace it.
    static bool isAcceptableSubscriptionServer(const QString &address);
    // The quote proxy and the data-services server are asked over HTTP: only
    // an http or https address may replace them, never file:, qrc:, data: or
    // the like. The data-services one may also be a bare host or host:port.
    static bool isAcceptableWebServiceAddress(const QString &address, bool bareHostAllowed);

    // A server list is a few hundred bytes; a longer answer is abandoned.
    static constexpr qint64 MAX_SERVER_LIST_BYTES = 1024 * 1024;

signals:
    void finishedRetrieveingServerList();

private:
    void onServerListFinished();
    void applyServerList(const QByteArray &body);
    void endServerList();

    QNetworkAccessManager *m_networkManager = nullptr;
    QMap<QString, QString> m_servers;
    bool m_listHandled = false;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_timeout = nullptr;
    bool m_timedOut = false;
    bool m_tooLarge = false;
    int m_serverListTimeoutMs = DEFAULT_SERVER_LIST_TIMEOUT_MS;
};
