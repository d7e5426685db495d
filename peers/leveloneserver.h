#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include <syntheticmarket.h>

class QTcpServer;
class QTimer;
class LevelOneSession;

// The local Level I data server: authenticates a client against the day's
// token, sends the initial data of the synthetic market (optionally with the
// previous trading day) and then streams its live trades and quotes. Listens
// on loopback only.
class LevelOneServer : public QObject
{
    Q_OBJECT
public:
    // How frames reach the socket: all pending frames in one write, one write
    // per frame, or one write per byte (each flushed at once).
    enum class Chunking { Coalesced, PerFrame, PerByte };

    static constexpr int DefaultKeepAliveInterval = 20000;

    explicit LevelOneServer(SyntheticMarket *market, QObject *parent = nullptr);
    ~LevelOneServer() override;

    bool listen(quint16 port = 0);
    quint16 port() const;
    SyntheticMarket *market() const;

    // Every request line received, in arrival order, without its line feed.
    QStringList requestLines() const;
    int connectionCount() const;
    // Live frames (trades, quotes, field changes) handed to sockets so far.
    qint64 liveFramesSent() const;

    // Fault switches, for tests.
    void setRejectAuthentication(bool reject);
    void setCloseOnReject(bool close); // on by default
    // After the accept byte nothing more is sent: no data, no keep-alives.
    void setSilent(bool silent);
    void setChunking(Chunking chunking);
    // Bytes written together with the accept byte, in the same write (a
    // client must drop them: nothing belongs to the stream before it asks).
    void setAcceptTrailer(const QByteArray &bytes);
    void setKeepAliveInterval(int milliseconds); // 0 switches keep-alives off
    // Stops sending the initial data after this many records (listings and
    // day marker) and stays silent; -1 sends it all. Changing it lets a
    // stalled transfer go on up to the new limit.
    void setStallAfterInitialRecords(int records);
    // Once a client has started its stream, send it market events as fast as
    // its socket drains (benchmarks), instead of the market's own pace.
    void setFlood(bool flood);
    // Ends every connection: gracefully, or with a reset.
    void closeConnections(bool abrupt);
    // Writes raw bytes to every connection that has been answered.
    void sendToAll(const QByteArray &bytes);

signals:
    void requestReceived(const QString &line);
    void initialDataSent();
    void streamStarted();

private:
    friend class LevelOneSession;
    void onNewConnection();
    void onMarketTicked(const QVector<SyntheticMarket::Event> &events);
    void onKeepAlive();
    void record(const QString &line);
    void encodeEvents(const QVector<SyntheticMarket::Event> &events, QByteArray &out, QVector<int> &frameEnds) const;

    SyntheticMarket *market_;
    QTcpServer *server;
    QTimer *keepAliveTimer;
    QList<QPointer<LevelOneSession>> sessions;
    QStringList lines;
    qint64 liveFrames = 0;
    bool rejectAuthentication = false;
    bool closeOnReject = true;
    bool silent = false;
    bool flood = false;
    Chunking chunking = Chunking::Coalesced;
    QByteArray acceptTrailer;
    QByteArray floodCycle;
    int floodCycleFrames = 0;
    int stallAfter = -1;
};
