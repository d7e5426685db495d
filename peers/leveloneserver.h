#pragma once

#include <QByteArray>
#include <QObject>
#include <QVector>

#include <lineserver.h>
#include <syntheticmarket.h>

class LevelOneSession;

// The local Level I data server: authenticates a client against the day's
// token, sends the initial data of the synthetic market (optionally with the
// previous trading day) and then streams its live trades and quotes. Listens
// on loopback only.
class LevelOneServer : public LineServer
{
    Q_OBJECT
public:
    explicit LevelOneServer(SyntheticMarket *market, QObject *parent = nullptr);
    ~LevelOneServer() override;

    SyntheticMarket *market() const;

    int connectionCount() const;
    // Live frames (trades, quotes, field changes) handed to sockets so far.
    qint64 liveFramesSent() const;

    // Fault switches beyond the shared ones, for tests.
    // Stops sending the initial data after this many records (listings and
    // day marker) and stays silent; -1 sends it all. Changing it lets a
    // stalled transfer go on up to the new limit.
    void setStallAfterInitialRecords(int records);
    // Once a client has started its stream, send it market events as fast as
    // its socket drains (benchmarks), instead of the market's own pace.
    void setFlood(bool flood);
    // Writes raw bytes to every connection that has been answered.
    void sendToAll(const QByteArray &bytes);

signals:
    void initialDataSent();
    void streamStarted();

protected:
    LineSession *createSession(QTcpSocket *socket) override;
    void onKeepAlive() override;

private:
    friend class LevelOneSession;
    void onMarketTicked(const QVector<SyntheticMarket::Event> &events);
    void encodeEvents(const QVector<SyntheticMarket::Event> &events, QByteArray &out, QVector<int> &frameEnds) const;

    SyntheticMarket *market_;
    qint64 liveFrames = 0;
    bool flood = false;
    QByteArray floodCycle;
    int floodCycleFrames = 0;
    int stallAfter = -1;
};
