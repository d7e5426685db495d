#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVector>

class QTcpServer;
class QTcpSocket;
class SyntheticMarket;

// Stand-in for the prediction-levels server: checks the day's key, then
// streams support and resistance ladders for the most active listings of the
// synthetic market as length-prefixed gzip frames of fixed-width records, with
// trigger and tick updates, listings leaving and coming back, and a type '4'
// record often enough to keep the client's 60 s check satisfied.
class PredictionLevelsServer : public QObject
{
    Q_OBJECT
public:
    // Ways to misbehave, for the client's tests.
    enum Fault {
        NoFault = 0,
        SplitFrames = 0x01,      // every frame in three writes, one of them ending inside the length
        CoalesceFrames = 0x02,   // all frames of a batch in one write
        CorruptFrame = 0x04,     // a frame that is not gzip ahead of the first ladders
        Silence = 0x08,          // accept, then send nothing at all
        CloseAfterAccept = 0x10, // drop the connection right after the accept byte
        Refuse = 0x20,           // answer every key with the reject byte
        NeverAccept = 0x40,      // take the connection and the key, never answer
    };
    Q_DECLARE_FLAGS(Faults, Fault)

    struct Level
    {
        double price = 0;
        int count = 0;
    };

    struct Prediction
    {
        QString symbol;
        double buyTrigger = 0;
        double sellTrigger = 0;
        int upTicks = 0;
        int downTicks = 0;
        double pivot = 0;
        QVector<Level> resistances; // rising away from the pivot
        QVector<Level> supports;    // falling away from the pivot
    };

    // The largest inflated payload put into one frame: its gzip form stays
    // below the 16-bit frame length even for bytes that do not compress.
    static constexpr int MaxFramePayload = 60000;

    explicit PredictionLevelsServer(const SyntheticMarket *market, QObject *parent = nullptr);
    ~PredictionLevelsServer() override;

    // Listens on 127.0.0.1; port 0 lets the system choose.
    bool listen(quint16 port = 0);
    quint16 port() const;

    void setFaults(Faults faults);
    Faults faults() const;
    // How many listings get ladders (the most active ones); 250 by default.
    void setListingLimit(int count);
    void setUpdateInterval(int msec);    // type '3' updates, 1000 ms by default
    void setKeepAliveInterval(int msec); // type '4' records, 20000 ms by default

    // Every request line received, in order, without its line feed.
    QStringList receivedLines() const;
    int streamingClients() const;
    int connectionCount() const;
    QVector<Prediction> predictions() const;

    // Sends records to every streaming client, packed into as few frames as fit.
    void sendRecords(const QList<QByteArray> &records);
    // Sends raw bytes to every streaming client as they are.
    void sendRaw(const QByteArray &bytes);
    // Drops every client connection at once.
    void disconnectClients();

    static Prediction predictionFor(const QString &symbol, double pivot, double volatility, quint64 seed);
    static QByteArray encodeAdd(const Prediction &prediction);
    static QByteArray encodeRemove(const QString &symbol);
    static QByteArray encodeUpdate(const Prediction &prediction);
    static QByteArray encodeKeepAlive();
    static QByteArray frame(const QByteArray &gzipMember);
    // Records joined by 0x1F, MaxFramePayload bytes at most per frame.
    static QList<QByteArray> pack(const QList<QByteArray> &records, int maxPayload = MaxFramePayload);

signals:
    void lineReceived(const QString &line);
    void clientAccepted();
    void clientRejected();
    void streamingStarted();
    void streamingStopped();
    void clientDisconnected();

private:
    struct Client;

    void onNewConnection();
    void onReadyRead(Client *client);
    void handleLine(Client *client, const QString &line);
    void startStreaming(Client *client);
    void sendFrames(Client *client, const QList<QByteArray> &frames);
    void enqueue(Client *client, const QByteArray &bytes);
    void drainQueue(Client *client);
    void removeClient(Client *client);
    void onUpdateTick();
    void onKeepAliveTick();
    void buildPredictions();

    const SyntheticMarket *m_market = nullptr;
    QTcpServer *m_server = nullptr;
    QList<Client *> m_clients;
    Faults m_faults = NoFault;
    int m_listingLimit = 250;
    QTimer m_updateTimer;
    QTimer m_keepAliveTimer;
    QStringList m_lines;
    QVector<Prediction> m_predictions;
    QVector<int> m_marketIndex; // market listing index of each prediction
    QVector<int> m_parked;      // predictions removed for a while, to be added back
    quint64 m_tick = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PredictionLevelsServer::Faults)
