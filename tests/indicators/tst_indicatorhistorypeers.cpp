// The listing store's indicator fields over the data layer started against
// the local peers: history from the quote proxy's bars of the synthetic
// market, live trades from the Level I server, the bars each period closes.
#include <QtTest>

#include <historyfeed.h>
#include <listingdatastore.h>
#include <listingindicatorfields.h>
#include <marketdata.h>
#include <marketdataprovider.h>
#include <serverconfiguration.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>
#include <syntheticmarket.h>
#include <tifieldsubscription.h>
#include <tilistingfields.h>
#include <timezone.h>

#include <ta_libc.h>

#include <memory>

#include "../common/marketclock.h"
#include "../core/serialmessagehandler.h"
#include "../core/storetestaccess.h"
#include "../feeds/peerservers.h"

using F = SimpleListingFieldEnum;
using MarketClock::standAt;

namespace {

const QString User = QStringLiteral("trader@example.com");
constexpr int Long = 30000; // generous: the machine may be busy
// A Wednesday in summer time: 00:00 UTC is 20:00 New York.
const QDate Day(2024, 6, 12);
// Where the test stands while the history comes: 20 seconds before the
// minute ends, plenty for the replies (the clock runs on at the real pace).
const QTime Standing(10, 30, 40);

using HeldBars = ListingDatastore::TIPerListingData;

std::unique_ptr<TIListingField> sma(int period, int interval)
{
    auto field = std::make_unique<SMAListingField>();
    field->period = period;
    field->interval = interval;
    return field;
}

double smaOf(const HeldBars &bars, int period)
{
    double sum = 0;
    for (int k = bars.barCount() - period; k < bars.barCount(); ++k)
        sum += double(bars.close.at(k));
    return sum / period;
}

// Each bar a period of its own, later than the one before; empty when so.
QString periodsOnceInOrder(const HeldBars &bars, qint64 length)
{
    for (int k = 1; k < bars.barCount(); ++k) {
        if (bars.time.at(k - 1) / length >= bars.time.at(k) / length)
            return QStringLiteral("bars %1 and %2 start at %3 and %4")
                .arg(k - 1)
                .arg(k)
                .arg(QDateTime::fromMSecsSinceEpoch(bars.time.at(k - 1), Qt::UTC).toString(Qt::ISODate),
                     QDateTime::fromMSecsSinceEpoch(bars.time.at(k), Qt::UTC).toString(Qt::ISODate));
    }
    return QString();
}

} // namespace

class TestIndicatorHistoryPeers : public QObject, private PeerServers
{
    Q_OBJECT

    std::unique_ptr<HistoryFeed> history;

    HeldBars bars(ListingDatastore *store, const ListingId &listing, int interval)
    {
        StoreMutexLocker locker(StoreAccess::indicatorMutex(*store));
        return *StoreAccess::tiPerListingData(*store, interval, listing);
    }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        F::fillFields();
        QCOMPARE(TA_Initialize(), TA_SUCCESS);
        // Into a minute: today's bars the proxy serves run into it.
        standAt(Day, Standing);
        QVERIFY(startServers(this, 20, 1));
        // Today's bars as far as the session has got: into 10:30.
        history = std::make_unique<HistoryFeed>(market, [] { return MarketClock::shiftedClock(); });
        history->serveOn(proxy);
        QVERIFY(serve());
    }

    void cleanupTestCase()
    {
        history.reset();
        TimeZone::setClock(nullptr);
        TA_Shutdown();
    }

    // Daily and one-minute fields of a listing: the history the proxy sends
    // runs into today and into the current minute, and the interval closes
    // append those periods once they end. Every period is held once, in
    // time order, and the values are those the bars held give.
    void theHistoryAndTheClosesHoldEachPeriodOnce()
    {
        standAt(Day, Standing);
        MarketDataProvider provider(User);
        QSignalSpy finished(&provider, &MarketDataProvider::startingFinished);
        QVERIFY(!finished.isEmpty() || finished.wait(Long));
        ListingDatastore *store = provider.listingDatastore();
        ListingIndicatorFields fields(store, &provider);
        store->setIndicatorHook(&fields);
        const auto unhook = qScopeGuard([store] { store->setIndicatorHook(nullptr); });

        const SyntheticMarket::Listing &listing = market->listing(0);
        const ListingId id(listing.id);
        provider.subscribeSymbol(id);
        // The interval clock starts (again) where the test stands, however
        // long the start-up took; then a trade in the current minute, which
        // its interval fields hold.
        standAt(Day, Standing);
        store->start();
        sendTrade(listing.id, 50.0f, 200);
        QTRY_COMPARE_WITH_TIMEOUT(store->getValue(id, F::eLast).toFloat(), 50.0f, Long);

        const qint64 minute = ListingDatastore::intervalLength(TIListingField::OneMinute);
        const qint64 day = ListingDatastore::intervalLength(TIListingField::OneDay);
        std::unique_ptr<TIFieldSubscription> daily(store->addTIFieldForListingSet(sma(3, TIListingField::OneDay), {id}));
        std::unique_ptr<TIFieldSubscription> minutes(
            store->addTIFieldForListingSet(sma(3, TIListingField::OneMinute), {id}));
        QVERIFY(daily && minutes);
        QTRY_VERIFY_WITH_TIMEOUT(bars(store, id, TIListingField::OneDay).barCount() >= 3, Long);
        QTRY_VERIFY_WITH_TIMEOUT(bars(store, id, TIListingField::OneMinute).barCount() >= 3, Long);

        // What the history brought ends before the periods in progress: the
        // day and the minute the closes will append.
        const qint64 standing = QDateTime(Day, Standing, MarketData::marketTimeZone()).toMSecsSinceEpoch();
        const qint64 thisMinute = standing - standing % minute;
        HeldBars held = bars(store, id, TIListingField::OneMinute);
        QVERIFY2(held.time.last() < thisMinute,
                 qPrintable(QDateTime::fromMSecsSinceEpoch(held.time.last(), Qt::UTC).toString(Qt::ISODate)));
        QCOMPARE(periodsOnceInOrder(held, minute), QString());
        QCOMPARE(store->getValue(id, minutes->fieldId()).toFloat(), float(smaOf(held, 3)));
        held = bars(store, id, TIListingField::OneDay);
        QVERIFY2(MarketData::marketDateTime(held.time.last()).date() < Day,
                 qPrintable(QDateTime::fromMSecsSinceEpoch(held.time.last(), Qt::UTC).toString(Qt::ISODate)));
        QCOMPARE(periodsOnceInOrder(held, day), QString());
        QCOMPARE(store->getValue(id, daily->fieldId()).toFloat(), float(smaOf(held, 3)));

        // The minute ends: a trade after it closes it.
        standAt(Day, QTime(10, 31, 3));
        sendTrade(listing.id, 51.0f, 100);
        QTRY_COMPARE_WITH_TIMEOUT(bars(store, id, TIListingField::OneMinute).time.last(), thisMinute, Long);
        held = bars(store, id, TIListingField::OneMinute);
        QCOMPARE(held.close.last(), 50.0f);
        QCOMPARE(periodsOnceInOrder(held, minute), QString());
        QTRY_COMPARE_WITH_TIMEOUT(store->getValue(id, minutes->fieldId()).toFloat(), float(smaOf(held, 3)), Long);

        // The day ends at 00:00 UTC: a trade after it closes the day.
        standAt(Day, QTime(20, 0, 4));
        sendTrade(listing.id, 52.0f, 100);
        const qint64 todayStart = QDateTime(Day, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        QTRY_COMPARE_WITH_TIMEOUT(bars(store, id, TIListingField::OneDay).time.last(), todayStart, Long);
        held = bars(store, id, TIListingField::OneDay);
        QCOMPARE(held.close.last(), 51.0f);
        QCOMPARE(periodsOnceInOrder(held, day), QString());
        QTRY_COMPARE_WITH_TIMEOUT(store->getValue(id, daily->fieldId()).toFloat(), float(smaOf(held, 3)), Long);
    }
};

QTEST_GUILESS_MAIN(TestIndicatorHistoryPeers)
#include "tst_indicatorhistorypeers.moc"
