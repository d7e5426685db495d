#pragma once

#include <datapacketbatch.h>
#include <fieldinfo.h>
#include <listingid.h>
#include <marketdatarequest.h>
#include <requestdispatcher.h>
#include <simplelistingfieldenum.h>

#include "webrequestdispatcher.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QTimer>

#include <atomic>
#include <memory>
#include <vector>

class AugurController;
class EventsDatabase;
class Level2DataProvider;
class Level2Datastore;
class ListingDatastore;
class LiveDataProvider;
class NewsDatastore;
class PreviousDayParser;
class QNetworkAccessManager;

// The data layer: owns the stores and connections through which market data
// enters the program, starts them, reports when start-up has finished or
// failed, routes every decoded packet into the listing store and keeps the
// reference-counted list of listings whose trades and books are wanted. Every
// web request leaves through it, sent by the dispatcher it owns. GUI thread
// only; the connections and their decoders live on threads of their own and
// reach it through queued signals.
class MarketDataProvider : public QObject, public RequestDispatcher
{
    Q_OBJECT
public:
    // Builds everything and runs the whole start-up: connections are started
    // and the holidays and earnings requests are out when it returns.
    // `levelOneUser` is the signed-in e-mail address the Level I servers are
    // told; start-up passes Profile::getEmail().
    explicit MarketDataProvider(const QString &levelOneUser, QObject *parent = nullptr);

    // The stores and the web-request dispatch without the start-up: nothing is
    // connected and nothing is sent until someone sends a request. For tools
    // and tests that need a dispatcher but no data servers.
    enum WithoutStartUpTag { WithoutStartUp };
    explicit MarketDataProvider(WithoutStartUpTag, QObject *parent = nullptr);

    ~MarketDataProvider() override;

    // The start-up has already run inside the constructor: changes nothing.
    void start(bool, bool);

    // Routes the request by its service type, sends it and hands the reply to
    // its parser. Takes ownership of every request it sends; one without a
    // route stays its caller's and never reports.
    void sendRequest(MarketDataRequest *request) override;
    ListingDatastore *listingDatastore() const override;
    // Saturdays, Sundays and the holidays of the last good holidays answer.
    bool isMarketClosed(const QDate &date) const override;
    // Today (New York date) is a weekend day or a holiday, as known when the
    // holidays arrived. Any thread.
    bool isMarketClosed() const;

    // A listing's first subscription and its last unsubscription reach the
    // Level I decoders, the events store and the Level II connection; the
    // others only count. `level2Only` asks the Level II connection again
    // without counting (after a Level II reconnection).
    void subscribeSymbol(const ListingId &listingId, bool unsubscribe = false, bool level2Only = false);
    void subscribeAugurSymbol(const ListingId &listingId, bool unsubscribe);
    int subscriptionCount(const ListingId &listingId) const { return m_subscriptions.value(listingId); }
    QList<ListingId> subscribedListings() const { return m_subscriptions.keys(); }

    void setEmitSignals(bool emitSignals);
    bool emitSignals() const { return m_emitSignals; }

    // Every Level I connection exists and is live (true without any).
    bool allServersAvailable() const;
    bool holidayDataAvailable() const;
    QList<QDate> holidays() const { return m_holidays; }
    bool isStarted() const { return m_started; }

    // The value kind of the Level I wire code that fills the field; 1 (float)
    // for a field that never arrives as a Level I field record.
    int getFieldType(SimpleListingFieldEnum::Type field) const;
    const QHash<int, FieldInfo> *getQMFieldTranslationMap() const override { return &m_wireCodeMap; }

    Level2Datastore *level2Datastore() const { return m_level2Datastore.get(); }
    EventsDatabase *eventsDatabase() const { return m_eventsDatabase.data(); }
    NewsDatastore *newsDatastore() const { return m_newsDatastore.data(); }
    AugurController *augurController() const { return m_augurController.data(); }

    // The Level I connection of a server instance, null when there is none
    // (disabled, or ended by stop()).
    LiveDataProvider *levelOneConnection(int instance) const;
    QList<int> levelOneInstances() const { return m_levelOne.keys(); }
    // The current Level II connection; null while a replacement waits, and
    // for good once stopped or lost while the market is closed.
    Level2DataProvider *level2Connection() const;
    // The books follow the server: a connection has its session open and
    // has asked again for every subscribed book. False from the moment a
    // loss is known until a replacement is that far (also before the first
    // connection is, and after stop()); level2LiveChanged tells each change.
    bool isLevel2Live() const { return m_level2Live; }
    // The Level II connection was lost, or was due to be replaced, while the
    // market was closed: no new one is asked for until the market opens
    // (04:00 New York time on a trading day).
    // level2WaitingForTheOpenChanged tells each change.
    bool isLevel2WaitingForTheOpen() const { return m_level2LossWaiting; }

    // A lost Level II connection is replaced after a wait that starts at the
    // first value, doubles per attempt up to the second, and starts over once
    // a server has accepted a session.
    static constexpr int LEVEL2_FIRST_RETRY_MS = 1000;
    static constexpr int LEVEL2_MAX_RETRY_MS = 30000;
    void setLevel2RetryDelays(int firstMs, int maximumMs);
    bool isLevel2RetryPending() const { return m_level2RetryTimer.isActive(); }
    int nextLevel2RetryDelay() const { return m_level2RetryDelay; }

    // Splits "host:port"; without ":" the port is 8080, a port that is not a
    // number reads as 0.
    static void splitAddress(const QString &address, QString *host, int *port);

    // Milliseconds from `now` to 09:30 New York time on the same New York
    // day, or -1 when that moment is not ahead (or New York is at midnight
    // exactly). Independent of the machine's zone.
    static qint64 msecsUntilTradingStart(const QDateTime &now);
    bool isTradingStartTimerArmed() const { return m_tradingStartTimer.isActive(); }
    int tradingStartTimerInterval() const { return m_tradingStartTimer.interval(); }

    static constexpr int PROGRESS_INTERVAL_MS = 200;
    static constexpr int OPEN_CHECK_INTERVAL_MS = 1000;
    bool isWaitingForTheOpen() const { return m_openCheckTimer.isActive(); }
    static constexpr int HOLIDAYS_ATTEMPTS = 3;

    // A reply without any traffic for the transfer time-out has stalled and
    // ends as a connection failure, so no view waits for ever on a server
    // that has gone quiet. One that keeps flowing may take up to the overall
    // deadline: a large body on a slow line is not cut.
    static constexpr int DEFAULT_TRANSFER_TIMEOUT_MS = WebRequestDispatcher::DEFAULT_TRANSFER_TIMEOUT_MS;
    static constexpr int DEFAULT_REQUEST_TIMEOUT_MS = WebRequestDispatcher::DEFAULT_REQUEST_TIMEOUT_MS;
    void setRequestTimeout(int milliseconds);
    void setTransferTimeout(int milliseconds);
    int requestsInFlight() const;

public slots:
    // Ends every connection and the prediction levels. The stores, the news
    // polling and the progress timer stay as they are; after it no loss is
    // reported and the start-up no longer completes.
    void stop();

signals:
    void initialDataReceived();
    void startingFinished(bool success);
    void initialDataSize(int count);
    void tradeOccurred(ListingId listingId, float price, int size, qint64 dateTimeMSecFromEpoche);
    void updateLevel2();
    void level2DataArrived(ListingId listingId, QString mmid, float bidAsk, bool bid, int size);
    void connectionProblem();
    void level2LiveChanged(bool live);
    void level2WaitingForTheOpenChanged(bool waiting);
    // A Level I connection was lost after start-up; sent for every loss, so
    // that the connection status can be decided again.
    void levelOneConnectionLost();
    void tradingStarted();
    void missingSymbolReceived(QString symbol);
    void initialProgressChanged(int progress);

private slots:
    void onInitialDataSize(int instance, int size);
    void onInitialDataReceived(int instance);
    void onTradeOccurred(int instance, const ListingId &listingId, float price, int size, qint64 time);
    void onLogMessage(const QString &message);
    void onTradingStarted();
    void onInitialProgressTimer();
    void onLevel1ServerDisconnected();
    void connectToLevel2Server();
    void onLevel2DataArrived(const ListingId &listingId, QString mmid, float bidAsk, bool bid, int size);

private:
    void construct();
    void doStart();
    void initServers();
    void createLevel2Server();
    void onLevel2ServerDisconnected(quint64 generation);
    void replaceLevel2Server();
    void setLevel2Live(bool live);
    void setLevel2LossWaiting(bool waiting);
    void onLevelOnePackets(int instance, const DataPacketBatchPtr &packets);
    void onHolidayDataReceived(const QList<QDate> &dates, MarketDataRequest::ErrorCode code);
    void sendHolidaysRequest();
    void tryFinishStarting();
    bool isMarketClosedNow() const;
    bool isLevelOneLive(int instance) const;
    void armTradingStartTimer();
    // A connection lost while the market is closed stays down until it
    // opens; then the feeds that reconnect do, and an outstanding Level I
    // loss is reported.
    void waitForTheOpen();
    void onOpenCheck();

    QNetworkAccessManager *m_networkManager = nullptr;
    WebRequestDispatcher *m_requestDispatcher = nullptr;
    ListingDatastore *m_listingDatastore = nullptr;
    std::unique_ptr<PreviousDayParser> m_previousDayParser;
    std::unique_ptr<Level2Datastore> m_level2Datastore;
    QHash<ListingId, int> m_subscriptions;
    QSharedPointer<EventsDatabase> m_eventsDatabase;
    QSharedPointer<NewsDatastore> m_newsDatastore;
    QHash<int, FieldInfo> m_wireCodeMap;
    MarketDataRequest::ErrorCode m_lastHolidaysResult = MarketDataRequest::NoError;
    bool m_holidaysHandled = false;
    QList<QDate> m_holidays;
    bool m_started = false;
    bool m_startFailed = false;
    bool m_emitSignals = false;
    bool m_holidaysRequestSent = false;
    bool m_levelOneLossReported = false;
    // The Level I loss came while the market was closed and waits for the
    // open to be reported.
    bool m_levelOneLossWaiting = false;
    // The Level II connection was lost while the market was closed.
    bool m_level2LossWaiting = false;
    bool m_stopped = false;
    int m_holidaysAnswers = 0;
    QTimer m_progressTimer;
    QTimer m_tradingStartTimer;
    // While a feed waits for the open: looks once a second whether the
    // market has opened (the clock may be moved, so no single long wait).
    QTimer m_openCheckTimer;
    // Server instance -> connection, in instance order. An entry turns null
    // when stop() hands the connection over to its own ending: from then on
    // it may be deleted on its thread at any moment and is never touched.
    QMap<int, QPointer<LiveDataProvider>> m_levelOne;
    // How far each instance's initial data has come on this thread: absent
    // while loading, Completing for the one batch that follows the decoder's
    // initialDataReceived (its packet still belongs to the initial data),
    // Live after.
    enum class Routing { Completing, Live };
    QHash<int, Routing> m_levelOneRouting;
    QSet<int> m_levelOneLost;
    QPointer<Level2DataProvider> m_level2;
    // Counts Level II connections, so that what an ended one still has
    // queued here is told apart from the current one's.
    quint64 m_level2Generation = 0;
    QTimer m_level2RetryTimer;
    int m_level2FirstRetryMs = LEVEL2_FIRST_RETRY_MS;
    int m_level2MaxRetryMs = LEVEL2_MAX_RETRY_MS;
    int m_level2RetryDelay = LEVEL2_FIRST_RETRY_MS;
    bool m_level2Live = false;
    QSharedPointer<AugurController> m_augurController;
    // A batch's subscribed trades, read out of the batch before any is
    // handled; kept between batches so that it is not allocated per batch.
    struct SubscribedTrade
    {
        ListingId listingId;
        float price;
        int size;
        qint64 time;
    };
    std::vector<SubscribedTrade> m_tradeScratch;
    std::atomic<bool> m_marketClosedToday{false};
    QString m_levelOneUser;

public:
    // Test hooks: the wait armed for the next Level II attempt, and a loss
    // report as a Level II connection of the given generation delivers it
    // (the current one is level2Generation()).
    int level2RetryInterval() const { return m_level2RetryTimer.interval(); }
    quint64 level2Generation() const { return m_level2Generation; }
    void reportLevel2Loss(quint64 generation) { onLevel2ServerDisconnected(generation); }
};
