#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <leveltwobooks.h>
#include <syntheticmarket.h>

class QTcpServer;
class QTimer;
class LevelTwoSession;

// The local Level II data server: authenticates a client against the day's
// token, opens a Level II session under the client's token and then streams
// the market makers' quotes of the symbols that session subscribed to, fed by
// the synthetic market's events. Listens on loopback only.
class LevelTwoServer : public QObject
{
    Q_OBJECT
public:
    // How frames reach the socket: all pending frames in one write, one write
    // per frame, or one write per byte (each flushed at once).
    enum class Chunking { Coalesced, PerFrame, PerByte };

    // Well inside the client's 60-second watchdog.
    static constexpr int DefaultKeepAliveInterval = 20000;

    explicit LevelTwoServer(SyntheticMarket *market, QObject *parent = nullptr);
    ~LevelTwoServer() override;

    bool listen(quint16 port = 0);
    quint16 port() const;
    SyntheticMarket *market() const;
    // The market makers' books; what a client holds once it has applied
    // every frame sent.
    const LevelTwoBooks &books() const;

    // Every request line received, in arrival order, without its line feed.
    QStringList requestLines() const;
    // Lines that were not acted on: a subscription or a session line with a
    // missing or wrong token, or one before the session started.
    QStringList refusedLines() const;
    int connectionCount() const;
    // Symbols subscribed by any open session, as the market spells them, sorted.
    QStringList subscriptions() const;
    // Frames handed to sockets so far (quotes, skipped types, keep-alives).
    qint64 framesSent() const;

    // Makes one change of the given kind to a listing's book and sends it to
    // every session subscribed to the listing. False when the book offers no
    // place for such a change or the symbol is unknown.
    bool publish(const QString &symbol, LevelTwoBooks::Action action);
    void setMix(const LevelTwoBooks::Mix &mix);

    // Fault switches, for tests.
    void setRejectAuthentication(bool reject);
    void setCloseOnReject(bool close); // on by default
    // After the accept byte nothing more is sent: no quotes, no keep-alives.
    void setSilent(bool silent);
    void setChunking(Chunking chunking);
    void setKeepAliveInterval(int milliseconds); // 0 switches keep-alives off
    // Bytes written together with the accept byte, in the same write (a
    // client must drop them: nothing belongs to the stream before the session).
    void setAcceptTrailer(const QByteArray &bytes);
    // Ends every connection: gracefully, or with a reset.
    void closeConnections(bool abrupt);
    // Writes raw bytes to every connection whose session has started.
    void sendToAll(const QByteArray &bytes);

signals:
    void requestReceived(const QString &line);
    void sessionStarted(const QString &token);
    void subscribed(const QString &symbol);

private:
    friend class LevelTwoSession;
    void onNewConnection();
    void onMarketTicked(const QVector<SyntheticMarket::Event> &events);
    void onKeepAlive();
    void record(const QString &line);
    void refuse(const QString &line);

    SyntheticMarket *market_;
    LevelTwoBooks books_;
    QTcpServer *server;
    QTimer *keepAliveTimer;
    QList<QPointer<LevelTwoSession>> sessions;
    QStringList lines;
    QStringList refused;
    qint64 frames = 0;
    bool rejectAuthentication = false;
    bool closeOnReject = true;
    bool silent = false;
    Chunking chunking = Chunking::Coalesced;
    QByteArray acceptTrailer;
};
