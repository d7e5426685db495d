/*
 * Links a levels server to the data model and renews that link when it fails. The provider reports
 * connection events and its parser reports stock records; the slots here resolve symbols to
 * listings, change the model and ask for live data through stockSubscribe. A lost connection goes
 * through onServerDisconnected, which arms a single-shot timer while the market is open, and
 * attemptReconnect then builds the next connection. createServerConnection has to come before
 * connectToServer, which does nothing without a provider.
 */
#include "augurcontroller.h"

#include "augurdataparser.h"
#include "augurdataprovider.h"

#include <listingdatastore.h>
#include <marketdata.h>
#include <runnable.h>
#include <technicalconstants.h>

#include <QDateTime>
#include <QDebug>
#include <QTime>

#include <algorithm>

namespace {

// The prediction-levels server used when no address is configured.
const char *const kDefaultHost = "127.0.0.1";
constexpr int kDefaultPort = 8081;
constexpr int kMaxUnknownSymbolsLogged = 200;

qint64 regularOpeningToday()
{
    const QTimeZone zone = MarketData::marketTimeZone();
    // The date is taken in the market's zone, not in UTC: with a zone five hours behind, 02:00 UTC
    // is still 21:00 of the day before, and the UTC date would give an opening one day late.
    const QDate newYorkDate = QDateTime::currentDateTimeUtc().toTimeZone(zone).date();
    return QDateTime(newYorkDate, TRADING_HOURS_START_TIME, zone).toMSecsSinceEpoch();
}

} // namespace

AugurController::AugurController(ListingDatastore *datastore, QObject *parent)
    : QObject(parent)
    , m_model(new AugurDataModel(datastore, this))
    , m_datastore(datastore)
    , m_openingTime(regularOpeningToday())
    , m_host(QString::fromLatin1(kDefaultHost))
    , m_port(kDefaultPort)
    , m_marketStatus([] { return MarketData::marketStatus(); })
{
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &AugurController::attemptReconnect);
}

AugurController::~AugurController()
{
    // The connection's threads must not outlive the controller.
    stop();
}

AugurDataModel *AugurController::getModel() const
{
    return m_model;
}

void AugurController::setReconnectDelays(int initialMsec, int maximumMsec)
{
    // Negative pauses become 0 and the maximum is never below the initial pause: (500, 100) gives
    // 500 for both.
    m_initialReconnectDelay = std::max(0, initialMsec);
    m_maximumReconnectDelay = std::max(m_initialReconnectDelay, maximumMsec);
    m_reconnectDelay = m_initialReconnectDelay;
}

void AugurController::setMarketStatusSource(std::function<int()> source)
{
    m_marketStatus = std::move(source);
}

void AugurController::setConnectionCheckInterval(int msec)
{
    // Read when a connection is created, so a running one keeps its old interval.
    m_connectionCheckInterval = msec;
}

void AugurController::start(const QString &address)
{
    if (!address.isEmpty()) {
        const QStringList parts = address.split(QLatin1Char(':'));
        m_host = parts.at(0);
        if (parts.size() == 2)
            m_port = parts.at(1).toInt(nullptr, 10);
    }
    // A second start replaces the connection rather than leaving one running.
    stop();
    m_reconnectDelay = m_initialReconnectDelay;
    createServerConnection();
    connectToServer();
}

void AugurController::stop()
{
    // The timer goes first, so that no pending attempt makes a new connection after the stop.
    // Model rows and subscriptions stay; only the live flag is dropped.
    m_reconnectTimer.stop();
    stopCurrentConnection();
    m_model->setLive(false);
}

void AugurController::stopCurrentConnection()
{
    // Counts up even without a provider, so callbacks that captured an earlier number are void
    // from here on.
    ++m_generation;
    if (m_provider) {
        // The connection and its decoder are deleted on their own threads
        // once stopped, also when a new connection replaces them. Their links
        // to the controller go first, or the controller's QObject destructor
        // could reach into them (to drop those links) while they are torn
        // down.
        if (AugurDataParser *parser = m_provider->parser())
            parser->disconnect(this);
        m_provider->disconnect(this);
        // The provider ends on its own thread and deletes itself with it.
        m_provider->stop();
        // The provider may delete itself at any moment after stop(), so this plain pointer must
        // not be used again.
        m_provider = nullptr;
    }
}

void AugurController::createServerConnection()
{
    stopCurrentConnection();
    // Captured after stopCurrentConnection has raised the number; taken earlier, it would make
    // every callback of the new connection look outdated.
    const quint64 generation = m_generation;
    m_provider = new AugurDataProvider(m_host, m_port);
    m_provider->setConnectionCheckInterval(m_connectionCheckInterval);
    AugurDataParser *parser = m_provider->parser();

    // The controller is the context object of these connections, so the lambdas run on its thread,
    // where m_generation is also changed; the comparison needs no lock. Log messages are passed on
    // without this check.
    auto current = [this, generation] { return generation == m_generation; };
    connect(m_provider, &Runnable::logMessage, this, &AugurController::onLogMessage);
    connect(m_provider, &AugurDataProvider::disconnected, this, [this, current] {
        if (current())
            onServerDisconnected();
    });
    connect(m_provider, &AugurDataProvider::accepted, this, [this, current] {
        if (!current())
            return;
        // Only an accepted connection resets the pause; merely starting an attempt leaves it
        // grown.
        m_reconnectDelay = m_initialReconnectDelay;
        m_model->setLive(true);
    });
    connect(parser, &Runnable::logMessage, this, &AugurController::onLogMessage);
    connect(parser, &AugurDataParser::stockAdded, this,
            [this, current](const QString &symbol, double buyTrigger, double sellTrigger, int upTicks, int downTicks,
                            double pivot, const QList<QPair<double, int>> &resistances,
                            const QList<QPair<double, int>> &supports) {
                if (current())
                    onStockAdded(symbol, buyTrigger, sellTrigger, upTicks, downTicks, pivot, resistances, supports);
            });
    connect(parser, &AugurDataParser::stockRemoved, this, [this, current](const QString &symbol) {
        if (current())
            onStockRemoved(symbol);
    });
    connect(parser, &AugurDataParser::stockUpdated, this,
            [this, current](const QString &symbol, double buyTrigger, double sellTrigger, int upTicks,
                            int downTicks) {
                if (current())
                    onStockUpdated(symbol, buyTrigger, sellTrigger, upTicks, downTicks);
            });
}

void AugurController::connectToServer()
{
    if (m_provider)
        RunnableHelper::run(m_provider);
}

void AugurController::reconnectToServer()
{
    // Drops the current connection, if there is one, and takes the same path as a failure: the new
    // attempt comes after the current pause, not at once, and a market that is still closed only
    // emits connectionLostWhileClosed again.
    onServerDisconnected();
}

void AugurController::onServerDisconnected()
{
    stopCurrentConnection();
    // From here until a server accepts again the levels follow nothing.
    m_model->setLive(false);
    // With the market closed the method ends here, so the rows stay in the model and their
    // listings stay subscribed until a later call finds it open.
    if (m_marketStatus() == MarketData::Closed) {
        emit connectionLostWhileClosed();
        return;
    }

    releaseSubscriptions();
    m_model->removeAll();
    // A server that keeps failing is retried with growing pauses, not in a
    // tight loop.
    m_reconnectTimer.start(m_reconnectDelay);
    // Doubled after the timer has started, so it applies to the next failure. With the defaults
    // the pauses are 1000, 2000, 4000, 8000, 16000 and then 30000 ms, as 32000 is capped.
    m_reconnectDelay = std::min(m_reconnectDelay * 2, m_maximumReconnectDelay);
}

void AugurController::attemptReconnect()
{
    // The market may have closed during the pause, so the phase is asked again before connecting.
    if (m_marketStatus() == MarketData::Closed) {
        emit connectionLostWhileClosed();
        return;
    }
    createServerConnection();
    connectToServer();
}

void AugurController::releaseSubscriptions()
{
    // Works on a copy and empties the member first, so a slot that calls back into the controller
    // cannot disturb the loop or release a listing twice.
    const QSet<ListingId> subscribed = m_subscribed;
    m_subscribed.clear();
    for (const ListingId &listingId : subscribed)
        emit stockSubscribe(listingId, true);
}

void AugurController::onLogMessage(const QString &message)
{
    qWarning().noquote() << message;
}

void AugurController::onTradeOccurred(const ListingId &listingId, float price, int, qint64 dateTimeMSecFromEpoche)
{
    // The switch is set before the trade is passed on, so the trade itself falls under the right
    // mode. One stamped exactly at the opening already counts; one stamped earlier turns counting
    // off again.
    if (dateTimeMSecFromEpoche < m_openingTime) {
        if (m_model->startedCounting())
            m_model->setStartCountingTaps(false);
    } else if (!m_model->startedCounting()) {
        m_model->setStartCountingTaps(true);
    }
    m_model->tradeOccurred(listingId, price);
}

void AugurController::onStockValuesUpdated(const ListingId &listingId, const QList<int> &fields,
                                           const QList<QVariant> &values)
{
    m_model->updateStockValues(listingId, fields, values);
}

ListingId AugurController::listingOf(const QString &symbol)
{
    const ListingId listingId = m_datastore ? m_datastore->getListingId(symbol, false) : ListingId();
    // The model keeps no row for such a symbol; one line per symbol says why
    // it is missing, and the set stays bounded whatever the server sends.
    if (listingId.isNull() && m_unknownSymbols.size() <= kMaxUnknownSymbolsLogged
        && !m_unknownSymbols.contains(symbol)) {
        // The set may grow to one above the limit: symbols 1 to 200 are logged by name, the 201st
        // brings the closing message, and from the 202nd on the size check above keeps everything
        // silent.
        m_unknownSymbols.insert(symbol);
        if (m_unknownSymbols.size() <= kMaxUnknownSymbolsLogged)
            qWarning().nospace() << "Prediction levels for an unknown symbol are ignored: " << symbol;
        else
            qWarning() << "Prediction levels for further unknown symbols are ignored without a log line.";
    }
    return listingId;
}

void AugurController::onStockAdded(const QString &symbol, double buyTrigger, double sellTrigger, int upTicks,
                                   int downTicks, double pivot, const QList<QPair<double, int>> &resistances,
                                   const QList<QPair<double, int>> &supports)
{
    const ListingId listingId = listingOf(symbol);
    m_model->addStock(listingId, buyTrigger, sellTrigger, upTicks, downTicks, pivot, resistances, supports);
    // A symbol can be added again, for example after a restart that kept the subscriptions; the
    // set prevents a second subscription. The model is told first, so its row is handled before
    // live data is requested.
    if (!m_subscribed.contains(listingId)) {
        m_subscribed.insert(listingId);
        emit stockSubscribe(listingId, false);
    }
}

void AugurController::onStockRemoved(const QString &symbol)
{
    const ListingId listingId = listingOf(symbol);
    m_model->removeStock(listingId);
    // remove() is true only if the listing was in the set, so a repeated removal record sends no
    // second unsubscribe.
    if (m_subscribed.remove(listingId))
        emit stockSubscribe(listingId, true);
}

void AugurController::onStockUpdated(const QString &symbol, double buyTrigger, double sellTrigger, int upTicks,
                                     int downTicks)
{
    m_model->updateStock(listingOf(symbol), buyTrigger, sellTrigger, upTicks, downTicks);
}
