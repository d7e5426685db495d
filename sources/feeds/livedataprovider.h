#pragma once

#include <socketdataprovider.h>

#include <atomic>

class ListingDatastore;
class LiveDataParser;
class QTimer;

// One Level I connection: authenticates, asks for the initial data, feeds the
// decoder, switches the server to the live stream and watches it. Any failure
// is reported once through disconnected(); it never reconnects.
class LiveDataProvider : public SocketDataProvider
{
    Q_OBJECT
public:
    enum State {
        NotStarted = 0,
        Authenticating = 1,
        LoadingInitialData = 2,
        Live = 3,
    };

    static constexpr int DefaultWatchdogInterval = 60000;

    LiveDataProvider(const QString &host, int port, ListingDatastore *datastore, int instance, const QString &user);
    ~LiveDataProvider() override;

    void setPullPreviousDay(bool pullPreviousDay);
    // The decoder; valid for as long as this connection exists.
    LiveDataParser *parser() const;
    bool isLiveData() const;
    int connectionState() const;
    // Before the connection starts; tests shorten the watchdog with it.
    void setWatchdogInterval(int milliseconds);

signals:
    void disconnected();

protected:
    void startInternal() override;
    void stopInternal() override;
    void processData(const QByteArray &data) override;
    void processError(const QString &error) override;

private slots:
    void onInitialDataReceived(int id);
    void checkConnection();

private:
    void fail();

    LiveDataParser *parser_;
    int instance;
    ListingDatastore *datastore;
    std::atomic<int> state{NotStarted};
    QString user;
    bool pullPreviousDay = false;
    bool failed = false;
    qint64 lastPacketCount = 0;
    QTimer *connectionTimer;
    int watchdogInterval = DefaultWatchdogInterval;
};
