#include "marketdataprovider.h"

#include <augurcontroller.h>
#include <augurdatamodel.h>
#include <earningsrequest.h>
#include <eventsdatabase.h>
#include <level2dataparser.h>
#include <level2dataprovider.h>
#include <level2datastore.h>
#include <listingchangefanout.h>
#include <listingdatastore.h>
#include <livedataparser.h>
#include <livedataprovider.h>
#include <marketdata.h>
#include <marketdatarequest.h>
#include <marketholidaysrequest.h>
#include <newsdatastore.h>
#include <previousdayparser.h>
#include <runnable.h>
#include <serverconfiguration.h>
#include <settings.h>
#include <technicalconstants.h>
#include <timezone.h>
#include <uncompressednetworkaccessmanager.h>
#include <utilities.h>

#include <QDebug>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QTimeZone>
#include <QVector>

#include <algorithm>

MarketDataProvider::MarketDataProvider(const QString &levelOneUser, QObject *parent)
    : QObject(parent)
    , m_levelOneUser(levelOneUser)
{
    construct();
    doStart();
}

MarketDataProvider::MarketDataProvider(WithoutStartUpTag, QObject *parent)
    : QObject(parent)
{
    construct();
}

void MarketDataProvider::construct()
{
    m_level2Datastore = std::make_unique<Level2Datastore>();
    m_progressTimer.setInterval(PROGRESS_INTERVAL_MS);
    connect(&m_progressTimer, &QTimer::timeout, this, &MarketDataProvider::onInitialProgressTimer);

    m_networkManager = new UncompressedNetworkAccessManager(this);
    m_requestDispatcher = new WebRequestDispatcher(m_networkManager, this, this);
    m_listingDatastore = new ListingDatastore(this);

    m_augurController = QSharedPointer<AugurController>::create(m_listingDatastore);
    // The controller hears every trade first, before the tabs.
    connect(this, &MarketDataProvider::tradeOccurred, m_augurController.data(), &AugurController::onTradeOccurred);
    ListingChangeFanOut::of(m_listingDatastore)->add(m_augurController.data(), &AugurController::onStockValuesUpdated);
    connect(m_augurController.data(), &AugurController::stockSubscribe, this,
            &MarketDataProvider::subscribeAugurSymbol);
    connect(m_augurController.data(), &AugurController::connectionLostWhileClosed, this,
            &MarketDataProvider::waitForTheOpen);
    m_openCheckTimer.setInterval(OPEN_CHECK_INTERVAL_MS);
    connect(&m_openCheckTimer, &QTimer::timeout, this, &MarketDataProvider::onOpenCheck);

    m_eventsDatabase = QSharedPointer<EventsDatabase>::create(m_listingDatastore, m_augurController->getModel());
    m_newsDatastore = QSharedPointer<NewsDatastore>::create(static_cast<RequestDispatcher *>(this));

    m_wireCodeMap = FieldInfo::levelOneTranslationMap();

    qRegisterMetaType<ListingId>("ListingId");
    qRegisterMetaType<DataPacket>("DataPacket");
    qRegisterMetaType<DataPacketBatchPtr>("DataPacketBatchPtr");
    qRegisterMetaType<MarketDataRequest *>("MarketDataRequest*");
    qRegisterMetaType<MarketDataRequest::ErrorCode>("MarketDataRequest::ErrorCode");

    armTradingStartTimer();
    connect(this, &MarketDataProvider::tradingStarted, m_listingDatastore, &ListingDatastore::tradingStarted);

    m_level2RetryTimer.setSingleShot(true);
    connect(&m_level2RetryTimer, &QTimer::timeout, this, &MarketDataProvider::replaceLevel2Server);
}

MarketDataProvider::~MarketDataProvider()
{
    // No connection thread may outlive the store its decoder feeds.
    stop();
}

void MarketDataProvider::start(bool, bool)
{
}

// --- Start-up ----------------------------------------------------------------

void MarketDataProvider::doStart()
{
    initServers();

    // The servers send the previous trading day unless the file holds it.
    const bool previousDayStored = m_previousDayParser->checkPreviousDayData() && m_previousDayParser->readData();
    const bool pullPreviousDay = !previousDayStored;
    for (const QPointer<LiveDataProvider> &connection : qAsConst(m_levelOne)) {
        connection->setPullPreviousDay(pullPreviousDay);
        RunnableHelper::run(connection);
    }

    connectToLevel2Server();

    if (!m_holidaysRequestSent) {
        m_holidaysRequestSent = true;
        sendHolidaysRequest();
    }

    for (const auto interval : {ListingDatastore::Within24Hours, ListingDatastore::Within72Hours}) {
        auto *earnings = new EarningsRequest(interval);
        connect(earnings, &EarningsRequest::earningsReceived, m_listingDatastore,
                qOverload<ListingDatastore::EarningsInterval, const QStringList &>(&ListingDatastore::addToEarnings));
        sendRequest(earnings);
    }
}

void MarketDataProvider::splitAddress(const QString &address, QString *host, int *port)
{
    if (!address.contains(QLatin1Char(':'))) {
        *host = address;
        *port = 8080;
        return;
    }
    const QStringList parts = address.split(QLatin1Char(':'));
    *host = parts.at(0);
    bool ok = false;
    const int value = parts.at(1).toInt(&ok, 10);
    *port = ok ? value : 0;
}

void MarketDataProvider::initServers()
{
    QSet<int> disabled;
    {
        const Settings settings(Utilities::getMainSettingsFilePath());
        const QString text = settings.value(QStringLiteral("disableServers"), QString()).toString();
        const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            bool ok = false;
            const int instance = part.toInt(&ok, 10);
            if (!ok)
                continue;
            qDebug().noquote() << QStringLiteral("MarketDataProvider: skipping server ") + QString::number(instance);
            disabled.insert(instance);
        }
    }

    QMap<int, QString> servers;
    servers.insert(0, ServerConfiguration::instance()->getLevel1ServerAddress());

    for (auto it = servers.cbegin(); it != servers.cend(); ++it) {
        const int instance = it.key();
        if (disabled.contains(instance))
            continue;
        QString host;
        int port = 0;
        splitAddress(it.value(), &host, &port);
        qWarning().noquote() << QStringLiteral("New Level I server added: ") + host + QLatin1Char(':')
                + QString::number(port);

        auto *connection = new LiveDataProvider(host, port, m_listingDatastore, instance, m_levelOneUser);
        m_levelOne.insert(instance, connection);
        connect(connection, &Runnable::logMessage, this, &MarketDataProvider::onLogMessage);
        connect(connection, &LiveDataProvider::disconnected, this, [this, instance] {
            // A lost connection keeps its last state; it is no longer available.
            if (!m_stopped)
                m_levelOneLost.insert(instance);
            onLevel1ServerDisconnected();
        });

        LiveDataParser *parser = connection->parser();
        parser->setQMFieldTodayTranslationMap(m_wireCodeMap);
        // Every batch comes back once routed (the initial data) or applied
        // (live packets): a decoder ahead of the store waits for it.
        parser->setMaxBatchesInFlight(LiveDataParser::DefaultBatchesInFlight);
        connect(parser, &LiveDataParser::initialDataSize, this, &MarketDataProvider::onInitialDataSize);
        connect(parser, &LiveDataParser::initialDataReceived, this, &MarketDataProvider::onInitialDataReceived);
        // The instance travels with each packet so that the switch to live
        // routing follows that decoder's own order of signals.
        connect(parser, &LiveDataParser::packetsDecoded, this,
                [this, instance](const DataPacketBatchPtr &packets) { onLevelOnePackets(instance, packets); });
        connect(parser, &Runnable::logMessage, this, &MarketDataProvider::onLogMessage);
    }

    createLevel2Server();

    m_previousDayParser = std::make_unique<PreviousDayParser>(m_listingDatastore);
    connect(m_previousDayParser.get(), &PreviousDayParser::logMessage, this, &MarketDataProvider::onLogMessage);
}

// --- Initial data and routing ------------------------------------------------

void MarketDataProvider::onInitialDataSize(int, int size)
{
    emit initialDataSize(size);
    if (!m_progressTimer.isActive())
        m_progressTimer.start();
}

void MarketDataProvider::onInitialProgressTimer()
{
    const int count = m_levelOne.size();
    if (count == 0)
        return;
    float progress = 0;
    for (const QPointer<LiveDataProvider> &connection : qAsConst(m_levelOne)) {
        if (!connection)
            continue;
        const LiveDataParser *parser = connection->parser();
        const int size = parser->getInitialDataSize();
        float share = 0;
        if (size > 0)
            share = qMin(1.0f, float(parser->getInitialDataListingsReceived()) / float(size));
        progress += (100.0f / float(count)) * share;
    }
    emit initialProgressChanged(int(qMin(100.0f, progress)));
}

void MarketDataProvider::onInitialDataReceived(int instance)
{
    emit initialDataReceived();
    qWarning().noquote() << QStringLiteral("Initial data received on server ") + QString::number(instance);
    // The decoder announces completion just before the batch that holds only
    // the packet that completed it: that one still goes the initial way (it
    // may be the only record of its listing), and the switch follows it.
    m_levelOneRouting.insert(instance, Routing::Completing);
}

void MarketDataProvider::onLevelOnePackets(int instance, const DataPacketBatchPtr &packets)
{
    if (!packets || packets->isEmpty())
        return;
    // The trades of subscribed listings first: each is heard of before the
    // store has its packet. They lie scattered through a batch that another
    // core wrote, so they are read out in a tight loop first, where the
    // cache misses overlap, rather than one at a time between the handlers.
    // A receiver that came back here would find the scratch taken and use
    // a vector of its own.
    std::vector<SubscribedTrade> trades;
    trades.swap(m_tradeScratch);
    const int tradeCount = packets->subscribedTradeCount();
    trades.reserve(size_t(tradeCount));
    // What a trade reads of its listing (the event processor, the record's
    // levels, the prediction-levels row) lies in many places that the other
    // listings' trades have pushed out of cache, and some of it is written
    // by the processor thread all the time. It is asked for ahead, in steps,
    // each reading what the one before fetched, so that the fetches overlap
    // the work on the trades before: where each listing's state is found as
    // its trade is read out, the state itself a few trades ahead.
    const AugurDataModel *const levels = m_augurController->getModel();
    const auto hint = [&](const ListingId &listingId, int step) {
        m_eventsDatabase->prefetchTrade(listingId, step);
        levels->prefetchTrade(listingId, step);
    };
    // The packets further on are asked for ahead too: a packet, then, once
    // it has arrived, its values.
    constexpr int PacketsAhead = 8;
    for (int i = 0; i < std::min(tradeCount, 2 * PacketsAhead); ++i)
        __builtin_prefetch(&packets->subscribedTrade(i));
    for (int i = 0; i < tradeCount; ++i) {
        if (i + 2 * PacketsAhead < tradeCount)
            __builtin_prefetch(&packets->subscribedTrade(i + 2 * PacketsAhead));
        if (i + PacketsAhead < tradeCount)
            __builtin_prefetch(packets->subscribedTrade(i + PacketsAhead).values.begin());
        const DataPacket &trade = packets->subscribedTrade(i);
        const PacketValue *price = trade.values.find(SimpleListingFieldEnum::eLast);
        const PacketValue *size = trade.values.find(SimpleListingFieldEnum::eTradeSize);
        const PacketValue *time = trade.values.find(SimpleListingFieldEnum::eTime);
        trades.push_back({trade.listingId, price ? price->payload.f : 0.0f, size ? size->payload.i : 0,
                          time ? time->payload.l : 0});
        hint(trade.listingId, 0);
    }
    constexpr size_t Ahead = 2;
    const auto hintAhead = [&](size_t i, int step) {
        if (i < trades.size())
            hint(trades[i].listingId, step);
    };
    for (size_t i = 0; i < 2 * Ahead; ++i)
        hintAhead(i, 1);
    for (size_t i = 0; i < Ahead; ++i)
        hintAhead(i, 2);
    for (size_t i = 0; i < trades.size(); ++i) {
        hintAhead(i + 2 * Ahead, 1);
        hintAhead(i + Ahead, 2);
        const SubscribedTrade &trade = trades[i];
        onTradeOccurred(instance, trade.listingId, trade.price, trade.size, trade.time);
    }
    trades.clear();
    if (trades.capacity() > m_tradeScratch.capacity())
        m_tradeScratch.swap(trades);
    const auto routing = m_levelOneRouting.constFind(instance);
    if (routing != m_levelOneRouting.cend() && *routing == Routing::Live) {
        // The whole batch crosses to the processor in one queued call.
        m_listingDatastore->setLiveValues(packets);
        return;
    }
    for (const DataPacket &packet : *packets)
        m_listingDatastore->setValues(packet);
    if (routing == m_levelOneRouting.cend())
        return;
    m_levelOneRouting.insert(instance, Routing::Live);
    tryFinishStarting();
    m_listingDatastore->start();
}

// --- Holidays and completion -------------------------------------------------

void MarketDataProvider::sendHolidaysRequest()
{
    auto *request = new MarketHolidaysRequest;
    connect(request, &MarketHolidaysRequest::holidayDatesReceived, this, &MarketDataProvider::onHolidayDataReceived);
    sendRequest(request);
}

void MarketDataProvider::onHolidayDataReceived(const QList<QDate> &dates, MarketDataRequest::ErrorCode code)
{
    ++m_holidaysAnswers;
    m_lastHolidaysResult = code;
    if (code == MarketDataRequest::NoError) {
        m_holidays = dates;
        const QDate today = TimeZone::currentMarketWallTime().date();
        const int weekday = today.dayOfWeek();
        m_marketClosedToday = weekday == Qt::Saturday || weekday == Qt::Sunday || m_holidays.contains(today);
    } else if (m_holidaysAnswers < HOLIDAYS_ATTEMPTS) {
        qWarning().noquote() << QStringLiteral("MarketDataProvider: holidays request failed (%1), asking again.")
                                    .arg(QString::fromLatin1(QMetaEnum::fromType<MarketDataRequest::ErrorCode>()
                                                                 .valueToKey(code)));
        sendHolidaysRequest();
        return;
    } else {
        qWarning() << "MarketDataProvider: no holidays after" << HOLIDAYS_ATTEMPTS
                   << "requests; going on without them.";
    }
    m_holidaysHandled = true;
    tryFinishStarting();
}

void MarketDataProvider::tryFinishStarting()
{
    if (!m_holidaysHandled || m_started || m_startFailed || m_stopped)
        return;
    // Start-up ends only once this thread has applied every connection's
    // initial data: a connection's own thread turns live before its last
    // queued records have reached the store here.
    for (auto it = m_levelOne.cbegin(); it != m_levelOne.cend(); ++it) {
        if (!it.value() || m_levelOneLost.contains(it.key())
            || m_levelOneRouting.value(it.key(), Routing::Completing) != Routing::Live)
            return;
    }

    m_progressTimer.stop();

    QElapsedTimer writing;
    writing.start();
    m_previousDayParser->writeData();
    qWarning().noquote() << QStringLiteral("Previous day data writing took:") << writing.elapsed()
                         << QStringLiteral("ms");

    m_started = true;
    emit startingFinished(true);
    // A receiver may have stopped the layer already.
    if (m_stopped)
        return;

    m_newsDatastore->start();
    m_augurController->start(ServerConfiguration::instance()->getAugurServerAddress());
}

bool MarketDataProvider::isLevelOneLive(int instance) const
{
    // Live here once the last packet of its initial data has been applied on
    // this thread. The connection's own live state runs ahead of that: it is
    // set on its thread while packets of the initial data may still be
    // queued here.
    return m_levelOne.value(instance) && !m_levelOneLost.contains(instance)
        && m_levelOneRouting.value(instance, Routing::Completing) == Routing::Live;
}

bool MarketDataProvider::allServersAvailable() const
{
    for (auto it = m_levelOne.cbegin(); it != m_levelOne.cend(); ++it) {
        if (!isLevelOneLive(it.key()))
            return false;
    }
    return true;
}

bool MarketDataProvider::holidayDataAvailable() const
{
    return m_lastHolidaysResult == MarketDataRequest::NoError;
}

bool MarketDataProvider::isMarketClosed() const
{
    return m_marketClosedToday.load();
}

bool MarketDataProvider::isMarketClosedNow() const
{
    // Weekends count as closed also when the holidays never arrived.
    return MarketData::marketStatus() == MarketData::Closed || isMarketClosed()
        || isMarketClosed(TimeZone::currentMarketWallTime().date());
}

// --- Trades, subscriptions ---------------------------------------------------

void MarketDataProvider::onTradeOccurred(int, const ListingId &listingId, float price, int size, qint64 time)
{
    m_eventsDatabase->onTradeOccured(listingId, price, size, time);
    emit tradeOccurred(listingId, price, size, time);
}

void MarketDataProvider::subscribeAugurSymbol(const ListingId &listingId, bool unsubscribe)
{
    subscribeSymbol(listingId, unsubscribe, false);
}

void MarketDataProvider::subscribeSymbol(const ListingId &listingId, bool unsubscribe, bool level2Only)
{
    if (listingId.isNull())
        return;
    const bool subscribe = !unsubscribe;
    if (!(subscribe && level2Only)) {
        const auto it = m_subscriptions.find(listingId);
        if (unsubscribe) {
            if (it == m_subscriptions.end())
                return;
            if (it.value() > 1) {
                --it.value();
                return;
            }
            m_subscriptions.erase(it);
            m_level2Datastore->removeData(listingId);
        } else {
            if (it != m_subscriptions.end()) {
                ++it.value();
                return;
            }
            m_subscriptions.insert(listingId, 1);
        }
        for (const QPointer<LiveDataProvider> &connection : qAsConst(m_levelOne)) {
            if (connection)
                connection->parser()->subscribeForListing(listingId, subscribe);
        }
        m_eventsDatabase->subscribeForListing(listingId, subscribe);
    }

    if (!m_level2)
        return;
    const QString symbol = m_listingDatastore->getValue(listingId, SimpleListingFieldEnum::eSymbol).toString();
    // A listing the store does not know has no book to ask for.
    if (!symbol.isEmpty())
        m_level2->subscribeSymbol(symbol, subscribe);
}

void MarketDataProvider::setEmitSignals(bool emitSignals)
{
    m_emitSignals = emitSignals;
    m_listingDatastore->setEmitSignals(emitSignals);
    if (emitSignals)
        emit updateLevel2();
}

int MarketDataProvider::getFieldType(SimpleListingFieldEnum::Type field) const
{
    for (const FieldInfo &info : m_wireCodeMap) {
        if (info.field == field)
            return info.type;
    }
    return FieldInfo::Float;
}

// --- Trading start -----------------------------------------------------------

qint64 MarketDataProvider::msecsUntilTradingStart(const QDateTime &now)
{
    const QTimeZone zone = MarketData::marketTimeZone();
    const QDateTime newYork = now.toTimeZone(zone);
    if (newYork.time() == QTime(0, 0))
        return -1;
    const QDateTime opening(newYork.date(), TRADING_HOURS_START_TIME, zone);
    const qint64 delay = now.msecsTo(opening);
    return delay > 0 ? delay : -1;
}

void MarketDataProvider::armTradingStartTimer()
{
    m_tradingStartTimer.setSingleShot(true);
    // Hours ahead: a coarse timer may be off by minutes.
    m_tradingStartTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_tradingStartTimer, &QTimer::timeout, this, &MarketDataProvider::onTradingStarted);
    const qint64 delay = msecsUntilTradingStart(TimeZone::currentLocalDateTime());
    if (delay > 0)
        m_tradingStartTimer.start(int(delay));
}

void MarketDataProvider::onTradingStarted()
{
    // The store turns the day over on this signal: on a weekend or a holiday
    // that would push the last trading day's values out for nothing.
    if (isMarketClosed() || isMarketClosed(TimeZone::currentMarketWallTime().date())) {
        qWarning() << "MarketDataProvider: no trading today; the opening time passes without a new day.";
        return;
    }
    qWarning() << "Market opened.";
    emit tradingStarted();
}

// --- Losses and stop ---------------------------------------------------------

void MarketDataProvider::onLevel1ServerDisconnected()
{
    if (m_stopped)
        return;
    if (m_started)
        emit levelOneConnectionLost();
    if (m_levelOneLossReported)
        return;
    m_levelOneLossReported = true;
    qWarning() << "Level I server disconnected.";
    if (!m_started) {
        m_startFailed = true;
        emit startingFinished(false);
        return;
    }
    if (!isMarketClosedNow()) {
        emit connectionProblem();
        return;
    }
    // There is no Level I reconnection: the session that opens next would
    // run on a dead feed, so the loss is reported then.
    qWarning() << "Level I server lost while the market is closed; reported when it opens.";
    m_levelOneLossWaiting = true;
    waitForTheOpen();
}

void MarketDataProvider::waitForTheOpen()
{
    if (!m_stopped && !m_openCheckTimer.isActive())
        m_openCheckTimer.start();
}

void MarketDataProvider::onOpenCheck()
{
    if (m_stopped) {
        m_openCheckTimer.stop();
        return;
    }
    // Today's date, not the flag of the day the program started on: a
    // program left running over a weekend opens again on Monday.
    if (MarketData::marketStatus() == MarketData::Closed || isMarketClosed(TimeZone::currentMarketWallTime().date()))
        return;
    m_openCheckTimer.stop();
    qWarning() << "Market open: the feeds lost while it was closed connect again.";
    if (m_level2LossWaiting) {
        setLevel2LossWaiting(false);
        if (!m_level2 && !m_level2RetryTimer.isActive()) {
            createLevel2Server();
            connectToLevel2Server();
        }
    }
    if (m_started && m_augurController && !m_augurController->currentProvider()
        && !m_augurController->isReconnectPending())
        m_augurController->reconnectToServer();
    if (m_levelOneLossWaiting) {
        m_levelOneLossWaiting = false;
        emit connectionProblem();
    }
}

void MarketDataProvider::stop()
{
    qDebug() << "MarketDataProvider: stop";
    m_stopped = true;
    // Stopped connections and their decoders are deleted on their own
    // threads. Their links to this object go first, or this object's QObject
    // destructor could reach into them (to drop those links) while they are
    // torn down.
    for (QPointer<LiveDataProvider> &connection : m_levelOne) {
        if (connection) {
            connection->parser()->disconnect(this);
            connection->disconnect(this);
            connection->stop();
        }
        connection = nullptr;
    }
    m_level2RetryTimer.stop();
    m_openCheckTimer.stop();
    setLevel2LossWaiting(false);
    if (m_level2) {
        m_level2->parser()->disconnect(this);
        m_level2->disconnect(this);
        m_level2->stop();
    }
    m_level2 = nullptr;
    setLevel2Live(false);
    if (m_augurController)
        m_augurController->stop();
}

// --- Level II ----------------------------------------------------------------

void MarketDataProvider::createLevel2Server()
{
    QString host;
    int port = 0;
    splitAddress(ServerConfiguration::instance()->getLevel2ServerAddress(), &host, &port);
    qWarning().noquote() << QStringLiteral("New Level II server created: ") + host + QLatin1Char(':')
            + QString::number(port);

    auto *connection = new Level2DataProvider(host, port, m_listingDatastore);
    m_level2 = connection;
    const quint64 generation = ++m_level2Generation;
    connect(connection->parser(), &Level2DataParser::level2DataArrived, this,
            [this, generation](ListingId listingId, QString mmid, float bidAsk, bool bid, int size) {
                // Quotes an ended connection still had on their way are stale.
                if (generation == m_level2Generation)
                    onLevel2DataArrived(listingId, mmid, bidAsk, bid, size);
            });
    connect(connection, &Runnable::logMessage, this, &MarketDataProvider::onLogMessage);
    connect(connection, &Level2DataProvider::disconnected, this,
            [this, generation] { onLevel2ServerDisconnected(generation); });
    connect(connection, &Level2DataProvider::sessionOpened, this, [this, generation] {
        if (generation == m_level2Generation && !m_stopped)
            setLevel2Live(true);
    });
}

void MarketDataProvider::connectToLevel2Server()
{
    if (!m_level2)
        return;
    RunnableHelper::run(m_level2);
    // The connection holds these until its session is open.
    const QList<ListingId> listings = m_subscriptions.keys();
    for (const ListingId &listingId : listings)
        subscribeSymbol(listingId, false, true);
}

Level2DataProvider *MarketDataProvider::level2Connection() const
{
    return m_level2.data();
}

void MarketDataProvider::setLevel2RetryDelays(int firstMs, int maximumMs)
{
    m_level2FirstRetryMs = qMax(0, firstMs);
    m_level2MaxRetryMs = qMax(m_level2FirstRetryMs, maximumMs);
    m_level2RetryDelay = m_level2FirstRetryMs;
}

void MarketDataProvider::onLevel2DataArrived(const ListingId &listingId, QString mmid, float bidAsk, bool bid, int size)
{
    // Quotes still on their way after the last unsubscription would rebuild
    // a book nobody keeps current; the next subscription's snapshot would
    // then merge with market makers that have left.
    if (!m_subscriptions.contains(listingId))
        return;
    m_level2Datastore->updateData(listingId, mmid, bidAsk, bid, size);
    if (m_emitSignals)
        emit level2DataArrived(listingId, mmid, bidAsk, bid, size);
}

void MarketDataProvider::onLevel2ServerDisconnected(quint64 generation)
{
    // A report of a connection already replaced (its watchdog may report the
    // failure once more) changes nothing.
    if (m_stopped || generation != m_level2Generation || !m_level2)
        return;
    const bool accepted = m_level2->connectionState() == Level2DataProvider::Streaming;
    // Ended in full: socket, decoder, watchdog and both threads; its links
    // here go first, as in stop().
    m_level2->parser()->disconnect(this);
    m_level2->disconnect(this);
    m_level2->stop();
    m_level2 = nullptr;
    // What the lost connection still has on its way here is stale.
    ++m_level2Generation;
    setLevel2Live(false);
    // Nothing keeps the books current any more; the next session sends each
    // one afresh when it is asked for it again. The views hear that every
    // quote they show has gone (a side of size 0 is a market maker leaving
    // it): a reload would find no book and leave the lost session's quotes on
    // screen as if they were current.
    struct GoneSide
    {
        ListingId listingId;
        QString mmid;
        bool bid;
    };
    QVector<GoneSide> gone;
    const QList<ListingId> listings = m_subscriptions.keys();
    for (const ListingId &listingId : listings) {
        if (const Level2Datastore::Book *book = m_emitSignals ? m_level2Datastore->getLevel2Map(listingId) : nullptr) {
            for (auto it = book->cbegin(); it != book->cend(); ++it) {
                if (it.value()->bidPrice > 0)
                    gone.append({listingId, it.key(), true});
                if (it.value()->askPrice > 0)
                    gone.append({listingId, it.key(), false});
            }
        }
        m_level2Datastore->removeData(listingId);
    }
    if (m_emitSignals) {
        for (const GoneSide &side : qAsConst(gone))
            emit level2DataArrived(side.listingId, side.mmid, 0.0f, side.bid, 0);
        emit updateLevel2();
    }
    if (isMarketClosedNow()) {
        qWarning() << "Level II server disconnected while the market is closed; reconnecting when it opens.";
        setLevel2LossWaiting(true);
        waitForTheOpen();
        return;
    }
    if (accepted)
        m_level2RetryDelay = m_level2FirstRetryMs;
    qWarning().noquote() << QStringLiteral("Level II server disconnected; reconnecting in %1 ms.")
                                .arg(m_level2RetryDelay);
    m_level2RetryTimer.start(m_level2RetryDelay);
    m_level2RetryDelay = qMin(m_level2RetryDelay * 2, m_level2MaxRetryMs);
}

void MarketDataProvider::setLevel2Live(bool live)
{
    if (m_level2Live == live)
        return;
    m_level2Live = live;
    if (live)
        qWarning() << "Level II session open: the books follow the server.";
    emit level2LiveChanged(live);
}

void MarketDataProvider::setLevel2LossWaiting(bool waiting)
{
    if (m_level2LossWaiting == waiting)
        return;
    m_level2LossWaiting = waiting;
    emit level2WaitingForTheOpenChanged(waiting);
}

void MarketDataProvider::replaceLevel2Server()
{
    if (m_stopped || m_level2)
        return;
    if (isMarketClosedNow()) {
        qWarning() << "Level II: the market has closed; reconnecting when it opens.";
        setLevel2LossWaiting(true);
        waitForTheOpen();
        return;
    }
    createLevel2Server();
    connectToLevel2Server();
}

void MarketDataProvider::onLogMessage(const QString &message)
{
    qWarning().noquote() << message;
}

LiveDataProvider *MarketDataProvider::levelOneConnection(int instance) const
{
    return m_levelOne.value(instance).data();
}

ListingDatastore *MarketDataProvider::listingDatastore() const
{
    return m_listingDatastore;
}

bool MarketDataProvider::isMarketClosed(const QDate &date) const
{
    const int day = date.dayOfWeek();
    return day == Qt::Saturday || day == Qt::Sunday || m_holidays.contains(date);
}

// --- Web requests ------------------------------------------------------------

void MarketDataProvider::sendRequest(MarketDataRequest *request)
{
    m_requestDispatcher->sendRequest(request);
}

void MarketDataProvider::setRequestTimeout(int milliseconds)
{
    m_requestDispatcher->setRequestTimeout(milliseconds);
}

void MarketDataProvider::setTransferTimeout(int milliseconds)
{
    m_requestDispatcher->setTransferTimeout(milliseconds);
}

int MarketDataProvider::requestsInFlight() const
{
    return m_requestDispatcher->requestsInFlight();
}
