#include <QtTest>

#include "../core/serialmessagehandler.h"
#include "../core/storetesthooks.h"
#include "indicatorcases.h"

#include <fullhistorydatarequest.h>
#include <intervaldatarequest.h>
#include <listingdatastore.h>
#include <listingindicatorfields.h>
#include <requestdispatcher.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>
#include <tifieldsubscription.h>
#include <timezone.h>

#include <ctime>
#include <memory>

using namespace IndicatorCases;
using F = SimpleListingFieldEnum;
using Subscription = std::unique_ptr<TIFieldSubscription>;

using namespace StoreTestHooks;

namespace {

const ListingId A(1);
const ListingId B(2);
const ListingId C(3);

// 10:00 New York (EST) on a Tuesday.
const qint64 TenAm = QDateTime(QDate(2024, 3, 5), QTime(15, 0), Qt::UTC).toMSecsSinceEpoch();
constexpr qint64 Minute = 60000;

// Keeps every bar request the compound sends, unanswered until the test
// answers it.
class FakeDispatcher : public RequestDispatcher
{
public:
    explicit FakeDispatcher(ListingDatastore *store) : m_store(store) {}

    void sendRequest(MarketDataRequest *request) override { sent.append(request); }
    ListingDatastore *listingDatastore() const override { return m_store; }
    bool isMarketClosed(const QDate &date) const override { return date.dayOfWeek() > 5; }

    QString item(int index, const QString &key) const
    {
        for (const auto &pair : sent.at(index)->queryParameters()) {
            if (pair.first == key)
                return pair.second;
        }
        return QString();
    }

    void answer(int index, const HistoricalPriceData &data,
                MarketDataRequest::ErrorCode code = MarketDataRequest::NoError)
    {
        MarketDataRequest *request = sent.at(index);
        QVERIFY(request);
        if (auto *minutes = qobject_cast<IntervalDataRequest *>(request))
            emit minutes->intervaDataReceived(data, code);
        else if (auto *days = qobject_cast<FullHistoryDataRequest *>(request))
            emit days->historicalDataReceived(data, code);
        else
            QFAIL("not a bar request");
    }

    QList<QPointer<MarketDataRequest>> sent;

private:
    ListingDatastore *m_store;
};

// A store with three listings and the indicator fields installed.
struct Env
{
    ListingDatastore store;
    FakeDispatcher dispatcher{&store};
    ListingIndicatorFields fields{&store, &dispatcher};

    Env()
    {
        store.setIndicatorHook(&fields);
        const char *symbols[] = {"AAA", "BBB", "CCC"};
        int k = 0;
        for (const ListingId &listing : {A, B, C})
            store.setValues({{F::eSymbol, QString::fromLatin1(symbols[k++])}, {F::eLast, 10.0f}}, listing,
                            ListingDatastore::Today);
    }

    HeldBars bars(const ListingId &listing, int interval = TIListingField::OneMinute)
    {
        StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
        return *StoreAccess::tiPerListingData(store, interval, listing);
    }
    void fill(const ListingId &listing, const HeldBars &bars, int interval = TIListingField::OneMinute)
    {
        StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
        ListingDatastore::TIPerListingData *held = StoreAccess::tiPerListingData(store, interval, listing);
        const int required = held->required;
        *held = bars;
        held->required = required;
    }
    void closeBoundary(qint64 boundary)
    {
        QVector<ListingIndicatorHook::Value> values;
        {
            StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
            values = StoreAccess::closeCurrentTICalculationIntervals(store, boundary);
        }
        StoreAccess::announceTIValues(store, values);
    }
    QVariant value(const ListingId &listing, int fieldId) { return store.getValue(listing, fieldId); }
};

std::unique_ptr<TIListingField> sma(int period, int interval = TIListingField::OneMinute)
{
    auto field = std::make_unique<SMAListingField>();
    field->period = period;
    field->interval = interval;
    return field;
}

std::unique_ptr<TIListingField> rsi(int period)
{
    auto field = std::make_unique<RelativeStrengthIndexListingField>();
    field->period = period;
    field->interval = TIListingField::OneMinute;
    return field;
}

// Bars of one minute each, the newest starting at `newest`, with closes
// 1, 2, 3 ... oldest first.
HeldBars minuteBars(int count, qint64 newest)
{
    HeldBars bars;
    for (int i = 0; i < count; ++i) {
        const float close = float(i + 1);
        bars.open << close;
        bars.high << close + 0.5f;
        bars.low << close - 0.5f;
        bars.close << close;
        bars.volume << 100.0f;
        bars.time << newest - (count - 1 - i) * Minute;
    }
    return bars;
}

float mean(const QVector<float> &values, int newest)
{
    float sum = 0.0f;
    for (int i = values.size() - newest; i < values.size(); ++i)
        sum += values.at(i);
    return sum / float(newest);
}

float signalValue(const QList<QVariant> &signal, const ListingId &listing, int fieldId, bool *found)
{
    *found = signal.at(0).value<ListingId>() == listing && signal.at(1).value<QList<int>>() == QList<int>{fieldId};
    return signal.at(2).value<QList<QVariant>>().value(0).toFloat();
}

int countSignals(const QSignalSpy &spy, const ListingId &listing, int fieldId)
{
    int count = 0;
    for (const QList<QVariant> &signal : spy) {
        bool found = false;
        signalValue(signal, listing, fieldId, &found);
        count += found ? 1 : 0;
    }
    return count;
}

} // namespace

class TestListingIndicatorFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        tzset();
        QCOMPARE(TA_Initialize(), TA_SUCCESS);
        s_now = QDateTime::fromMSecsSinceEpoch(TenAm + 30 * Minute, Qt::UTC).toLocalTime();
        TimeZone::setClock(testClock);
    }
    void cleanupTestCase()
    {
        TimeZone::setClock(nullptr);
        TA_Shutdown();
    }

    void equalDefinitionsShareAFieldAndIdsAreReused()
    {
        Env env;
        Subscription first(env.store.addTIFieldForListingSet(sma(3), {A}));
        Subscription second(env.store.addTIFieldForListingSet(sma(3), {B}));
        Subscription other(env.store.addTIFieldForListingSet(rsi(14), {A}));
        QVERIFY(first && second && other);
        QVERIFY(!first->parent());
        QCOMPARE(first->fieldId(), 170);
        QCOMPARE(second->fieldId(), 170);
        QCOMPARE(other->fieldId(), 171);
        QCOMPARE(env.fields.fieldIds(), (QList<int>{170, 171}));

        // The field lives on for the other subscription and keeps computing.
        first.reset();
        QCOMPARE(env.fields.fieldIds(), (QList<int>{170, 171}));
        env.fill(B, minuteBars(2, TenAm - Minute));
        env.store.setValues({{F::eLast, 9.0f}, {F::eOpen1Min, 9.0f}, {F::eHigh1Min, 9.0f}, {F::eLow1Min, 9.0f},
                             {F::eVolume1Min, 50}},
                            B, ListingDatastore::Today);
        QSignalSpy changed(&env.store, &ListingDatastore::valuesChanged);
        env.closeBoundary(TenAm + Minute);
        QCOMPARE(env.value(B, 170).toFloat(), (1.0f + 2.0f + 9.0f) / 3.0f);
        QCOMPARE(countSignals(changed, B, 170), 1);

        // 170 is free again once its last subscription is gone.
        second.reset();
        QCOMPARE(env.fields.fieldIds(), QList<int>{171});
        QVERIFY(!env.value(B, 170).isValid());
        Subscription next(env.store.addTIFieldForListingSet(sma(5), {C}));
        QCOMPARE(next->fieldId(), 170);
        Subscription third(env.store.addTIFieldForAllListings(sma(8)));
        QCOMPARE(third->fieldId(), 172);
        QVERIFY(third->allListings());
    }

    void withoutTheHookNothingIsRegistered()
    {
        ListingDatastore store;
        SerialMessageHandler::ignoreMessage(QtWarningMsg, QRegularExpression("indicator field was asked for before"));
        QVERIFY(!store.addTIFieldForAllListings(sma(3)));
    }

    void coveredListingsKeepBarsAndGetValues()
    {
        Env env;
        // A already holds more bars than it needs: computed at once, from
        // the newest three.
        const HeldBars heldBars = minuteBars(5, TenAm);
        env.fill(A, heldBars);
        QSignalSpy changed(&env.store, &ListingDatastore::valuesChanged);
        Subscription three(env.store.addTIFieldForListingSet(sma(3), {A, B}));
        QCOMPARE(env.value(A, 170).toFloat(), 4.0f);
        QCOMPARE(countSignals(changed, A, 170), 1);
        QCOMPARE(env.bars(A).required, 3);
        QCOMPARE(env.bars(B).required, 3);
        // B has none: one request for its missing bars.
        QCOMPARE(env.dispatcher.sent.size(), 1);
        QCOMPARE(env.dispatcher.item(0, "symbol"), QStringLiteral("BBB"));
        QCOMPARE(env.dispatcher.item(0, "interval"), QStringLiteral("1"));
        QVERIFY(!env.value(B, 170).isValid());

        // A more demanding field raises what A keeps of its own interval.
        Subscription five(env.store.addTIFieldForListingSet(sma(5, TIListingField::OneHour), {A}));
        QCOMPARE(five->fieldId(), 171);
        QCOMPARE(env.bars(A, TIListingField::OneHour).required, 5);
        QCOMPARE(env.bars(A).required, 3);
        QCOMPARE(env.dispatcher.sent.size(), 2);
        QCOMPARE(env.dispatcher.item(1, "interval"), QStringLiteral("60"));
        Subscription fiveOfMinutes(env.store.addTIFieldForListingSet(sma(5), {A}));
        QCOMPARE(env.bars(A).required, 5);
        QCOMPARE(env.value(A, 172).toFloat(), 3.0f);
        // Already held: no request.
        QCOMPARE(env.dispatcher.sent.size(), 2);

        // A leaves the five-bar field: its value goes, the bars shrink to
        // what the minute field left needs; the hourly field keeps hourly
        // bars only.
        fiveOfMinutes->removeListing(A);
        QVERIFY(!env.value(A, 172).isValid());
        HeldBars bars = env.bars(A);
        QCOMPARE(bars.required, 3);
        QCOMPARE(bars.barCount(), 3);
        QCOMPARE(env.bars(A, TIListingField::OneHour).required, 5);
        fiveOfMinutes.reset();
        five.reset();
        three->removeListing(A);
        bars = env.bars(A);
        QCOMPARE(bars.required, 0);
        QCOMPARE(bars.barCount(), 0);
        QVERIFY(!env.value(A, 170).isValid());
        QCOMPARE(env.fields.fieldIds(), QList<int>{170});

        // The last subscription gone, the field is gone everywhere.
        env.fill(C, minuteBars(3, TenAm));
        three->addListing(C);
        QCOMPARE(env.value(C, 170).toFloat(), 2.0f);
        three.reset();
        QVERIFY(!env.value(C, 170).isValid());
        QCOMPARE(env.bars(C).required, 0);
        QCOMPARE(env.bars(C).barCount(), 0);
        QVERIFY(env.fields.fieldIds().isEmpty());
    }

    // A listing holding enough bars for a first value, but fewer than the
    // field settles over: the value comes at once from what is held, the
    // rest is asked for, and the value is computed again over all of it.
    void firstValueFromWhatIsHeldWhileTheRestIsAskedFor()
    {
        Env env;
        auto ema = std::make_unique<EMAListingField>();
        ema->period = 3;
        ema->interval = TIListingField::OneMinute;
        const int settled = ema->settledDataPointCount();
        QVERIFY(settled > 5);
        env.fill(A, minuteBars(5, TenAm));
        QSignalSpy changed(&env.store, &ListingDatastore::valuesChanged);
        Subscription subscription(env.store.addTIFieldForListingSet(std::move(ema), {A}));
        // Seeded with the mean of 1, 2 and 3, then halfway to 4 and to 5.
        QCOMPARE(env.value(A, 170).toFloat(), 4.0f);
        QCOMPARE(countSignals(changed, A, 170), 1);
        QCOMPARE(env.bars(A).required, settled);
        QCOMPARE(env.dispatcher.sent.size(), 1);
        QCOMPARE(env.dispatcher.item(0, "symbol"), QStringLiteral("AAA"));

        // The older bars, falling from 100: the value now starts from them.
        HeldBars older = minuteBars(settled, TenAm - 5 * Minute);
        for (int i = 0; i < older.barCount(); ++i)
            older.close[i] = 100.0f - float(i);
        env.dispatcher.answer(0, history(older));
        const HeldBars held = env.bars(A);
        QCOMPARE(held.barCount(), settled);
        QCOMPARE(held.close.last(), 5.0f);
        QCOMPARE(env.value(A, 170).toFloat(), float(closeOnly(TA_S_EMA, 3)(held)));
        QVERIFY(env.value(A, 170).toFloat() != 4.0f);
        QCOMPARE(countSignals(changed, A, 170), 2);
    }

    void coverageOfAllListings()
    {
        Env env;
        env.fill(C, minuteBars(3, TenAm));
        Subscription some(env.store.addTIFieldForListingSet(sma(3), {A}));
        QCOMPARE(env.dispatcher.sent.size(), 1);
        // B and C become covered; only B lacks bars, and all of them go in
        // one request.
        Subscription all(env.store.addTIFieldForAllListings(sma(3)));
        QCOMPARE(all->fieldId(), 170);
        QCOMPARE(env.dispatcher.sent.size(), 2);
        QCOMPARE(env.dispatcher.item(1, "symbol"), QStringLiteral("BBB"));
        QCOMPARE(env.value(C, 170).toFloat(), 2.0f);
        QCOMPARE(env.bars(B).required, 3);

        all.reset();
        QVERIFY(!env.value(C, 170).isValid());
        QCOMPARE(env.bars(C).barCount(), 0);
        QCOMPARE(env.bars(B).required, 0);
        QCOMPARE(env.bars(A).required, 3);
    }

    // Listings that arrive after a field came to cover them: all listings,
    // or a set that named one before it existed.
    void listingsArrivingLaterAreCovered_data()
    {
        QTest::addColumn<bool>("allListings");
        QTest::newRow("all listings") << true;
        QTest::newRow("named before it arrived") << false;
    }
    void listingsArrivingLaterAreCovered()
    {
        QFETCH(bool, allListings);
        const ListingId D(4);
        const ListingId E(5);
        Env env;
        env.fill(A, minuteBars(3, TenAm));
        Subscription three(allListings ? env.store.addTIFieldForAllListings(sma(3))
                                       : env.store.addTIFieldForListingSet(sma(3), {A, D}));
        // Held without arriving: B and C (for all listings) wait for history.
        const int before = env.dispatcher.sent.size();

        // D comes into both day tables and E into today's, in one pass.
        env.store.setValues({{F::eSymbol, QStringLiteral("DDD")}, {F::eLast, 10.0f}}, D, ListingDatastore::Today);
        env.store.setValues({{F::eLast, 9.0f}}, D, ListingDatastore::PreviousDay);
        env.store.setValues({{F::eSymbol, QStringLiteral("EEE")}, {F::eLast, 10.0f}}, E, ListingDatastore::Today);
        QTRY_COMPARE(env.bars(D).required, 3);
        QCOMPARE(env.bars(E).required, allListings ? 3 : 0);
        // Intervals no field of theirs uses stay unclaimed.
        QCOMPARE(env.bars(D, TIListingField::OneHour).required, 0);

        // One request for the newcomers, asking one listing after another.
        QCOMPARE(env.dispatcher.sent.size(), before + 1);
        QSet<QString> asked;
        for (int index = before; index < env.dispatcher.sent.size(); ++index) {
            asked.insert(env.dispatcher.item(index, "symbol"));
            QCOMPARE(env.dispatcher.item(index, "interval"), QStringLiteral("1"));
            env.dispatcher.answer(index, history(minuteBars(4, TenAm - Minute)));
        }
        QCOMPARE(asked, allListings ? (QSet<QString>{QStringLiteral("DDD"), QStringLiteral("EEE")})
                                    : QSet<QString>{QStringLiteral("DDD")});
        QCOMPARE(env.bars(D).barCount(), 3);
        QCOMPARE(env.value(D, 170).toFloat(), 3.0f);
        QCOMPARE(env.value(E, 170).isValid(), allListings);
        QCOMPARE(env.bars(E).barCount(), allListings ? 3 : 0);

        // From then on the closes keep it current.
        env.store.setValues({{F::eLast, 12.0f}, {F::eVolume1Min, 5}}, D, ListingDatastore::Today);
        env.closeBoundary(TenAm + Minute);
        QCOMPARE(env.value(D, 170).toFloat(), (3.0f + 4.0f + 12.0f) / 3.0f);
        QCOMPARE(env.value(A, 170).toFloat(), 2.0f);
    }

    void unknownIntervalNeverComputes()
    {
        Env env;
        env.fill(A, minuteBars(5, TenAm));
        Subscription unknown(env.store.addTIFieldForListingSet(sma(3, TIListingField::UnknownInterval), {A, B}));
        QVERIFY(unknown);
        QCOMPARE(unknown->fieldId(), 170);
        QVERIFY(env.dispatcher.sent.isEmpty());
        for (int interval = 0; interval < ListingDatastore::IntervalCount; ++interval)
            QCOMPARE(env.bars(B, interval).required, 0);
        QVERIFY(!env.value(A, 170).isValid());
        // An equal definition shares it; a known interval is a new field.
        Subscription again(env.store.addTIFieldForAllListings(sma(3, TIListingField::UnknownInterval)));
        QCOMPARE(again->fieldId(), 170);
        Subscription known(env.store.addTIFieldForListingSet(sma(3), {A}));
        QCOMPARE(known->fieldId(), 171);
        QCOMPARE(env.bars(A).required, 3);
        unknown.reset();
        again.reset();
        QCOMPARE(env.fields.fieldIds(), QList<int>{171});
    }

    // A field that would keep more bars than a field may is refused with
    // the reason logged: no field, no bars, no history asked for. The
    // largest accepted keeps exactly the bound.
    void fieldsKeepingTooManyBarsAreRefused()
    {
        Env env;
        auto huge = std::make_unique<EMAListingField>();
        huge->period = 100000;
        huge->interval = TIListingField::OneMinute;
        SerialMessageHandler::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^An indicator field is refused: EMA on 1-minute bars "
                                                            "would need more than 2500 bars")));
        QVERIFY(!env.store.addTIFieldForAllListings(std::move(huge)));
        QVERIFY(env.fields.fieldIds().isEmpty());
        QVERIFY(env.dispatcher.sent.isEmpty());
        QCOMPARE(env.bars(A).required, 0);

        auto largest = std::make_unique<EMAListingField>();
        largest->period = 446;
        largest->interval = TIListingField::OneMinute;
        Subscription taken(env.store.addTIFieldForListingSet(std::move(largest), {A}));
        QVERIFY(taken);
        QCOMPARE(env.bars(A).required, TIListingField::MaxHeldDataPoints);
    }

    void historyIsPrependedAndTrimmed()
    {
        Env env;
        // One bar held, starting 10:05; the field needs three.
        env.fill(A, minuteBars(1, TenAm + 5 * Minute));
        Subscription three(env.store.addTIFieldForListingSet(sma(3), {A}));
        QCOMPARE(env.dispatcher.sent.size(), 1);
        QCOMPARE(env.dispatcher.item(0, "symbol"), QStringLiteral("AAA"));
        QVERIFY(!env.value(A, 170).isValid());

        // 10:01 .. 10:06: the bar of 10:05 and the newer one are not taken,
        // of the older ones only the two newest.
        HeldBars reply = minuteBars(6, TenAm + 6 * Minute);
        for (int i = 0; i < 6; ++i)
            reply.close[i] = float(10 * (i + 1));
        QSignalSpy changed(&env.store, &ListingDatastore::valuesChanged);
        env.dispatcher.answer(0, history(reply));
        const HeldBars bars = env.bars(A);
        QCOMPARE(bars.time, (QVector<qint64>{TenAm + 3 * Minute, TenAm + 4 * Minute, TenAm + 5 * Minute}));
        QCOMPARE(bars.close, (QVector<float>{30.0f, 40.0f, 1.0f}));
        QCOMPARE(bars.open.size(), 3);
        QCOMPARE(bars.high.size(), 3);
        QCOMPARE(bars.low.size(), 3);
        QCOMPARE(bars.volume.size(), 3);
        QCOMPARE(env.value(A, 170).toFloat(), (30.0f + 40.0f + 1.0f) / 3.0f);
        QCOMPARE(countSignals(changed, A, 170), 1);
    }

    // A history reply runs up to now, so its newest bar is the period still
    // in progress, as far as it has got. The interval close that ends the
    // period appends that period from the live fields: live trades, then
    // the reply, then the trade that closes the period; every period is
    // held once, in time order, and the value is the one the bars held give.
    void thePeriodInProgressIsHeldOnce_data()
    {
        QTest::addColumn<int>("interval");
        // How the server stamps a bar past the start of the store's period.
        QTest::addColumn<qint64>("stamp");
        // The last day the history is asked for: the day of the newest
        // closed period.
        QTest::addColumn<QString>("lastDay");
        // The closes held from the reply before the close, the newest last.
        QTest::addColumn<QVector<float>>("fromReply");
        const QVector<float> closed{11.0f, 12.0f, 13.0f};
        QTest::newRow("1 minute") << int(TIListingField::OneMinute) << qint64(0) << QStringLiteral("2024-03-05")
                                  << closed;
        QTest::newRow("5 minutes") << int(TIListingField::FiveMinutes) << qint64(0) << QStringLiteral("2024-03-05")
                                   << closed;
        // A day at 00:00 New York (05:00 UTC).
        QTest::newRow("1 day") << int(TIListingField::OneDay) << 5 * 3600000LL << QStringLiteral("2024-03-04")
                               << closed;
        // Hours from half past: the bar of 09:30 runs into the hour in
        // progress, and has not closed before it.
        QTest::newRow("1 hour from half past") << int(TIListingField::OneHour) << 30 * Minute
                                               << QStringLiteral("2024-03-05")
                                               << QVector<float>{10.0f, 11.0f, 12.0f};
    }
    void thePeriodInProgressIsHeldOnce()
    {
        QFETCH(int, interval);
        QFETCH(qint64, stamp);
        QFETCH(QString, lastDay);
        QFETCH(QVector<float>, fromReply);
        const qint64 length = ListingDatastore::intervalLength(interval);
        const auto standAt = [](qint64 at) { s_now = QDateTime::fromMSecsSinceEpoch(at, Qt::UTC).toLocalTime(); };
        Env env;
        // 10:32:20 New York; the period in progress began at `current`, as
        // the store counts periods (a day from 00:00 UTC).
        const qint64 now = TenAm + 32 * Minute + 20000;
        const qint64 current = now - now % length;
        standAt(now);
        env.store.start();
        env.store.setLiveValues(trade(20.0f, 100, now - 10000), A, 1);
        env.store.setLiveValues(trade(21.0f, 300, now), A, 1);
        drain(env.store);

        Subscription three(env.store.addTIFieldForListingSet(sma(3, interval), {A}));
        QVERIFY(three);
        const int id = three->fieldId();
        QCOMPARE(env.dispatcher.sent.size(), 1);
        QCOMPARE(env.dispatcher.item(0, QStringLiteral("end")), lastDay);
        // Four closed periods and the one in progress, closes 10 to 14, as
        // the server stamps them.
        HeldBars reply = minuteBars(5, 0);
        for (int k = 0; k < 5; ++k) {
            reply.close[k] = float(10 + k);
            reply.time[k] = current - (4 - k) * length + stamp;
        }
        env.dispatcher.answer(0, history(reply));
        HeldBars held = env.bars(A, interval);
        QCOMPARE(held.close, fromReply);
        QCOMPARE(env.value(A, id).toFloat(), fromReply.at(1));

        // The period ends; a trade after it closes it, with the last price
        // and the volume its trades left.
        const qint64 after = current + length + 5000;
        standAt(after);
        QSignalSpy changed(&env.store, &ListingDatastore::valuesChanged);
        env.store.setLiveValues(trade(22.0f, 100, after), A, 1);
        drain(env.store);
        QTRY_COMPARE(countSignals(changed, A, id), 1);
        held = env.bars(A, interval);
        QCOMPARE(held.barCount(), 3);
        QCOMPARE(held.time.last(), current);
        QCOMPARE(held.close, (QVector<float>{fromReply.at(1), fromReply.at(2), 21.0f}));
        for (int k = 1; k < held.barCount(); ++k)
            QVERIFY2(held.time.at(k - 1) / length < held.time.at(k) / length,
                     qPrintable(QStringLiteral("bar %1 of %2 is not a later period").arg(k).arg(held.barCount())));
        const float reference = float(closeOnly(TA_S_SMA, 3)(held));
        QCOMPARE(env.value(A, id).toFloat(), reference);
        QCOMPARE(reference, (fromReply.at(1) + fromReply.at(2) + 21.0f) / 3.0f);
    }

    void historyShortOfTheNeedGivesNoValue()
    {
        Env env;
        Subscription three(env.store.addTIFieldForListingSet(sma(3), {A}));
        QCOMPARE(env.dispatcher.sent.size(), 1);
        env.dispatcher.answer(0, history(minuteBars(2, TenAm)));
        QCOMPARE(env.bars(A).barCount(), 2);
        QVERIFY(!env.value(A, 170).isValid());
        // No second request: later bars come from the interval closes.
        QCOMPARE(env.dispatcher.sent.size(), 1);
    }

    void historyErrorsAreLogged_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("connection") << int(MarketDataRequest::ConnectionError) << QStringLiteral("Network error.");
        QTest::newRow("parse") << int(MarketDataRequest::InvalidData) << QStringLiteral("Couldn't parse the reply");
        QTest::newRow("server") << int(MarketDataRequest::ServerError)
                                << QStringLiteral("Server reported that it has encountered an error");
        QTest::newRow("canceled") << int(MarketDataRequest::Canceled) << QString();
    }
    void historyErrorsAreLogged()
    {
        QFETCH(int, code);
        QFETCH(QString, reason);
        Env env;
        Subscription three(env.store.addTIFieldForListingSet(sma(3), {A}));
        SerialMessageHandler::ignoreMessage(QtCriticalMsg,
                             qPrintable(QStringLiteral("An error has occurred while requesting historical price "
                                                       "data required for TI calculation: ")
                                        + reason));
        env.dispatcher.answer(0, HistoricalPriceData(), MarketDataRequest::ErrorCode(code));
        QCOMPARE(env.bars(A).barCount(), 0);
        QVERIFY(!env.value(A, 170).isValid());
    }

    void replyForAGoneFieldIsIgnored()
    {
        Env env;
        Subscription three(env.store.addTIFieldForListingSet(sma(3), {A}));
        three.reset();
        QVERIFY(env.fields.fieldIds().isEmpty());
        // Pending deletions run; the reply still reaches the compound.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        env.dispatcher.answer(0, history(minuteBars(3, TenAm)));
        QCOMPARE(env.bars(A).barCount(), 0);
        QVERIFY(!env.value(A, 170).isValid());
    }

    void dailyFieldsAskForDailyBars()
    {
        Env env;
        Subscription daily(env.store.addTIFieldForListingSet(sma(3, TIListingField::OneDay), {A}));
        QCOMPARE(env.dispatcher.sent.size(), 1);
        QVERIFY(qobject_cast<FullHistoryDataRequest *>(env.dispatcher.sent.at(0).data()));
        HeldBars reply = minuteBars(4, TenAm - 86400000LL);
        for (int i = 0; i < 4; ++i)
            reply.time[i] = TenAm - (4 - i) * 86400000LL;
        env.dispatcher.answer(0, history(reply));
        QCOMPARE(env.bars(A, TIListingField::OneDay).barCount(), 3);
        QCOMPARE(env.value(A, 170).toFloat(), 3.0f);
    }

    void valueNeedsTheRequiredBars()
    {
        Env env;
        auto field = sma(15);
        QCOMPARE(field->requiredDataPointCount(), 15);
        env.fill(A, minuteBars(14, TenAm - Minute));
        Subscription fifteen(env.store.addTIFieldForListingSet(std::move(field), {A}));
        QVERIFY(!env.value(A, 170).isValid());

        // The 15th bar closes at 10:01 from the interval fields.
        env.store.setValues({{F::eLast, 40.0f}, {F::eOpen1Min, 30.0f}, {F::eHigh1Min, 41.0f},
                             {F::eLow1Min, 29.0f}, {F::eVolume1Min, 700}},
                            A, ListingDatastore::Today);
        QSignalSpy changed(&env.store, &ListingDatastore::valuesChanged);
        env.closeBoundary(TenAm + Minute);
        const HeldBars bars = env.bars(A);
        QCOMPARE(bars.barCount(), 15);
        QCOMPARE(bars.time.last(), TenAm);
        QCOMPARE(bars.close.last(), 40.0f);
        QCOMPARE(env.value(A, 170).toFloat(), mean(bars.close, 15));
        QCOMPARE(countSignals(changed, A, 170), 1);

        // A 16th bar keeps the newest 15.
        env.store.setValues({{F::eLast, 100.0f}, {F::eVolume1Min, 1}}, A, ListingDatastore::Today);
        env.closeBoundary(TenAm + 2 * Minute);
        const HeldBars later = env.bars(A);
        QCOMPARE(later.barCount(), 15);
        QCOMPARE(later.time.first(), TenAm - 13 * Minute);
        QCOMPARE(env.value(A, 170).toFloat(), mean(later.close, 15));
    }

    void closesComputeOnlyCoveredListings()
    {
        Env env;
        env.fill(A, minuteBars(3, TenAm - Minute));
        env.fill(B, minuteBars(3, TenAm - Minute));
        Subscription forA(env.store.addTIFieldForListingSet(sma(2), {A}));
        Subscription forB(env.store.addTIFieldForListingSet(sma(3), {B}));
        for (const ListingId &listing : {A, B})
            env.store.setValues({{F::eLast, 7.0f}, {F::eVolume1Min, 5}}, listing, ListingDatastore::Today);
        env.closeBoundary(TenAm + Minute);
        QCOMPARE(env.value(A, 170).toFloat(), (3.0f + 7.0f) / 2.0f);
        QVERIFY(!env.value(B, 170).isValid());
        QCOMPARE(env.value(B, 171).toFloat(), (2.0f + 3.0f + 7.0f) / 3.0f);
        QVERIFY(!env.value(A, 171).isValid());
    }

    void closesRunWhileFieldsComeAndGo()
    {
        Env env;
        constexpr int listings = 40;
        for (int i = 4; i <= listings; ++i)
            env.store.setValues({{F::eSymbol, QStringLiteral("L%1").arg(i)}, {F::eLast, 10.0f}}, ListingId(i),
                                ListingDatastore::Today);
        s_now = QDateTime::fromMSecsSinceEpoch(TenAm, Qt::UTC).toLocalTime();
        env.store.start();
        // Two hours of trades, closing a boundary a minute on the
        // processor's thread, while fields come and go and history arrives
        // here.
        constexpr int minutes = 120;
        for (int minute = 0; minute < minutes; ++minute) {
            for (int i = 1; i <= listings; i += 3)
                env.store.setLiveValues(trade(10.0f + float((minute * i) % 7), 10, TenAm + minute * Minute + 1000 + i),
                                        ListingId(i), 1);
        }
        std::vector<Subscription> subscriptions;
        int answered = 0;
        for (int round = 0; round < 150; ++round) {
            const QSet<ListingId> some{ListingId(1 + round % listings), ListingId(1 + (round * 7) % listings)};
            subscriptions.emplace_back(env.store.addTIFieldForListingSet(sma(2 + round % 4), some));
            if (round % 5 == 0)
                subscriptions.emplace_back(env.store.addTIFieldForAllListings(sma(3)));
            if (subscriptions.size() > 6)
                subscriptions.erase(subscriptions.begin());
            // Answering one listing sends the compound's next request.
            for (; answered < env.dispatcher.sent.size(); ++answered) {
                if (env.dispatcher.sent.at(answered))
                    env.dispatcher.answer(answered, history(minuteBars(3, TenAm - 3 * Minute)));
            }
            QCoreApplication::processEvents();
        }
        QVERIFY(drainProcessor(env.store));
        QCoreApplication::processEvents();
        QCOMPARE(StoreAccess::intervalEnd(env.store), TenAm + minutes * Minute);

        // Every value held is the one its listing's newest bars give.
        Subscription all(env.store.addTIFieldForAllListings(sma(3)));
        for (int i = 1; i <= listings; ++i) {
            const HeldBars bars = env.bars(ListingId(i));
            const QVariant value = env.value(ListingId(i), all->fieldId());
            if (bars.barCount() < 3) {
                QVERIFY(!value.isValid());
                continue;
            }
            QCOMPARE(value.toFloat(), mean(bars.close, 3));
        }
    }

    void everyKindThroughTheStoreEqualsTheDirectCall_data() { addDirectCallRows(); }
    void everyKindThroughTheStoreEqualsTheDirectCall()
    {
        QFETCH(FieldPtr, field);
        QFETCH(Direct, direct);
        Env env;
        // Held already, a few more than it settles over.
        const int settled = field->settledDataPointCount();
        const HeldBars bars = fixture(settled + 5);
        env.fill(A, bars, field->interval);
        QSignalSpy changed(&env.store, &ListingDatastore::valuesChanged);
        Subscription subscription(env.store.addTIFieldForListingSet(copyOf(*field), {A}));
        QVERIFY(subscription);
        QVERIFY(env.dispatcher.sent.isEmpty());
        QCOMPARE(env.bars(A, field->interval).required, settled);
        const float expected = float(direct(newest(bars, settled)));
        QCOMPARE(env.value(A, subscription->fieldId()).toFloat(), expected);
        QCOMPARE(countSignals(changed, A, subscription->fieldId()), 1);
        bool found = false;
        QCOMPARE(signalValue(changed.last(), A, subscription->fieldId(), &found), expected);
    }
};

QTEST_GUILESS_MAIN(TestListingIndicatorFields)
#include "tst_listingindicatorfields.moc"
