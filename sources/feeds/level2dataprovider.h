#pragma once

#include <socketdataprovider.h>

#include <QStringList>

#include <atomic>

class Level2DataParser;
class ListingDatastore;
class QTimer;

// The Level II connection: authenticates, opens the Level II stream under a
// fresh random token, subscribes and unsubscribes listings by symbol, feeds
// its decoder and watches the stream. Any failure is reported through
// disconnected(); it never reconnects (its owner replaces it).
class Level2DataProvider : public SocketDataProvider
{
    Q_OBJECT
public:
    enum State {
        NotStarted = 0,
        Authenticating = 1,
        Streaming = 2,
    };

    static constexpr int DefaultWatchdogInterval = 60000;

    Level2DataProvider(const QString &host, int port, ListingDatastore *datastore);
    ~Level2DataProvider() override;

    // The decoder; valid for as long as this connection exists.
    Level2DataParser *parser() const;
    // Any thread, at any time, also before the connection has started: asks
    // made before the Level II session is open are held and sent once it is.
    void subscribeSymbol(const QString &symbol, bool subscribe);
    int connectionState() const;
    // Before the connection starts; tests shorten the watchdog with it.
    void setWatchdogInterval(int milliseconds);

signals:
    void disconnected();
    // The server took the session and every subscription asked for so far
    // has gone out: from now on the books follow the server.
    void sessionOpened();

protected:
    void startInternal() override;
    void stopInternal() override;
    void processData(const QByteArray &data) override;
    void processError(const QString &error) override;

private slots:
    void checkConnection();

private:
    Q_INVOKABLE void subscribeSymbolAsync(QString symbol, bool subscribe);
    void startSession();
    void fail();

    Level2DataParser *parser_;
    ListingDatastore *datastore;
    std::atomic<int> state{NotStarted};
    QString token;
    bool failed = false;
    qint64 lastPacketCount = 0;
    QTimer *connectionTimer;
    int watchdogInterval = DefaultWatchdogInterval;
    bool sessionStarted = false;
    // Symbols asked for before the session opened, in the order asked; an
    // unsubscription before then simply takes its symbol out again.
    QStringList pendingSubscriptions;
};
