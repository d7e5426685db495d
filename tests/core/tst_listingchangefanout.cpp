// The fan-out hands each of the store's change signals to its receivers as
// connections of their own would: same listings, order and lists, with
// receivers added, removed and destroyed while a listing is handed round.
#include <QtTest>

#include <listingchangefanout.h>
#include <listingdatastore.h>
#include <simplelistingfieldenum.h>

#include <QRandomGenerator>

#include <memory>

using F = SimpleListingFieldEnum;

namespace {

struct Change
{
    ListingId listing;
    QList<int> fields;
    QList<QVariant> values;
    bool operator==(const Change &other) const
    {
        return listing == other.listing && fields == other.fields && values == other.values;
    }
};

// Keeps what one receiver heard.
class Log : public QObject
{
public:
    QVector<Change> heard;
    void record(const ListingId &listing, const QList<int> &fields, const QList<QVariant> &values)
    {
        heard.append({listing, fields, values});
    }
};

// A store that tells how many connections its change signal has.
class CountingStore : public ListingDatastore
{
public:
    int changeConnections() const { return receivers(SIGNAL(valuesChanged(ListingId, QList<int>, QList<QVariant>))); }
};

} // namespace

class tst_ListingChangeFanOut : public QObject
{
    Q_OBJECT

private slots:
    void receiversHearWhatAConnectionHears_data();
    void receiversHearWhatAConnectionHears();
    void oneConnectionPerStore();
    void receiversComeAndGoAsConnectionsDo();
};

void tst_ListingChangeFanOut::receiversHearWhatAConnectionHears_data()
{
    QTest::addColumn<int>("receivers");
    QTest::addColumn<int>("changes");
    QTest::newRow("one receiver, one change") << 1 << 1;
    QTest::newRow("three receivers, a batch") << 3 << 500;
    QTest::newRow("nine receivers, a batch") << 9 << 2000;
}

void tst_ListingChangeFanOut::receiversHearWhatAConnectionHears()
{
    QFETCH(int, receivers);
    QFETCH(int, changes);
    ListingDatastore store;
    // The way every receiver used to be reached.
    Log direct;
    connect(&store, &ListingDatastore::valuesChanged, &direct, &Log::record);
    std::vector<std::unique_ptr<Log>> logs;
    // Which receiver was called, in the order of the calls.
    QVector<int> calls;
    for (int i = 0; i < receivers; ++i) {
        logs.push_back(std::make_unique<Log>());
        Log *log = logs.back().get();
        ListingChangeFanOut::of(&store)->add(
            log, [log, i, &calls](const ListingId &listing, const QList<int> &fields, const QList<QVariant> &values) {
                calls.append(i);
                log->record(listing, fields, values);
            });
    }

    QRandomGenerator random(67);
    const int fieldPool[] = {F::eLast, F::eVolume, F::eNetChange, F::ePercChange, F::eHigh, F::eTime};
    for (int i = 0; i < changes; ++i) {
        QList<int> fields;
        QList<QVariant> values;
        const int count = random.bounded(1, 5);
        for (int f = 0; f < count; ++f) {
            fields.append(fieldPool[random.bounded(6)]);
            values.append(float(random.bounded(10000)) / 100.0f);
        }
        emit store.valuesChanged(ListingId(random.bounded(1, 300)), fields, values);
    }

    QCOMPARE(direct.heard.size(), changes);
    for (const auto &log : logs)
        QVERIFY(log->heard == direct.heard);
    // Each listing goes round the receivers in the order they were added.
    QCOMPARE(calls.size(), changes * receivers);
    for (int call = 0; call < calls.size(); ++call)
        QCOMPARE(calls.at(call), call % receivers);
}

void tst_ListingChangeFanOut::oneConnectionPerStore()
{
    CountingStore store;
    const int before = store.changeConnections();
    Log a, b, c;
    ListingChangeFanOut *fanOut = ListingChangeFanOut::of(&store);
    fanOut->add(&a, &Log::record);
    QCOMPARE(ListingChangeFanOut::of(&store), fanOut);
    ListingChangeFanOut::of(&store)->add(&b, &Log::record);
    ListingChangeFanOut::of(&store)->add(&c, &Log::record);
    QCOMPARE(store.changeConnections(), before + 1);
    QCOMPARE(fanOut->receiverCount(), 3);

    // Another store has its own.
    ListingDatastore other;
    QVERIFY(ListingChangeFanOut::of(&other) != fanOut);
    emit other.valuesChanged(ListingId(1), {F::eLast}, {1.0f});
    QVERIFY(a.heard.isEmpty());
}

void tst_ListingChangeFanOut::receiversComeAndGoAsConnectionsDo()
{
    ListingDatastore store;
    ListingChangeFanOut *fanOut = ListingChangeFanOut::of(&store);
    Log first;
    auto doomed = std::make_unique<QObject>();
    int doomedCalls = 0;
    auto removed = std::make_unique<Log>();
    Log late;
    // The first receiver, on the first listing: destroys one receiver's
    // context, removes another and adds a third, as a receiver that fires an
    // alert may.
    fanOut->add(&first, [&](const ListingId &listing, const QList<int> &fields, const QList<QVariant> &values) {
        first.record(listing, fields, values);
        if (listing == ListingId(1)) {
            doomed.reset();
            fanOut->remove(removed.get());
            fanOut->add(&late, &Log::record);
        }
    });
    fanOut->add(doomed.get(), [&](const ListingId &, const QList<int> &, const QList<QVariant> &) { ++doomedCalls; });
    fanOut->add(removed.get(), &Log::record);

    emit store.valuesChanged(ListingId(1), {F::eLast}, {1.0f});
    emit store.valuesChanged(ListingId(2), {F::eLast}, {2.0f});

    QCOMPARE(first.heard.size(), 2);
    // Neither the destroyed nor the removed receiver heard the listing that
    // was being handed round, nor any after.
    QCOMPARE(doomedCalls, 0);
    QVERIFY(removed->heard.isEmpty());
    // One added during a call hears from the next listing on.
    QCOMPARE(late.heard.size(), 1);
    QCOMPARE(late.heard.at(0).listing, ListingId(2));
    QCOMPARE(fanOut->receiverCount(), 2);

    // A receiver's context destroyed outside a call leaves at once.
    {
        Log shortLived;
        fanOut->add(&shortLived, &Log::record);
        QCOMPARE(fanOut->receiverCount(), 3);
    }
    QCOMPARE(fanOut->receiverCount(), 2);
    emit store.valuesChanged(ListingId(3), {F::eLast}, {3.0f});
    QCOMPARE(late.heard.size(), 2);
}

QTEST_GUILESS_MAIN(tst_ListingChangeFanOut)
#include "tst_listingchangefanout.moc"
