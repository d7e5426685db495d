// The screener's result table and its worker: a run over a small store,
// the worker's actions for each kind of change, applying them on the GUI
// thread, the time test, pausing and held removals, the previous day, the
// user's defaults, and the worker thread under live batches (also while the
// GUI thread is busy and rows change under it).
#include "../common/localzone.h"
#include "../common/marketclock.h"

#include <filterbuildermodel.h>
#include <filtercompiler.h>
#include <filterlist.h>
#include <filterresultaction.h>
#include <filterresultwidgethelper.h>
#include <filterresultwidgetmodel.h>
#include <resultmirror.h>
#include <secondaryfilterdata.h>
#include <listingdata.h>
#include <listingdatastore.h>
#include <livedatahelper.h>
#include <profile.h>
#include <requestdispatcher.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>
#include <timezone.h>
#include <todayrecordcache.h>
#include <utilities.h>

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

using F = SimpleListingFieldEnum;
using SortValue = LiveDataModel::SortValue;

namespace {

// A Wednesday, with the market open.
const QDate kWednesday(2026, 12, 16);

// The store's owner: answers whether the market is closed on a date.
class Owner : public QObject, public RequestDispatcher
{
public:
    void sendRequest(MarketDataRequest *) override {}
    ListingDatastore *listingDatastore() const override { return nullptr; }
    bool isMarketClosed(const QDate &date) const override { return closed || date.dayOfWeek() > 5; }
    bool closed = false;
};

// Listings 1..n: symbols "S01".., Last, % Chg and Volume as given, a market,
// sector and stock type every filter of these tests allows, and today's
// time.
struct Market
{
    Owner owner;
    ListingDatastore *store = new ListingDatastore(&owner);

    void add(int id, float last, float percent = 0, qint64 time = 0, float volume = 1000)
    {
        FieldValueMap values;
        values.insert(F::eSymbol, symbol(id));
        values.insert(F::eLast, last);
        values.insert(F::ePercChange, percent);
        values.insert(F::eVolume, volume);
        values.insert(F::eTime, time ? time : TimeZone::currentLocalDateTime().toMSecsSinceEpoch() - id * 1000);
        values.insert(F::eMarketId, int(F::NASDAQ));
        values.insert(F::eSector, QStringLiteral("Technology"));
        values.insert(F::eStockType, 0);
        store->setValues(values, ListingId(id), ListingDatastore::Today);
        store->setValues(values, ListingId(id), ListingDatastore::PreviousDay);
    }
    // A live change: the store's value and the helper's batch.
    void change(int id, int field, const QVariant &value)
    {
        FieldValueMap values;
        values.insert(F::Type(field), value);
        store->setValues(values, ListingId(id), ListingDatastore::Today);
        LiveDataModel::dataHelper()->datastoreValuesChanged(ListingId(id), {field}, {value});
    }
    static QString symbol(int id) { return QStringLiteral("S%1").arg(id, 2, 10, QLatin1Char('0')); }
};

QString filterXml(const QString &conditions)
{
    FilterList list = getFilterListFromString_v0(conditions);
    list.markets = {F::NASDAQ};
    list.sectors = {0};
    list.stocks = {0};
    return getXMLFromFilterList(list);
}

QList<int> rowIds(LiveDataModel &model)
{
    QList<int> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.getItems(row)->getListingId().toInt();
    return ids;
}

// The run a tab makes: every listing of the store offered under the lock.
void run(FilterResultWidgetModel &model, Market &market)
{
    model.tryLock(-1);
    for (auto it = market.store->begin(ListingDatastore::Today); it != market.store->end(ListingDatastore::Today);
         ++it)
        model.addListing(Market::symbol(it.key().toInt()).toLower() + QLatin1Char(' '));
    model.unlock();
}

SortValue numberValue(float x)
{
    SortValue value;
    value.number = x;
    return value;
}

// The number a row's cell of a field holds: what the view shows, without
// its formatting.
float cellOf(LiveDataModel &model, int row, int field)
{
    return model.getItems(row)->number(LiveDataItem::FIELD_ROLE_BASE + field, ListingDatastore::Today);
}

// Whether the rows are in the order of the sort column's current values.
bool sortedByStore(FilterResultWidgetModel &model, QString *why)
{
    const int role = model.sortingColumnKey().toInt();
    const auto kind = LiveDataModel::columnKind(role);
    const bool descending = model.sortingOrder() != LiveDataModel::Ascending;
    for (int row = 1; row < model.rowCount(); ++row) {
        LiveDataItem a(model.getDatastore(), model.getItems(row - 1)->getListingId());
        LiveDataItem b(model.getDatastore(), model.getItems(row)->getListingId());
        const SortValue x = FilterResultWidgetModel::sortValueFor(&a, role, kind, ListingDatastore::Today);
        const SortValue y = FilterResultWidgetModel::sortValueFor(&b, role, kind, ListingDatastore::Today);
        if (LiveDataModel::sortsBefore(y, x, kind, descending)) {
            *why = QStringLiteral("row %1 (%2) before row %3 (%4)")
                       .arg(row - 1)
                       .arg(x.number)
                       .arg(row)
                       .arg(y.number);
            return false;
        }
    }
    return true;
}

// A result table kept the plain way, by the actions a worker sends: the
// listings in row order, and those whose removal is held. Each action is
// checked before it is applied: the row an update or a removal names holds
// its listing, an insert and a move land inside the table.
struct PlainTable
{
    QList<ListingId> rows;
    QSet<ListingId> held;

    bool apply(const FilterResultAction::Actions &actions, bool holding, QString *why)
    {
        for (int i = 0; i < actions.size(); ++i) {
            const FilterResultAction &action = actions.at(i);
            const ListingId id = action.item->getListingId();
            const auto fail = [&](const QString &what) {
                *why = QStringLiteral("action %1 of %2 (type %3, row %4, new row %5, listing %6): %7")
                           .arg(i)
                           .arg(actions.size())
                           .arg(action.type)
                           .arg(action.row)
                           .arg(action.newRow)
                           .arg(id.toInt())
                           .arg(what);
                return false;
            };
            switch (action.type) {
            case FilterResultAction::Insert:
                if (action.row < 0 || action.row > rows.size())
                    return fail(QStringLiteral("outside the table"));
                if (rows.contains(id))
                    return fail(QStringLiteral("already a row"));
                rows.insert(action.row, id);
                break;
            case FilterResultAction::Remove:
                if (rows.value(action.row) != id)
                    return fail(QStringLiteral("the row holds %1").arg(rows.value(action.row).toInt()));
                if (!holding) {
                    rows.removeAt(action.row);
                    break;
                }
                // A held row stays, where its new values place it (where it
                // stood, when the action names no row).
                if (action.newRow >= rows.size())
                    return fail(QStringLiteral("a held row moves outside the table"));
                held.insert(id);
                if (action.newRow >= 0)
                    rows.move(action.row, action.newRow);
                break;
            case FilterResultAction::Update:
                if (rows.value(action.row) != id)
                    return fail(QStringLiteral("the row holds %1").arg(rows.value(action.row).toInt()));
                if (action.newRow < 0 || action.newRow >= rows.size())
                    return fail(QStringLiteral("moves outside the table"));
                rows.move(action.row, action.newRow);
                break;
            default:
                return fail(QStringLiteral("unknown type"));
            }
        }
        return true;
    }
};

QList<int> plainIds(const PlainTable &table)
{
    QList<int> ids;
    for (const ListingId &id : table.rows)
        ids << id.toInt();
    return ids;
}

// The worker's batch computed the plain way, from the same table and store:
// the rows and their sort values in a vector that every insert, removal and
// move shifts, searched with the worker's vector search; a listing whose
// removal is held keeps its entry, placed by its new value as a listing that
// passes is. `order` receives the listings in the order the vector leaves
// them, which is the table's once the actions are applied.
FilterResultAction::Actions vectorMirrorActions(FilterResultWidgetModel &model, FilterResultWidgetHelper &helper,
                                                const LiveDataHelper::ChangedValues &batch, QList<int> *order)
{
    const ListingDatastore::Day day = model.snapshotDay();
    const int role = model.snapshotRole();
    helper.setSorting(role, model.snapshotOrder());
    const auto kind = LiveDataModel::columnKind(role);
    const int sortField = role - LiveDataItem::FIELD_ROLE_BASE;
    const bool held = model.addOrRemoveItemForbidden();
    ListingDatastore *store = model.getDatastore();
    FilterResultWidgetHelper::Mirror mirror;
    QHash<ListingId, QSharedPointer<LiveDataItem>> map;
    for (const QSharedPointer<LiveDataItem> &row : qAsConst(*model.getItemList())) {
        mirror.append({row->getListingId(), model.sortSnapshot().value(row->getListingId())});
        map.insert(row->getListingId(), row);
    }
    const auto passes = [&](const QSharedPointer<LiveDataItem> &item) {
        return model.filterCondition()->filter(item, store, day) && model.filterSecondaryFilter(item, day);
    };
    FilterResultAction::Actions actions;
    for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
        const ListingId id = it.key();
        auto fresh = QSharedPointer<LiveDataItem>::create(store, id);
        FilterResultAction action;
        action.changedValues = it.value();
        if (map.contains(id)) {
            const int idx = helper.indexOf(mirror, {id, model.sortSnapshot().value(id)});
            if (idx < 0)
                continue;
            action.row = idx;
            action.item = map.value(id);
            const bool passing = passes(fresh);
            if (!passing && !held) {
                map.remove(id);
                mirror.remove(idx);
                action.type = FilterResultAction::Remove;
                actions.append(action);
                continue;
            }
            action.type = passing ? FilterResultAction::Update : FilterResultAction::Remove;
            action.changedFields = it.value().keys();
            action.newRow = idx;
            if (it.value().contains(sortField)) {
                const SortValue value = FilterResultWidgetModel::sortValueFor(fresh.data(), role, kind, day);
                const int last = mirror.size() - 1;
                const SortValue before = idx > 0 ? mirror.at(idx - 1).second : value;
                const SortValue after = idx < last ? mirror.at(idx + 1).second : value;
                int at = idx;
                if (!helper.checkOrder(before, value, after)) {
                    int p = helper.findPosition(0, last, mirror, value);
                    if (p != idx) {
                        const auto entry = mirror.takeAt(idx);
                        if (idx < p)
                            --p;
                        mirror.insert(p, entry);
                        at = p;
                    }
                }
                mirror[at].second = value;
                action.newRow = at;
            }
            action.sortValue = mirror.at(action.newRow).second;
            actions.append(action);
            continue;
        }
        if (!model.passesTimeTest(id, day) || !passes(fresh))
            continue;
        const SortValue value = FilterResultWidgetModel::sortValueFor(fresh.data(), role, kind, day);
        const int p = helper.findPosition(0, mirror.size() - 1, mirror, value);
        mirror.insert(p, {id, value});
        map.insert(id, fresh);
        action.row = p;
        action.item = fresh;
        action.changedFields = it.value().keys();
        action.sortValue = value;
        action.type = FilterResultAction::Insert;
        actions.append(action);
    }
    order->clear();
    for (const auto &entry : qAsConst(mirror))
        order->append(entry.first.toInt());
    return actions;
}

bool sameSortValue(const SortValue &a, const SortValue &b)
{
    const bool sameNumber = a.number == b.number || (std::isnan(a.number) && std::isnan(b.number));
    return sameNumber && a.time == b.time && QStringView(a.text).mid(a.textOffset) == QStringView(b.text).mid(b.textOffset);
}

// Whether two vectors make the same actions: kinds, rows, listings, the
// table's own row objects for updates and removals, fields, values and the
// sort values the rows are placed by.
bool sameActions(const FilterResultAction::Actions &got, const FilterResultAction::Actions &want, QString *why)
{
    if (got.size() != want.size()) {
        *why = QStringLiteral("%1 actions, %2 expected").arg(got.size()).arg(want.size());
        return false;
    }
    for (int i = 0; i < got.size(); ++i) {
        const FilterResultAction &a = got.at(i);
        const FilterResultAction &b = want.at(i);
        const bool same = a.type == b.type && a.row == b.row && a.newRow == b.newRow
            && a.item->getListingId() == b.item->getListingId()
            && (a.type == FilterResultAction::Insert || a.item == b.item) && a.changedFields == b.changedFields
            && a.changedValues == b.changedValues && sameSortValue(a.sortValue, b.sortValue);
        if (!same) {
            *why = QStringLiteral("action %1 of %2: type %3 row %4 new row %5 listing %6; expected type %7 row %8 "
                                  "new row %9 listing %10")
                       .arg(i)
                       .arg(got.size())
                       .arg(a.type)
                       .arg(a.row)
                       .arg(a.newRow)
                       .arg(a.item->getListingId().toInt())
                       .arg(b.type)
                       .arg(b.row)
                       .arg(b.newRow)
                       .arg(b.item->getListingId().toInt());
            return false;
        }
    }
    return true;
}


// Follows a table's worker on its thread: the vectors it sent and those
// that reached the table, and waits until it has nothing under way (every
// vector applied, or held by the table's test seam, and nothing left to
// compute).
struct WorkerWatch
{
    FilterResultWidgetHelper *worker;
    std::atomic<int> sent{0};
    int delivered = 0;

    explicit WorkerWatch(FilterResultWidgetModel &model)
        : worker(model.workerForTest())
    {
        QObject::connect(
            worker, &FilterResultWidgetHelper::commitDataChanges, worker, [this] { ++sent; }, Qt::DirectConnection);
        // Queued after the table's own connection: it runs once the table
        // has taken the vector.
        QObject::connect(
            worker, &FilterResultWidgetHelper::commitDataChanges, &model, [this] { ++delivered; },
            Qt::QueuedConnection);
    }

    void throughWorker() const
    {
        QMetaObject::invokeMethod(
            worker, [] {}, Qt::BlockingQueuedConnection);
    }

    bool settle()
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            throughWorker();
            QCoreApplication::sendPostedEvents();
            if (sent.load() != delivered)
                continue;
            // What the last vector's application handed back is computed.
            throughWorker();
            if (sent.load() == delivered) {
                QCoreApplication::sendPostedEvents();
                return true;
            }
        }
        return false;
    }
};

// Runs `setFilter` while the table's worker judges the batch of the changes
// made so far, as when a trader applies a secondary filter while prices
// move: the worker is kept inside the batch, holding the table's lock, by
// the write lock of a listing of the batch, and the GUI thread's posted
// events run meanwhile, as its event loop would run them. False when the
// worker did not take the batch up (a vector of its is held).
bool whileTheWorkerJudges(FilterResultWidgetModel &model, const ListingId &held, const std::function<void()> &setFilter)
{
    const ListingData *record = model.getDatastore()->todayRecordForReading(held);
    if (!record)
        return false;
    StoreWriteLocker locker(record->getLock());
    LiveDataModel::dataHelper()->timeout();
    QElapsedTimer waited;
    waited.start();
    while (model.tryLock(0)) {
        model.unlock();
        if (waited.elapsed() > 10000)
            return false;
        QThread::msleep(1);
    }
    setFilter();
    QCoreApplication::sendPostedEvents();
    return true;
}

// The screener's filters as the reference reads them: a main filter and a
// secondary filter over Last, Volume and % Chg, each one bound, or none.
struct Bound
{
    int field = -1; // none
    bool above = true;
    float value = 0;

    bool passes(float last, float volume, float percent) const
    {
        if (field < 0)
            return true;
        const float x = field == F::eLast ? last : field == F::eVolume ? volume : percent;
        return above ? x > value : x <= value;
    }
    QString text() const
    {
        if (field < 0)
            return QString();
        return QStringLiteral("(%1 %2 %3)")
            .arg(F::getFieldName(field, 0), above ? QStringLiteral(">") : QStringLiteral("<="))
            .arg(double(value));
    }
};
} // namespace

class TestFilterResult : public QObject
{
    Q_OBJECT
    FilterCompiler m_compiler;

private slots:
    void initTestCase()
    {
        tzset();
        MarketClock::standAt(kWednesday, QTime(10, 30));
        SimpleListingFieldEnum::fillFields();
        SimpleListingFieldEnum::fillMarkets();
        FilterCondition::setCompiler(&m_compiler);
        // Batches are driven by the tests, not by the timer.
        LiveDataModel::dataHelper()->initialize(nullptr);
        const_cast<QTimer *>(LiveDataModel::dataHelper()->refreshTimer())->stop();
    }

    void cleanupTestCase() { FilterCondition::setCompiler(nullptr); }

    void newTable()
    {
        Market market;
        FilterResultWidgetModel model(market.store);
        QCOMPARE(QStringList(model.getShownFields().toList()),
                 QStringList({"Time", "Symbol", "Net Change", "Bid", "Ask", "Last", "% Chg", "Volume", "Trades"}));
        QCOMPARE(model.getFilterResultName(), QStringLiteral("Custom Scan"));
        QCOMPARE(model.getFullFilterString(), QString());
        QCOMPARE(model.sortingColumnKey(), QStringLiteral("419"));
        QCOMPARE(model.title(), QStringLiteral("FilterResultWidgetModel"));
        QVERIFY(!model.filterCondition());
        // A listing id reaches QML as its decimal text.
        QCOMPARE(QVariant::fromValue(ListingId(4711)).toString(), QStringLiteral("4711"));
    }

    // A full run places every accepted listing at its sorted row, for text,
    // number, percentage and time columns in both directions.
    void fullRunSorted_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("order");
        for (int order : {0, 1}) {
            const QString suffix = order ? QStringLiteral(" descending") : QStringLiteral(" ascending");
            QTest::newRow(qPrintable("symbol" + suffix)) << QStringLiteral("419") << order;
            QTest::newRow(qPrintable("last" + suffix)) << QStringLiteral("258") << order;
            QTest::newRow(qPrintable("% chg" + suffix)) << QStringLiteral("260") << order;
            QTest::newRow(qPrintable("time" + suffix)) << QStringLiteral("408") << order;
        }
    }

    void fullRunSorted()
    {
        QFETCH(QString, key);
        QFETCH(int, order);
        Market market;
        QRandomGenerator random(42);
        QList<int> expected;
        for (int id = 1; id <= 60; ++id) {
            const float last = float(random.bounded(1, 2000)) / 7.0f;
            market.add(id, last, float(random.bounded(-900, 900)) / 10.0f);
            if (last > 20)
                expected << id;
        }
        FilterResultWidgetModel model(market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSortingColumnKey(key);
        model.setSortingOrder(LiveDataModel::SortingOrder(order));
        QSignalSpy accepted(&model, &FilterResultWidgetModel::listingAccepted);
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 20)")), nullptr));
        QVERIFY(model.getFullFilterString().contains(QStringLiteral("Last > 20")));
        run(model, market);
        QCOMPARE(model.rowCount(), expected.size());
        QCOMPARE(accepted.count(), expected.size());
        QList<int> ids = rowIds(model);
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, expected);
        QString why;
        QVERIFY2(sortedByStore(model, &why), qPrintable(why));
        model.removeFilter();
    }

    void refusedFilter()
    {
        Market market;
        market.add(1, 50);
        FilterResultWidgetModel model(market.store);
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 20)")), nullptr));
        const QString shown = model.getFullFilterString();
        // XML that compiles to nothing leaves no filter, and the text.
        QVERIFY(!model.setFilterCondition(QStringLiteral("<filter/>"), nullptr));
        QVERIFY(!model.filterCondition());
        QCOMPARE(model.getFullFilterString(), shown);
        QVERIFY(!model.setFilterCondition(QString(), nullptr));
        QVERIFY(!model.filterCondition());
        model.removeFilter();
    }

    void addListingRules()
    {
        Market market;
        market.add(1, 50);
        market.add(2, 60);
        FilterResultWidgetModel model(market.store);
        QSignalSpy accepted(&model, &FilterResultWidgetModel::listingAccepted);
        // Without a filter only the secondary filter is asked.
        model.addListing(QStringLiteral("  s01 "));
        QCOMPARE(rowIds(model), QList<int>{1});
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(accepted.first().first().value<ListingId>(), ListingId(1));
        model.addListing(QStringLiteral("S01"));
        model.addListing(QStringLiteral("-"));
        model.addListing(QStringLiteral("NOPE"));
        QCOMPARE(rowIds(model), QList<int>{1});
        QCOMPARE(accepted.count(), 1);
    }

    // The time test: a listing last updated on another date or between New
    // York midnight and the pre-market start enters only on a closed day.
    void timeTest_data()
    {
        QTest::addColumn<QTime>("updated");
        QTest::addColumn<int>("daysBack");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("enters");
        QTest::newRow("this morning") << QTime(9, 45) << 0 << false << true;
        QTest::newRow("yesterday") << QTime(15, 0) << 1 << false << false;
        QTest::newRow("yesterday, market closed") << QTime(15, 0) << 1 << true << true;
        QTest::newRow("midnight exactly") << QTime(0, 0) << 0 << false << true;
        QTest::newRow("a minute later") << QTime(0, 1) << 0 << false << false;
        QTest::newRow("before the pre-market") << QTime(3, 59) << 0 << false << false;
        QTest::newRow("pre-market start") << QTime(4, 0) << 0 << false << true;
        QTest::newRow("a minute later, closed") << QTime(0, 1) << 0 << true << true;
    }

    void timeTest()
    {
        QFETCH(QTime, updated);
        QFETCH(int, daysBack);
        QFETCH(bool, closed);
        QFETCH(bool, enters);
        Market market;
        market.owner.closed = closed;
        const QDateTime when(TimeZone::currentLocalDateTime().date().addDays(-daysBack), updated);
        market.add(1, 50, 0, when.toMSecsSinceEpoch());
        FilterResultWidgetModel model(market.store);
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 20)")), nullptr));
        model.addListing(QStringLiteral("S01"));
        QCOMPARE(model.rowCount(), enters ? 1 : 0);

        // The worker's candidates take the same test.
        FilterResultWidgetModel other(market.store);
        QVERIFY(other.setFilterCondition(filterXml(QStringLiteral("(Last > 20)")), nullptr));
        FilterResultWidgetHelper helper(&other);
        QSignalSpy vectors(&helper, &FilterResultWidgetHelper::commitDataChanges);
        helper.calculateDataChanges({{ListingId(1), {{F::eLast, 51.0f}}}});
        QCOMPARE(vectors.count(), enters ? 1 : 0);
        model.removeFilter();
        other.removeFilter();
    }

    // East of New York the local date turns while New York's day runs (in
    // London in its evening, in Tokyo and Sydney in its session): the time
    // test's day there is New York's date, so that a run after local midnight
    // keeps the session's listings and the pre-market still refuses the day
    // before's. In New York the two are one.
    void timeTestDayIsNewYorksEastOfIt_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QTime>("now"); // New York, on kWednesday
        QTest::addColumn<int>("tradeDay");
        QTest::addColumn<QTime>("trade"); // New York
        QTest::addColumn<bool>("enters");
        for (const char *zone : {"Asia/Tokyo", "Australia/Sydney", "Europe/London", "America/New_York"}) {
            const auto row = [zone](const char *name) {
                return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(zone), QLatin1String(name))));
            };
            const QByteArray z(zone);
            *row("session, this morning") << z << QTime(11, 30) << 0 << QTime(9, 45) << true;
            *row("session, the day before") << z << QTime(11, 30) << -1 << QTime(12, 0) << false;
            *row("evening, the session's close") << z << QTime(19, 30) << 0 << QTime(15, 59) << true;
            *row("late evening, the pre-market") << z << QTime(23, 30) << 0 << QTime(5, 0) << true;
            *row("pre-market, the day before's close") << z << QTime(5, 0) << -1 << QTime(15, 59) << false;
            *row("pre-market, the day before's evening") << z << QTime(5, 0) << -1 << QTime(19, 30) << false;
            *row("pre-market, its own first trade") << z << QTime(5, 0) << 0 << QTime(4, 30) << true;
            *row("pre-market, New York midnight") << z << QTime(5, 0) << 0 << QTime(0, 0) << true;
            *row("pre-market, the small hours") << z << QTime(5, 0) << 0 << QTime(2, 30) << false;
        }
    }

    void timeTestDayIsNewYorksEastOfIt()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QTime, now);
        QFETCH(int, tradeDay);
        QFETCH(QTime, trade);
        QFETCH(bool, enters);
        LocalZone local(zone, LocalZone::newYork(kWednesday, now), &MarketClock::shiftedClock);
        Market market;
        market.add(1, 50, 0, LocalZone::newYork(kWednesday.addDays(tradeDay), trade).toMSecsSinceEpoch());
        FilterResultWidgetModel model(market.store);
        QCOMPARE(model.passesTimeTest(ListingId(1), ListingDatastore::Today), enters);
    }

    // What the worker answers, against a table sorted by Last ascending with
    // the rows 10, 20, ..., 100 (listings 1..10).
    void workerActions_data()
    {
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QList<float>>("lasts");
        // type, row, newRow, id per action
        QTest::addColumn<QList<QList<int>>>("expected");
        QTest::newRow("update that stays") << QList<int>{3} << QList<float>{31} << QList<QList<int>>{{0, 2, 2, 3}};
        QTest::newRow("update of another field") << QList<int>{3} << QList<float>{-1}
                                                 << QList<QList<int>>{{0, 2, 2, 3}};
        QTest::newRow("removal") << QList<int>{3} << QList<float>{5} << QList<QList<int>>{{1, 2, -1, 3}};
        QTest::newRow("insert") << QList<int>{11} << QList<float>{55} << QList<QList<int>>{{2, 5, -1, 11}};
        // Row 2 (30) to where 75 goes, found as 7 with the row still in
        // place: 6 once it is taken out.
        QTest::newRow("move 2 to 7") << QList<int>{3} << QList<float>{75} << QList<QList<int>>{{0, 2, 6, 3}};
        QTest::newRow("move up") << QList<int>{9} << QList<float>{15} << QList<QList<int>>{{0, 8, 1, 9}};
        QTest::newRow("first row moves down") << QList<int>{1} << QList<float>{35}
                                              << QList<QList<int>>{{0, 0, 2, 1}};
        QTest::newRow("last row moves up") << QList<int>{10} << QList<float>{25}
                                           << QList<QList<int>>{{0, 9, 2, 10}};
        // The second insert's row counts the first.
        QTest::newRow("two inserts") << QList<int>{11, 12} << QList<float>{55, 56}
                                     << QList<QList<int>>{{2, 5, -1, 11}, {2, 6, -1, 12}};
        QTest::newRow("candidate that fails") << QList<int>{11} << QList<float>{5} << QList<QList<int>>{};
    }

    void workerActions()
    {
        QFETCH(QList<int>, ids);
        QFETCH(QList<float>, lasts);
        QFETCH(QList<QList<int>>, expected);
        Market market;
        for (int id = 1; id <= 12; ++id)
            market.add(id, id <= 10 ? float(id * 10) : 1.0f);
        FilterResultWidgetModel model(market.store);
        model.setSortingColumnKey(QStringLiteral("258"));
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 9)")), nullptr));
        run(model, market);
        QCOMPARE(rowIds(model), QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        // A worker driven here, on this thread.
        FilterResultWidgetHelper helper(&model);
        QSignalSpy vectors(&helper, &FilterResultWidgetHelper::commitDataChanges);

        LiveDataHelper::ChangedValues batch;
        for (int i = 0; i < ids.size(); ++i) {
            const int field = lasts.at(i) < 0 ? F::eVolume : F::eLast;
            const QVariant value = lasts.at(i) < 0 ? QVariant(5000.0f) : QVariant(lasts.at(i));
            FieldValueMap values;
            values.insert(F::Type(field), value);
            market.store->setValues(values, ListingId(ids.at(i)), ListingDatastore::Today);
            batch[ListingId(ids.at(i))].insert(field, value);
        }
        helper.calculateDataChanges(batch);
        if (expected.isEmpty()) {
            QCOMPARE(vectors.count(), 0);
        } else {
            QCOMPARE(vectors.count(), 1);
            const auto actions = vectors.first().at(0).value<FilterResultAction::Actions>();
            QCOMPARE(vectors.first().at(1).value<quint64>(), model.generation());
            QCOMPARE(actions.size(), expected.size());
            // Two listings of one batch come in the batch's hash order: the
            // second insert's row counts the first either way.
            if (actions.size() == 2 && actions.first().item->getListingId() == ListingId(12))
                expected = {{2, 5, -1, 12}, {2, 5, -1, 11}};
            for (int i = 0; i < actions.size(); ++i) {
                const FilterResultAction &action = actions.at(i);
                QCOMPARE(QList<int>({action.type, action.row, action.newRow, action.item->getListingId().toInt()}),
                         expected.at(i));
                if (action.type != FilterResultAction::Remove)
                    QVERIFY(action.changedValues.contains(lasts.at(i) < 0 ? F::eVolume : F::eLast));
            }
            // Applied on this thread, the table ends sorted.
            model.commitDataChanges(actions);
            QString why;
            QVERIFY2(sortedByStore(model, &why), qPrintable(why));
        }
        model.removeFilter();
    }

    // While a vector is in flight, batches are merged, the latest value of
    // a field winning, and computed once the table reports it applied; what
    // the table hands back yields to newer values.
    void oneVectorInFlight()
    {
        Market market;
        for (int id = 1; id <= 5; ++id)
            market.add(id, float(id * 10));
        FilterResultWidgetModel model(market.store);
        model.setSortingColumnKey(QStringLiteral("258"));
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 1)")), nullptr));
        run(model, market);
        FilterResultWidgetHelper helper(&model);
        QSignalSpy vectors(&helper, &FilterResultWidgetHelper::commitDataChanges);
        helper.calculateDataChanges({{ListingId(1), {{F::eVolume, 100.0f}}}});
        QCOMPARE(vectors.count(), 1);
        helper.calculateDataChanges({{ListingId(2), {{F::eVolume, 200.0f}}}});
        helper.calculateDataChanges({{ListingId(2), {{F::eVolume, 300.0f}}}, {ListingId(3), {{F::eVolume, 1.0f}}}});
        QCOMPARE(vectors.count(), 1);
        // The table hands listing 2 back with an older value.
        helper.vectorApplied({{ListingId(2), {{F::eVolume, 150.0f}, {F::eTrades, 7.0f}}}});
        QCOMPARE(vectors.count(), 2);
        const auto actions = vectors.last().at(0).value<FilterResultAction::Actions>();
        QCOMPARE(actions.size(), 2);
        for (const FilterResultAction &action : actions) {
            if (action.item->getListingId() == ListingId(2)) {
                QCOMPARE(action.changedValues.value(F::eVolume).toFloat(), 300.0f);
                QCOMPARE(action.changedValues.value(F::eTrades).toFloat(), 7.0f);
            } else {
                QCOMPARE(action.item->getListingId(), ListingId(3));
            }
        }
        model.removeFilter();
    }

    void searches()
    {
        Market market;
        FilterResultWidgetModel model(market.store);
        FilterResultWidgetHelper helper(&model);
        // Ascending text column with two rows.
        helper.setSorting(419, 0);
        SortValue a, c, b;
        a.text = QStringLiteral("rAAA");
        a.textOffset = 1;
        c.text = QStringLiteral("rCCC");
        c.textOffset = 1;
        b.text = QStringLiteral("rBBB");
        b.textOffset = 1;
        const FilterResultWidgetHelper::Mirror texts{{ListingId(1), a}, {ListingId(2), c}};
        QCOMPARE(helper.findPosition(0, 1, texts, b), 1);
        QCOMPARE(helper.findPosition(0, 1, texts, c), 2);
        QCOMPARE(helper.findPosition(0, -1, {}, b), 0);
        // Descending numbers 9, 5, 1: an equal value goes after.
        helper.setSorting(258, 1);
        const FilterResultWidgetHelper::Mirror numbers{
            {ListingId(1), numberValue(9)}, {ListingId(2), numberValue(5)}, {ListingId(3), numberValue(1)}};
        QCOMPARE(helper.findPosition(0, 2, numbers, numberValue(5)), 2);
        QCOMPARE(helper.indexOf(numbers, {ListingId(3), numberValue(1)}), 2);
        QCOMPARE(helper.indexOf(numbers, {ListingId(3), numberValue(9)}), 2);
        QCOMPARE(helper.indexOf(numbers, {ListingId(4), numberValue(5)}), -1);
        // Between its neighbours, in the table's direction only.
        QVERIFY(helper.checkOrder(numberValue(9), numberValue(7), numberValue(5)));
        QVERIFY(!helper.checkOrder(numberValue(5), numberValue(7), numberValue(9)));
        QVERIFY(helper.checkOrder(numberValue(5), numberValue(5), numberValue(5)));
        // A NaN goes after every number.
        SortValue nan = numberValue(std::numeric_limits<float>::quiet_NaN());
        QCOMPARE(helper.findPosition(0, 2, numbers, nan), 3);
    }

    // The cells an update writes, on the GUI thread: lower "r", else "g",
    // with two to four decimals; times and percentages as they come.
    void updateCells_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("cell");
        QTest::newRow("lower") << int(F::eLast) << QVariant(40.5f) << QVariant(QStringLiteral("r40.50"));
        QTest::newRow("higher") << int(F::eLast) << QVariant(50.12345f) << QVariant(QStringLiteral("g50.1235"));
        QTest::newRow("equal") << int(F::eLast) << QVariant(50.0f) << QVariant(QStringLiteral("g50.00"));
        QTest::newRow("percentage") << int(F::ePercChange) << QVariant(-3.5f) << QVariant(-3.5f);
        QTest::newRow("time") << int(F::eTime) << QVariant(qint64(1765900000000)) << QVariant(qint64(1765900000000));
    }

    void updateCells()
    {
        QFETCH(int, field);
        QFETCH(QVariant, value);
        QFETCH(QVariant, cell);
        Market market;
        market.add(1, 50, 1.5f);
        LiveDataItem item(market.store, ListingId(1));
        item.getValue(field + 256, ListingDatastore::Today);
        FilterResultWidgetHelper::updateItem(item, {{field, value}}, ListingDatastore::Today);
        QCOMPARE(item.getValue(field + 256, ListingDatastore::Today), cell);
    }

    // Applying vectors: bounds, identity, moves, and the view's notices.
    void applyingActions()
    {
        Market market;
        for (int id = 1; id <= 6; ++id)
            market.add(id, float(id * 10));
        FilterResultWidgetModel model(market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSortingColumnKey(QStringLiteral("258"));
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 1)")), nullptr));
        for (int id = 1; id <= 4; ++id)
            model.addListing(Market::symbol(id));
        QCOMPARE(rowIds(model), QList<int>({1, 2, 3, 4}));

        const auto insert = [&](int id, int row) {
            FilterResultAction action;
            action.type = FilterResultAction::Insert;
            action.row = row;
            action.item = QSharedPointer<LiveDataItem>::create(market.store, ListingId(id));
            action.sortValue = numberValue(float(id * 10));
            return action;
        };
        // An insert at the row count appends; one beyond it is skipped.
        model.commitDataChanges({insert(6, 5)});
        QCOMPARE(rowIds(model), QList<int>({1, 2, 3, 4}));
        QSignalSpy accepted(&model, &FilterResultWidgetModel::listingAccepted);
        model.commitDataChanges({insert(5, 4)});
        QCOMPARE(rowIds(model), QList<int>({1, 2, 3, 4, 5}));
        QCOMPARE(accepted.count(), 1);

        // An update whose row object moved by two rows is found and moved
        // from its real row.
        FilterResultAction update;
        update.type = FilterResultAction::Update;
        update.row = 3;
        update.newRow = 0;
        update.item = model.getItems(1); // listing 2
        update.changedValues = {{F::eLast, 5.0f}};
        update.sortValue = numberValue(5);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        model.commitDataChanges({update});
        QCOMPARE(rowIds(model), QList<int>({2, 1, 3, 4, 5}));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(model.getItems(0)->getValue(QStringLiteral("258"), ListingDatastore::Today).toString(),
                 QStringLiteral("r5.00"));

        // A removal of an object the table does not hold changes nothing.
        FilterResultAction removal;
        removal.type = FilterResultAction::Remove;
        removal.row = 1;
        removal.item = QSharedPointer<LiveDataItem>::create(market.store, ListingId(1));
        model.commitDataChanges({removal});
        QCOMPARE(model.rowCount(), 5);
        QSignalSpy rejected(&model, &FilterResultWidgetModel::listingRejected);
        removal.item = model.getItems(1);
        model.commitDataChanges({removal});
        QCOMPARE(rowIds(model), QList<int>({2, 3, 4, 5}));
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(rejected.first().first().value<ListingId>(), ListingId(1));
        model.removeFilter();
    }

    // Paused: rows still come and go, announced; only repainting waits.
    void paused()
    {
        Market market;
        for (int id = 1; id <= 4; ++id)
            market.add(id, float(id * 10));
        FilterResultWidgetModel model(market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSortingColumnKey(QStringLiteral("258"));
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 1)")), nullptr));
        model.addListing(QStringLiteral("S01"));
        model.addListing(QStringLiteral("S02"));
        QSignalSpy pausedChanged(&model, &FilterResultWidgetModel::filterPausedChanged);
        model.setFilterPaused(true);
        QCOMPARE(pausedChanged.count(), 1);
        QVERIFY(model.filterPaused());

        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy accepted(&model, &FilterResultWidgetModel::listingAccepted);
        FilterResultAction insert;
        insert.type = FilterResultAction::Insert;
        insert.row = 2;
        insert.item = QSharedPointer<LiveDataItem>::create(market.store, ListingId(3));
        FilterResultAction update;
        update.type = FilterResultAction::Update;
        update.row = 0;
        update.newRow = 0;
        update.item = model.getItems(0);
        update.changedValues = {{F::eLast, 11.0f}};
        model.commitDataChanges({insert, update});
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(changed.count(), 0);
        // The end of the pause repaints every row.
        model.setFilterPaused(false);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 2);
        model.removeFilter();
    }

    // Held removals, as the worker sends them: the rows stay and are logged
    // as leaving once, each shows its listing's values where they place it,
    // and every row the worker names counts them; when the hold ends, the
    // held rows the filter now rejects go, adjacent ones too.
    void heldRemovals()
    {
        Market market;
        for (int id = 1; id <= 6; ++id)
            market.add(id, id <= 5 ? float(id * 10) : 0.5f);
        FilterResultWidgetModel model(market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSortingColumnKey(QStringLiteral("258"));
        // Without a filter the switch does nothing.
        model.setAddOrRemoveItemForbidden(true);
        QVERIFY(!model.addOrRemoveItemForbidden());
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 1)")), nullptr));
        run(model, market);
        QCOMPARE(rowIds(model), QList<int>({1, 2, 3, 4, 5}));
        QSignalSpy forbiddenChanged(&model, &FilterResultWidgetModel::addOrRemoveItemForbiddenChanged);
        model.setAddOrRemoveItemForbidden(true);
        QCOMPARE(forbiddenChanged.count(), 1);

        // A worker driven here; each vector is checked against the table
        // before it is applied.
        FilterResultWidgetHelper helper(&model);
        QSignalSpy vectors(&helper, &FilterResultWidgetHelper::commitDataChanges);
        const auto batch = [&](const QList<QPair<int, float>> &lasts) {
            LiveDataHelper::ChangedValues changes;
            for (const auto &last : lasts) {
                FieldValueMap values;
                values.insert(F::eLast, last.second);
                market.store->setValues(values, ListingId(last.first), ListingDatastore::Today);
                changes[ListingId(last.first)].insert(F::eLast, last.second);
            }
            vectors.clear();
            helper.calculateDataChanges(changes);
            if (vectors.count() != 1)
                return FilterResultAction::Actions();
            return vectors.first().at(0).value<FilterResultAction::Actions>();
        };
        const auto lastShown = [&](int row) { return cellOf(model, row, F::eLast); };
        QSignalSpy rejected(&model, &FilterResultWidgetModel::listingRejected);
        // Listings 2, 3 and 5 leave and 6 enters at 35: the held rows stay,
        // placed by their new price, and 6 goes where 35 goes among them.
        FilterResultAction::Actions actions = batch({{2, 0.5f}, {3, 0.5f}, {5, 0.5f}, {6, 35.0f}});
        QCOMPARE(actions.size(), 4);
        PlainTable plain;
        for (int id : rowIds(model))
            plain.rows << ListingId(id);
        QString why;
        QVERIFY2(plain.apply(actions, true, &why), qPrintable(why));
        model.commitDataChanges(actions);
        helper.vectorApplied({});
        QCOMPARE(rowIds(model), plainIds(plain));
        QCOMPARE(QSet<int>({rowIds(model).at(0), rowIds(model).at(1), rowIds(model).at(2)}), QSet<int>({2, 3, 5}));
        QCOMPARE(rowIds(model).mid(3), QList<int>({1, 6, 4}));
        for (int row = 0; row < 3; ++row)
            QCOMPARE(lastShown(row), 0.5f);
        QCOMPARE(rejected.count(), 3);
        // A held row that fails again is not logged again, and moves by its
        // price all the same.
        actions = batch({{2, 0.4f}});
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.first().type, int(FilterResultAction::Remove));
        QCOMPARE(actions.first().newRow, 0);
        model.commitDataChanges(actions);
        helper.vectorApplied({});
        QCOMPARE(rowIds(model).first(), 2);
        QCOMPARE(lastShown(0), 0.4f);
        QCOMPARE(rejected.count(), 3);
        // Listing 5 passes again, and goes where its price puts it.
        const int fifth = rowIds(model).indexOf(5);
        actions = batch({{5, 50.0f}});
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.first().type, int(FilterResultAction::Update));
        QCOMPARE(actions.first().row, fifth);
        QCOMPARE(actions.first().newRow, 5);
        model.commitDataChanges(actions);
        helper.vectorApplied({});
        QCOMPARE(rowIds(model).last(), 5);
        QCOMPARE(lastShown(5), 50.0f);

        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.setAddOrRemoveItemForbidden(false);
        QCOMPARE(rowIds(model), QList<int>({1, 6, 4, 5}));
        QCOMPARE(removed.count(), 2);
        // The held listings that left are no longer the table's.
        model.addListing(QStringLiteral("S02"));
        QCOMPARE(model.rowCount(), 4);
        FieldValueMap back;
        back.insert(F::eLast, 20.0f);
        market.store->setValues(back, ListingId(2), ListingDatastore::Today);
        model.addListing(QStringLiteral("S02"));
        QCOMPARE(rowIds(model), QList<int>({1, 2, 6, 4, 5}));
        model.removeFilter();
    }

    // The user holds removals on a table sorted by price; a row leaves (its
    // price and volume fall), comes back (its volume rises again) while the
    // price stays, and the hold is let go: through all of it the row shows
    // its listing's price and stands where that price puts it. The worker
    // runs on its thread, fed by the shared helper.
    void heldRowThatPassesAgainShowsItsValues()
    {
        Market market;
        for (int id = 1; id <= 4; ++id)
            market.add(id, float(id * 10), 0, 0, 2000);
        FilterResultWidgetModel model(market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSortingColumnKey(QStringLiteral("258"));
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Volume > 1000)")), nullptr));
        run(model, market);
        QCOMPARE(rowIds(model), QList<int>({1, 2, 3, 4}));
        QSignalSpy committed(&model, &LiveDataModel::batchCommitted);
        const auto applied = [&] {
            committed.clear();
            LiveDataModel::dataHelper()->timeout();
            return committed.wait(5000);
        };
        const auto shown = [&](int row, int field) { return cellOf(model, row, field); };
        QSignalSpy rejected(&model, &FilterResultWidgetModel::listingRejected);

        model.setAddOrRemoveItemForbidden(true);
        market.change(4, F::eLast, 5.0f);
        market.change(4, F::eVolume, 500.0f);
        QVERIFY(applied());
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(rowIds(model), QList<int>({4, 1, 2, 3}));
        QCOMPARE(shown(0, F::eLast), 5.0f);
        QCOMPARE(shown(0, F::eVolume), 500.0f);

        market.change(4, F::eVolume, 3000.0f);
        QVERIFY(applied());
        model.setAddOrRemoveItemForbidden(false);
        market.change(1, F::eVolume, 2500.0f);
        QVERIFY(applied());
        QCOMPARE(rowIds(model), QList<int>({4, 1, 2, 3}));
        QCOMPARE(shown(0, F::eLast), 5.0f);
        QCOMPARE(shown(0, F::eVolume), 3000.0f);
        QCOMPARE(rejected.count(), 1);
        model.removeFilter();
    }

    // A secondary filter of "Last > 15"; removals held, a row's price falls
    // to 12 and it is held; when the hold is let go the row goes, as the
    // worker would have taken it, and it stays gone through further batches.
    void releaseAsksTheSecondaryFilter()
    {
        Market market;
        for (int id = 1; id <= 4; ++id)
            market.add(id, float(id * 10), 0, 0, 2000);
        market.store->finishProcessingInitialData();
        FilterResultWidgetModel model(market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSortingColumnKey(QStringLiteral("258"));
        model.setSecondaryFilterCondition(QStringLiteral("(Last > 15)"));
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Volume > 1000)")), nullptr));
        run(model, market);
        QCOMPARE(rowIds(model), QList<int>({2, 3, 4}));
        QSignalSpy committed(&model, &LiveDataModel::batchCommitted);
        const auto applied = [&] {
            committed.clear();
            LiveDataModel::dataHelper()->timeout();
            return committed.wait(5000);
        };

        model.setAddOrRemoveItemForbidden(true);
        market.change(3, F::eLast, 12.0f);
        QVERIFY(applied());
        QCOMPARE(rowIds(model), QList<int>({3, 2, 4}));
        model.setAddOrRemoveItemForbidden(false);
        QCOMPARE(rowIds(model), QList<int>({2, 4}));
        market.change(2, F::eVolume, 2500.0f);
        market.change(4, F::eVolume, 2500.0f);
        QVERIFY(applied());
        QCOMPARE(rowIds(model), QList<int>({2, 4}));
        model.removeFilter();
    }

    // A listing whose price is NaN sorts after every number, in both
    // directions, whether its row was first read with the NaN or the NaN
    // came in a batch later; both show as missing, and a full sort of the
    // table agrees.
    void nanRowsSortAlikeFreshOrUpdated_data()
    {
        QTest::addColumn<int>("order");
        QTest::newRow("ascending") << 0;
        QTest::newRow("descending") << 1;
    }

    void nanRowsSortAlikeFreshOrUpdated()
    {
        QFETCH(int, order);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        Market market;
        for (int id = 1; id <= 4; ++id)
            market.add(id, float(id * 10));
        market.add(5, nan);
        FilterResultWidgetModel model(market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSortingColumnKey(QStringLiteral("258"));
        model.setSortingOrder(LiveDataModel::SortingOrder(order));
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Volume > 100)")), nullptr));
        run(model, market);
        const QList<int> numbers = order ? QList<int>({4, 3, 2, 1}) : QList<int>({1, 2, 3, 4});
        QCOMPARE(rowIds(model), numbers + QList<int>{5});

        QSignalSpy committed(&model, &LiveDataModel::batchCommitted);
        market.change(2, F::eLast, nan);
        LiveDataModel::dataHelper()->timeout();
        QVERIFY(committed.wait(5000));
        const QList<int> rest = order ? QList<int>({4, 3, 1}) : QList<int>({1, 3, 4});
        QCOMPARE(rowIds(model).mid(0, 3), rest);
        QCOMPARE(QSet<int>({rowIds(model).at(3), rowIds(model).at(4)}), QSet<int>({2, 5}));
        for (int row = 3; row < 5; ++row)
            QCOMPARE(model.data(model.index(row, 0), 256 + F::eLast).toString(), QStringLiteral("-"));

        // The view sorts the table afresh: the same places.
        model.resortModel(QStringLiteral("258"), order);
        QCOMPARE(rowIds(model).mid(0, 3), rest);
        QCOMPARE(QSet<int>({rowIds(model).at(3), rowIds(model).at(4)}), QSet<int>({2, 5}));
        model.removeFilter();
    }

    // Random batches through the worker while removals are held and let go,
    // the hold also switched between a batch and its application. Batches
    // change the price, the volume and the percent change, the sort column's
    // field or others, and the table has a secondary filter on some rows.
    // Every action is checked against the table kept the plain way (a list
    // of listings and the held ones), so that the worker's rows are the
    // table's; after every round each row shows its listing's current values
    // (kept plainly beside the store) and the rows stand in their order, held
    // ones too; once the hold is let go, exactly the listings that pass.
    void heldRemovalsRandomBatches_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<int>("sortField");
        QTest::addColumn<QString>("secondary");
        const QString percentAtLeast = QStringLiteral("(% Chg >= -10)");
        const QString volumeAtLeast = QStringLiteral("(Volume >= 2500)");
        int seed = 0;
        for (const int field : {int(F::eLast), int(F::eVolume), int(F::ePercChange)}) {
            for (const QString &secondary : {QString(), percentAtLeast, volumeAtLeast}) {
                ++seed;
                QTest::newRow(qPrintable(QStringLiteral("seed %1, sort %2, %3")
                                             .arg(seed)
                                             .arg(F::getFieldName(field, 0))
                                             .arg(secondary.isEmpty() ? QStringLiteral("no secondary filter")
                                                                      : secondary)))
                    << seed << field << secondary;
            }
        }
    }

    void heldRemovalsRandomBatches()
    {
        QFETCH(int, seed);
        QFETCH(int, sortField);
        QFETCH(QString, secondary);
        // A fixed hash seed, so that a failing row runs the same again: the
        // order the worker takes a batch in is its hash's.
        qSetGlobalQHashSeed(0);
        auto resetSeed = qScopeGuard([] { qSetGlobalQHashSeed(-1); });
        QRandomGenerator random{quint32(seed)};
        Market market;
        const int listings = 60;
        // Each listing's current values, kept plainly: what its row must
        // show. Prices and volumes read back from a cell as they were put.
        struct Values
        {
            float last = 0;
            float volume = 0;
            float percent = 0;
            float of(int field) const
            {
                return field == F::eLast ? last : field == F::eVolume ? volume : percent;
            }
        };
        QHash<int, Values> current;
        const auto newValue = [&](int field) {
            if (field == F::eLast)
                return float(random.bounded(1, 800)) / 10.0f;
            if (field == F::eVolume)
                return float(random.bounded(1, 10) * 500);
            return float(random.bounded(-200, 200)) / 10.0f;
        };
        for (int id = 1; id <= listings; ++id) {
            Values &values = current[id];
            values.last = newValue(F::eLast);
            values.volume = newValue(F::eVolume);
            values.percent = newValue(F::ePercChange);
            market.add(id, values.last, values.percent, 0, values.volume);
        }
        const auto passes = [&](int id) {
            const Values &values = current.value(id);
            if (values.last <= 30)
                return false;
            if (secondary.contains(QLatin1String("Chg")))
                return values.percent >= -10;
            if (secondary.contains(QLatin1String("Volume")))
                return values.volume >= 2500;
            return true;
        };
        FilterResultWidgetModel model(market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSortingColumnKey(QString::number(256 + sortField));
        model.setSortingOrder(LiveDataModel::SortingOrder(seed % 2));
        if (!secondary.isEmpty()) {
            market.store->finishProcessingInitialData();
            model.setSecondaryFilterCondition(secondary);
        }
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 30)")), nullptr));
        run(model, market);
        FilterResultWidgetHelper helper(&model);
        QSignalSpy vectors(&helper, &FilterResultWidgetHelper::commitDataChanges);

        PlainTable plain;
        for (int id : rowIds(model))
            plain.rows << ListingId(id);
        const auto changes = [&](int count) {
            LiveDataHelper::ChangedValues batch;
            for (int i = 0; i < count; ++i) {
                const int id = random.bounded(1, listings + 1);
                FieldValueMap values;
                // One, two or all three of the fields, the sort field or not.
                for (const int field : {int(F::eLast), int(F::eVolume), int(F::ePercChange)}) {
                    if (random.bounded(2) == 0)
                        continue;
                    const float value = newValue(field);
                    values.insert(F::Type(field), value);
                    batch[ListingId(id)].insert(field, value);
                    Values &kept = current[id];
                    (field == F::eLast ? kept.last : field == F::eVolume ? kept.volume : kept.percent) = value;
                }
                market.store->setValues(values, ListingId(id), ListingDatastore::Today);
            }
            return batch;
        };
        const auto letGo = [&] {
            model.setAddOrRemoveItemForbidden(false);
            // The held rows that fail the condition or the secondary filter
            // are gone, the others stay.
            plain.rows.erase(std::remove_if(plain.rows.begin(), plain.rows.end(),
                                            [&](const ListingId &id) {
                                                return plain.held.contains(id) && !passes(id.toInt());
                                            }),
                             plain.rows.end());
            plain.held.clear();
        };
        // Each row shows its listing's current values, and the rows stand in
        // the order of the sort field's.
        const auto rowsShowTheirValues = [&](QString *why) {
            const bool descending = model.sortingOrder() != LiveDataModel::Ascending;
            for (int row = 0; row < model.rowCount(); ++row) {
                const int id = model.getItems(row)->getListingId().toInt();
                for (const int field : {int(F::eLast), int(F::eVolume), int(F::ePercChange)}) {
                    const float shown = cellOf(model, row, field);
                    if (shown != current.value(id).of(field)) {
                        *why = QStringLiteral("row %1 (listing %2) shows %3 for %4, its value is %5")
                                   .arg(row)
                                   .arg(id)
                                   .arg(double(shown))
                                   .arg(F::getFieldName(field, 0))
                                   .arg(double(current.value(id).of(field)));
                        return false;
                    }
                }
                if (row == 0)
                    continue;
                const float above = current.value(model.getItems(row - 1)->getListingId().toInt()).of(sortField);
                const float here = current.value(id).of(sortField);
                if (descending ? here > above : here < above) {
                    *why = QStringLiteral("row %1 (listing %2, %3) stands after %4")
                               .arg(row)
                               .arg(id)
                               .arg(double(here))
                               .arg(double(above));
                    return false;
                }
            }
            return true;
        };

        for (int round = 0; round < 80; ++round) {
            const int what = random.bounded(8);
            if (what == 0 && !model.addOrRemoveItemForbidden())
                model.setAddOrRemoveItemForbidden(true);
            else if (what == 1 && model.addOrRemoveItemForbidden())
                letGo();
            QCOMPARE(plainIds(plain), rowIds(model));
            QString why;
            QVERIFY2(rowsShowTheirValues(&why), qPrintable(QStringLiteral("round %1: ").arg(round) + why));

            vectors.clear();
            helper.calculateDataChanges(changes(random.bounded(1, 12)));
            if (vectors.isEmpty())
                continue;
            QCOMPARE(vectors.count(), 1);
            const auto actions = vectors.first().at(0).value<FilterResultAction::Actions>();
            const quint64 generation = vectors.first().at(1).value<quint64>();
            QCOMPARE(generation, model.generation());
            if (what == 2) {
                // The hold switches before the vector arrives: the table's
                // rows are of another generation, and the listings go back
                // to the worker, to be computed under the new setting.
                if (model.addOrRemoveItemForbidden())
                    letGo();
                else
                    model.setAddOrRemoveItemForbidden(true);
                QVERIFY(generation != model.generation());
                LiveDataHelper::ChangedValues again;
                for (const FilterResultAction &action : actions)
                    again[action.item->getListingId()] = action.changedValues;
                vectors.clear();
                helper.vectorApplied(again);
                if (vectors.isEmpty())
                    continue;
                QCOMPARE(vectors.count(), 1);
                QCOMPARE(vectors.first().at(1).value<quint64>(), model.generation());
                const auto recomputed = vectors.first().at(0).value<FilterResultAction::Actions>();
                QVERIFY2(plain.apply(recomputed, model.addOrRemoveItemForbidden(), &why), qPrintable(why));
                model.commitDataChanges(recomputed);
            } else {
                QVERIFY2(plain.apply(actions, model.addOrRemoveItemForbidden(), &why), qPrintable(why));
                model.commitDataChanges(actions);
            }
            helper.vectorApplied({});
            QCOMPARE(rowIds(model), plainIds(plain));
        }

        // Let go, and one batch that touches every listing: the table holds
        // exactly the listings that pass, each showing its values, sorted.
        if (model.addOrRemoveItemForbidden())
            letGo();
        QString why;
        QVERIFY2(rowsShowTheirValues(&why), qPrintable(QStringLiteral("let go: ") + why));
        LiveDataHelper::ChangedValues everything;
        for (int id = 1; id <= listings; ++id) {
            const float trades = 10.0f + id;
            FieldValueMap values;
            values.insert(F::eTrades, trades);
            market.store->setValues(values, ListingId(id), ListingDatastore::Today);
            everything[ListingId(id)].insert(F::eTrades, trades);
        }
        vectors.clear();
        helper.calculateDataChanges(everything);
        QCOMPARE(vectors.count(), 1);
        const auto last = vectors.first().at(0).value<FilterResultAction::Actions>();
        QVERIFY2(plain.apply(last, false, &why), qPrintable(why));
        model.commitDataChanges(last);
        QCOMPARE(rowIds(model), plainIds(plain));
        QSet<int> passing;
        for (int id = 1; id <= listings; ++id) {
            if (passes(id))
                passing.insert(id);
        }
        const QList<int> ids = rowIds(model);
        QCOMPARE(QSet<int>(ids.cbegin(), ids.cend()), passing);
        QCOMPARE(ids.size(), passing.size());
        QVERIFY2(rowsShowTheirValues(&why), qPrintable(why));
        QVERIFY2(sortedByStore(model, &why), qPrintable(why));
        model.removeFilter();
    }

    // The worker's tree of rows against the rows as a plain vector, under
    // random inserts, removals, moves and new values: the same rows, and
    // the vector search's answer for every value, with ties and NaNs, in
    // both directions, for rows in order and rows placed anyhow.
    void mirrorEqualsTheVector_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<bool>("inOrder");
        QTest::newRow("ascending, in order") << 0 << true;
        QTest::newRow("descending, in order") << 1 << true;
        QTest::newRow("ascending, any order") << 0 << false;
        QTest::newRow("descending, any order") << 1 << false;
    }

    void mirrorEqualsTheVector()
    {
        QFETCH(int, order);
        QFETCH(bool, inOrder);
        Market market;
        FilterResultWidgetModel model(market.store);
        FilterResultWidgetHelper helper(&model);
        helper.setSorting(258, order);
        const bool descending = order != 0;
        const auto kind = LiveDataModel::ColumnKind::Number;
        QRandomGenerator random(11 + order);
        for (int trial = 0; trial < 60; ++trial) {
            const int distinct = random.bounded(1, 12);
            const auto value = [&] {
                return numberValue(random.bounded(40) == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                            : float(random.bounded(distinct)));
            };
            QVector<SortValue> values;
            for (int i = random.bounded(0, 300); i > 0; --i)
                values << value();
            if (inOrder) {
                std::sort(values.begin(), values.end(), [&](const SortValue &a, const SortValue &b) {
                    return LiveDataModel::sortsBefore(a, b, kind, descending);
                });
            }
            FilterResultWidgetHelper::Mirror plain;
            ResultMirror tree;
            tree.reset(kind, descending, values.size());
            int next = 1;
            for (const SortValue &v : qAsConst(values)) {
                plain.append({ListingId(next), v});
                tree.append(ListingId(next), v, next);
                ++next;
            }
            tree.build();
            for (int step = 0; step < 300; ++step) {
                QCOMPARE(tree.size(), plain.size());
                for (int row = 0; row < plain.size(); ++row) {
                    QCOMPARE(tree.indexOf(plain.at(row).first), row);
                    QVERIFY(sameSortValue(tree.valueAt(row), plain.at(row).second));
                }
                const SortValue v = value();
                const int p = helper.findPosition(0, plain.size() - 1, plain, v);
                QCOMPARE(tree.findPosition(v), p);
                const int what = plain.isEmpty() ? 0 : random.bounded(inOrder ? 3 : 4);
                if (what == 0) {
                    plain.insert(p, {ListingId(next), v});
                    tree.insert(p, ListingId(next), v);
                    ++next;
                } else if (what == 1) {
                    const int row = random.bounded(plain.size());
                    plain.remove(row);
                    tree.removeAt(row);
                } else if (what == 2) {
                    // As the worker moves a row to where its new value goes.
                    const int row = random.bounded(plain.size());
                    int to = p;
                    if (row < to)
                        --to;
                    plain.move(row, to);
                    plain[to].second = v;
                    if (to != row)
                        tree.move(row, to, v);
                    else
                        tree.setValue(row, v);
                } else {
                    const int row = random.bounded(plain.size());
                    plain[row].second = v;
                    tree.setValue(row, v);
                }
            }
            // Rows in order stay in order through the worker's changes.
            if (inOrder)
                QVERIFY(tree.inOrder());
        }
    }

    // The worker's records by listing: each the store's own, also once the
    // slots have grown; a listing the store lacks is asked for again when it
    // comes; another store's records replace the first one's.
    void recordCacheFollowsTheStore()
    {
        Market market;
        const int listings = 3000;
        for (int id = 1; id <= listings; ++id)
            market.add(id, 10);
        TodayRecordCache cache;
        for (int round = 0; round < 2; ++round) {
            for (int id = 1; id <= listings; ++id) {
                const ListingData *record = market.store->todayRecordForReading(ListingId(id));
                QVERIFY(record);
                QCOMPARE(cache.record(market.store, ListingId(id)), record);
            }
        }
        QCOMPARE(cache.size(), listings);
        QVERIFY(!cache.record(market.store, ListingId(5000)));
        market.add(5000, 10);
        QCOMPARE(cache.record(market.store, ListingId(5000)), market.store->todayRecordForReading(ListingId(5000)));
        QVERIFY(cache.record(market.store, ListingId(5000)));
        Market other;
        other.add(1, 10);
        QCOMPARE(cache.record(other.store, ListingId(1)), other.store->todayRecordForReading(ListingId(1)));
        QVERIFY(!cache.record(other.store, ListingId(2)));
        QCOMPARE(cache.size(), 1);
    }

    // Random batches at table sizes where every search and shift counts,
    // against the worker's batch computed the plain way: the vectors are
    // equal action for action. Ties in the sort column (a few distinct
    // prices), held removals, listings leaving, and listings entering at
    // both ends and inside runs of equal values; also a table whose rows
    // were placed out of order by hand.
    void workerEqualsTheVectorMirror_data()
    {
        QTest::addColumn<int>("listings");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("order");
        // 0: prices spread; else that many distinct prices.
        QTest::addColumn<int>("distinct");
        QTest::addColumn<bool>("outOfOrder");
        QTest::addColumn<int>("seed");
        // The table's secondary filter (legacy text; none when empty).
        QTest::addColumn<QString>("secondary");
        // Batches also name listings the store lacks.
        QTest::addColumn<bool>("absent");
        QTest::newRow("300, last ascending")
            << 300 << QStringLiteral("258") << 0 << 0 << false << 1 << QString() << false;
        QTest::newRow("300, last descending, ties")
            << 300 << QStringLiteral("258") << 1 << 6 << false << 2 << QString() << false;
        QTest::newRow("2500, last ascending, ties")
            << 2500 << QStringLiteral("258") << 0 << 9 << false << 3 << QString() << false;
        QTest::newRow("2500, last descending")
            << 2500 << QStringLiteral("258") << 1 << 0 << false << 4 << QString() << false;
        QTest::newRow("1500, % change descending, ties")
            << 1500 << QStringLiteral("260") << 1 << 5 << false << 5 << QString() << false;
        QTest::newRow("800, symbol ascending")
            << 800 << QStringLiteral("419") << 0 << 0 << false << 6 << QString() << false;
        QTest::newRow("400, rows out of order, ties")
            << 400 << QStringLiteral("258") << 0 << 5 << true << 7 << QString() << false;
        QTest::newRow("400, rows out of order, descending")
            << 400 << QStringLiteral("258") << 1 << 0 << true << 8 << QString() << false;
        QTest::newRow("600, last ascending, secondary filter, absent listings")
            << 600 << QStringLiteral("258") << 0 << 0 << false << 17 << QStringLiteral("(% Chg >= 0)") << true;
        QTest::newRow("600, % change descending, ties, secondary filter")
            << 600 << QStringLiteral("260") << 1 << 5 << false << 13 << QStringLiteral("(Last <= 80)") << false;
    }

    void workerEqualsTheVectorMirror()
    {
        QFETCH(int, listings);
        QFETCH(QString, key);
        QFETCH(int, order);
        QFETCH(int, distinct);
        QFETCH(bool, outOfOrder);
        QFETCH(int, seed);
        QFETCH(QString, secondary);
        QFETCH(bool, absent);
        qSetGlobalQHashSeed(0);
        auto resetSeed = qScopeGuard([] { qSetGlobalQHashSeed(-1); });
        QRandomGenerator random{quint32(seed)};
        // Passing prices are above 30; each extreme lies beyond the ones
        // before it, so that a listing given one goes to an end.
        float lowest = 30.09f;
        float highest = 5000.0f;
        const auto price = [&] {
            const int pick = random.bounded(20);
            if (pick == 0)
                return lowest -= 0.00001f;
            if (pick == 1)
                return highest += 1.0f;
            if (distinct)
                return float(10 * random.bounded(1, distinct + 1)) + 20.0f;
            return float(random.bounded(1, 1000)) / 10.0f;
        };
        float lowestPercent = -25.0f;
        float highestPercent = 25.0f;
        const auto percent = [&] {
            const int pick = random.bounded(20);
            if (pick == 0)
                return lowestPercent -= 0.01f;
            if (pick == 1)
                return highestPercent += 0.01f;
            return distinct ? float(random.bounded(distinct)) - 2.0f : float(random.bounded(-2000, 2000)) / 100.0f;
        };
        Market market;
        for (int id = 1; id <= listings; ++id)
            market.add(id, price(), percent());
        FilterResultWidgetModel model(market.store);
        model.setSortingColumnKey(key);
        model.setSortingOrder(LiveDataModel::SortingOrder(order));
        if (!secondary.isEmpty()) {
            // As the data layer ends the initial data: the sectors that a
            // legacy text's "ALL" stands for become known.
            market.store->finishProcessingInitialData();
            model.setSecondaryFilterCondition(secondary);
        }
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 30)")), nullptr));
        if (outOfOrder) {
            // Every listing that passes, each at a row drawn by chance.
            FilterResultAction::Actions placed;
            int rows = 0;
            for (int id = 1; id <= listings; ++id) {
                if (market.store->getValue(ListingId(id), F::eLast).toFloat() <= 30)
                    continue;
                FilterResultAction insert;
                insert.type = FilterResultAction::Insert;
                insert.row = random.bounded(rows + 1);
                insert.item = QSharedPointer<LiveDataItem>::create(market.store, ListingId(id));
                insert.sortValue = numberValue(market.store->getValue(ListingId(id), F::eLast).toFloat());
                placed.append(insert);
                ++rows;
            }
            model.commitDataChanges(placed);
            QCOMPARE(model.rowCount(), rows);
        } else {
            run(model, market);
        }
        QVERIFY(model.rowCount() > 0);
        FilterResultWidgetHelper helper(&model);
        QSignalSpy vectors(&helper, &FilterResultWidgetHelper::commitDataChanges);

        const int sortField = key.toInt() - LiveDataItem::FIELD_ROLE_BASE;
        // What the rounds went through, so that the cases named above are
        // known to have been compared.
        bool movedRow = false, enteredFirst = false, enteredLast = false, heldRemoval = false;
        for (int round = 0; round < 24; ++round) {
            const int what = random.bounded(6);
            if (what == 0 && !model.addOrRemoveItemForbidden())
                model.setAddOrRemoveItemForbidden(true);
            else if (what == 1 && model.addOrRemoveItemForbidden())
                model.setAddOrRemoveItemForbidden(false);
            // Some batches touch every listing.
            const int count = round % 5 == 4 ? listings : random.bounded(1, listings / 3);
            LiveDataHelper::ChangedValues batch;
            for (int i = 0; i < count; ++i) {
                const int id = count == listings ? i + 1 : random.bounded(1, listings + 1);
                FieldValueMap values;
                switch (random.bounded(4)) {
                case 0:
                    values.insert(F::eVolume, float(random.bounded(1000, 9000)));
                    break;
                case 1:
                    if (sortField != F::eLast && sortField != F::eSymbol) {
                        values.insert(F::Type(sortField), percent());
                        break;
                    }
                    Q_FALLTHROUGH();
                default:
                    values.insert(F::eLast, price());
                    break;
                }
                market.store->setValues(values, ListingId(id), ListingDatastore::Today);
                for (auto value = values.cbegin(); value != values.cend(); ++value)
                    batch[ListingId(id)].insert(value.key(), value.value());
            }
            if (absent) {
                for (int id = listings + 1; id <= listings + 5; ++id)
                    batch[ListingId(id)].insert(F::eLast, price());
            }
            QList<int> expectedRows;
            const FilterResultAction::Actions expected = vectorMirrorActions(model, helper, batch, &expectedRows);
            vectors.clear();
            helper.calculateDataChanges(batch);
            QCOMPARE(vectors.count(), expected.isEmpty() ? 0 : 1);
            if (expected.isEmpty())
                continue;
            const auto actions = vectors.first().at(0).value<FilterResultAction::Actions>();
            QString why;
            QVERIFY2(sameActions(actions, expected, &why), qPrintable(QStringLiteral("round %1: ").arg(round) + why));
            int rows = model.rowCount();
            for (const FilterResultAction &action : actions) {
                movedRow |= action.type == FilterResultAction::Update && action.newRow != action.row;
                enteredFirst |= action.type == FilterResultAction::Insert && action.row == 0;
                enteredLast |= action.type == FilterResultAction::Insert && action.row == rows;
                heldRemoval |= action.type == FilterResultAction::Remove && model.addOrRemoveItemForbidden();
                rows += action.type == FilterResultAction::Insert ? 1 : 0;
                rows -= action.type == FilterResultAction::Remove && !model.addOrRemoveItemForbidden() ? 1 : 0;
            }
            model.commitDataChanges(actions);
            helper.vectorApplied({});
            QCOMPARE(rowIds(model), expectedRows);
        }
        // The extreme prices put listings at the ends of a table in order by
        // price.
        if (sortField == F::eLast && !outOfOrder) {
            QVERIFY(enteredFirst);
            QVERIFY(enteredLast);
        }
        QVERIFY(heldRemoval);
        if (sortField != F::eSymbol)
            QVERIFY(movedRow);
        model.removeFilter();
    }

    // Removals held from the moment the worker's vector is on its way: the
    // vector, computed with removals going, is not applied as it is but
    // computed again, so the held row stays, placed by its new price, and
    // the new row lands in order beside it.
    void holdSwitchedWhileAVectorIsOnItsWay_data()
    {
        QTest::addColumn<bool>("holdBefore");
        QTest::newRow("held from then on") << false;
        QTest::newRow("let go from then on") << true;
    }
    void holdSwitchedWhileAVectorIsOnItsWay()
    {
        QFETCH(bool, holdBefore);
        Market market;
        for (int id = 1; id <= 5; ++id)
            market.add(id, float(id * 10));
        market.add(7, 0.5f);
        FilterResultWidgetModel model(market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSortingColumnKey(QStringLiteral("258"));
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 1)")), nullptr));
        run(model, market);
        model.setAddOrRemoveItemForbidden(holdBefore);
        FilterResultWidgetHelper *worker = model.workerForTest();
        std::atomic<int> sent{0};
        connect(worker, &FilterResultWidgetHelper::commitDataChanges, worker, [&sent] { ++sent; },
                Qt::DirectConnection);
        QSignalSpy committed(&model, &LiveDataModel::batchCommitted);
        QSignalSpy rejected(&model, &FilterResultWidgetModel::listingRejected);

        // Listing 2 leaves, 7 enters at 35.
        market.change(2, F::eLast, 0.5f);
        market.change(7, F::eLast, 35.0f);
        LiveDataModel::dataHelper()->timeout();
        QElapsedTimer waited;
        waited.start();
        while (sent.load() == 0) {
            QVERIFY(waited.elapsed() < 10000);
            QThread::msleep(1);
        }
        model.setAddOrRemoveItemForbidden(!holdBefore);
        QTRY_COMPARE(committed.count(), 1);
        QCOMPARE(sent.load(), 2);
        QCOMPARE(rejected.count(), 1);
        // The held row stands where its new price puts it.
        QCOMPARE(rowIds(model), holdBefore ? QList<int>({1, 3, 7, 4, 5}) : QList<int>({2, 1, 3, 7, 4, 5}));
        QString why;
        QVERIFY2(sortedByStore(model, &why), qPrintable(why));
        if (!holdBefore) {
            // Let go, the held row goes and the rest is in order.
            model.setAddOrRemoveItemForbidden(false);
            QCOMPARE(rowIds(model), QList<int>({1, 3, 7, 4, 5}));
        }
        QVERIFY2(sortedByStore(model, &why), qPrintable(why));
        model.removeFilter();
    }


    // The example of a trader's screen: a filter of Last > 30, rows at 35
    // to 37, and a listing whose price goes from 20 to 50 while the user applies a
    // secondary filter of Last <= 40, the worker's vector for that change
    // still on its way. The vector was computed without the secondary
    // filter: it is computed again, and the listing stays out. Clearing a
    // secondary filter, or the tab's re-run under another filter, in the
    // same moment, likewise.
    void filtersChangedWhileAVectorIsOnItsWay_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("secondary filter applied") << QStringLiteral("apply") << QList<int>({1, 2, 3});
        QTest::newRow("secondary filter cleared") << QStringLiteral("clear") << QList<int>({1, 2, 3, 4});
        QTest::newRow("re-run under another filter") << QStringLiteral("rerun") << QList<int>({4});
    }

    void filtersChangedWhileAVectorIsOnItsWay()
    {
        QFETCH(QString, change);
        QFETCH(QList<int>, rows);
        const bool clearing = change == QLatin1String("clear");
        Market market;
        for (int id = 1; id <= 3; ++id)
            market.add(id, 34.0f + float(id));
        // Cleared: the secondary filter is in force from the run on, and
        // listing 4 is a row at 38 until it rises to 45 and leaves it.
        market.add(4, clearing ? 38.0f : 20.0f);
        market.store->finishProcessingInitialData();
        FilterResultWidgetModel model(market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSortingColumnKey(QStringLiteral("258"));
        if (clearing)
            model.setSecondaryFilterCondition(QStringLiteral("(Last <= 40)"));
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 30)")), nullptr));
        run(model, market);
        QCOMPARE(rowIds(model), clearing ? QList<int>({1, 2, 3, 4}) : QList<int>({1, 2, 3}));
        WorkerWatch watch(model);

        model.holdWorkerVectorsForTest(true);
        market.change(4, F::eLast, clearing ? 45.0f : 50.0f);
        LiveDataModel::dataHelper()->timeout();
        QVERIFY(watch.settle());
        QCOMPARE(model.heldWorkerVectorsForTest(), 1);
        if (change == QLatin1String("apply")) {
            model.setSecondaryFilterCondition(QStringLiteral("(Last <= 40)"));
        } else if (clearing) {
            model.clearSecondaryFilter();
        } else {
            model.runLocked([&] {
                model.clearLiveDataModel();
                QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 45)")), nullptr));
                run(model, market);
            });
            QCOMPARE(rowIds(model), QList<int>({4}));
        }
        model.holdWorkerVectorsForTest(false);
        QVERIFY(watch.settle());
        QCOMPARE(rowIds(model), rows);
        QString why;
        QVERIFY2(sortedByStore(model, &why), qPrintable(why));
        model.removeFilter();
    }

    // A filter of Last > 10 with rows at 35 to 37 and a secondary filter of
    // Last <= 40; listing 4 trades from 5 to 50 while the trader applies the
    // secondary filter Last >= 45 from the Ranges, the worker judging that
    // trade with the table's lock held. Listing 4 is shown, as it passes
    // both filters in force; the rows at 35 to 37 go. Whether the batch
    // makes no action at all under the old filter, or also moves a row.
    void secondaryFilterAppliedWhileTheWorkerJudges_data()
    {
        QTest::addColumn<bool>("rowMovesToo");
        QTest::newRow("the batch makes nothing under the old filter") << false;
        QTest::newRow("the batch also moves a row") << true;
    }

    void secondaryFilterAppliedWhileTheWorkerJudges()
    {
        QFETCH(bool, rowMovesToo);
        Market market;
        for (int id = 1; id <= 3; ++id)
            market.add(id, 34.0f + float(id));
        market.add(4, 5.0f);
        market.store->finishProcessingInitialData();
        FilterResultWidgetModel model(market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSortingColumnKey(QStringLiteral("258"));
        SecondaryFilterData ranges;
        ranges.setPriceTo(QStringLiteral("40"));
        model.applySecondaryFilter(&ranges);
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 10)")), nullptr));
        run(model, market);
        QCOMPARE(rowIds(model), QList<int>({1, 2, 3}));
        WorkerWatch watch(model);

        market.change(4, F::eLast, 50.0f);
        if (rowMovesToo)
            market.change(1, F::eLast, 39.0f);
        QVERIFY(whileTheWorkerJudges(model, ListingId(4), [&] {
            ranges.setPriceTo(QString());
            ranges.setPriceFrom(QStringLiteral("45"));
            model.applySecondaryFilter(&ranges);
        }));
        QVERIFY(watch.settle());
        QCOMPARE(rowIds(model), QList<int>({4}));
        QCOMPARE(cellOf(model, 0, F::eLast), 50.0f);
        model.removeFilter();
    }

    // Random sequences of what a trader does while prices move: batches
    // whose vectors the test holds back at random and lets go later, a
    // secondary filter applied, changed and cleared, the view's sort
    // changed, the tab's re-run under another filter, each at any moment.
    // After every step the table equals a table kept the plain way: a set
    // of rows that every step changes as its user meant it (a run takes
    // the listings that pass both filters, a secondary filter takes out the
    // rows it fails, a change decides its listing's row by the filters in
    // force once it is taken in, also when the trader sets the secondary
    // filter while the worker judges it), sorted, each row showing its
    // listing's values.
    void filtersChangedAtRandomMoments_data()
    {
        QTest::addColumn<quint32>("firstSeed");
        QTest::addColumn<int>("sequences");
        QTest::newRow("random sequences") << quint32(9301) << 1500;
        // Faults found: a listing that traded in while the secondary filter
        // was set, judged under the filter replaced and kept out.
        QTest::newRow("batch judged while the secondary filter is set") << quint32(9305) << 1;
    }

    void filtersChangedAtRandomMoments()
    {
        QFETCH(quint32, firstSeed);
        QFETCH(int, sequences);
        // Under a sanitizer, fewer sequences in about the same time.
        sequences /= std::max(1, qEnvironmentVariableIntValue("QUORVANE_TIMING_FACTOR"));
        Market market;
        const int listings = 24;
        struct Values
        {
            float last = 0;
            float volume = 0;
            float percent = 0;
            float of(int field) const { return field == F::eLast ? last : field == F::eVolume ? volume : percent; }
        };
        QHash<int, Values> current;
        for (int id = 1; id <= listings; ++id)
            market.add(id, 1.0f);
        market.store->finishProcessingInitialData();
        const QList<int> fields{int(F::eLast), int(F::eVolume), int(F::ePercChange)};

        for (int sequence = 0; sequence < sequences; ++sequence) {
            const quint32 seed = firstSeed + quint32(sequence);
            QRandomGenerator random(seed);
            QStringList steps;
            const auto context = [&](const QString &what) {
                return QStringLiteral("seed %1, after %2: %3").arg(seed).arg(steps.join(QStringLiteral(", ")), what);
            };
            const auto newValue = [&](int field) {
                if (field == F::eLast)
                    return float(random.bounded(10, 90)) / 2.0f;
                if (field == F::eVolume)
                    return float(random.bounded(1, 8) * 500);
                return float(random.bounded(-20, 20));
            };
            const auto randomBound = [&](bool above) {
                Bound bound;
                bound.field = fields.at(random.bounded(fields.size()));
                bound.above = above;
                bound.value = bound.field == F::eLast ? float(random.bounded(2, 9) * 5)
                    : bound.field == F::eVolume       ? float(random.bounded(1, 7) * 500)
                                                      : float(random.bounded(-10, 10));
                return bound;
            };
            for (int id = 1; id <= listings; ++id) {
                Values &values = current[id];
                values = {newValue(F::eLast), newValue(F::eVolume), newValue(F::ePercChange)};
                FieldValueMap stored;
                stored.insert(F::eLast, values.last);
                stored.insert(F::eVolume, values.volume);
                stored.insert(F::ePercChange, values.percent);
                market.store->setValues(stored, ListingId(id), ListingDatastore::Today);
            }
            Bound mainFilter = randomBound(true);
            Bound secondary;
            const auto passes = [&](int id) {
                const Values &v = current.value(id);
                return mainFilter.passes(v.last, v.volume, v.percent) && secondary.passes(v.last, v.volume, v.percent);
            };
            QSet<int> rows;
            QSet<int> heldBack;

            FilterResultWidgetModel model(market.store);
            QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
            int sortField = fields.at(random.bounded(fields.size()));
            model.setSortingColumnKey(QString::number(256 + sortField));
            model.setSortingOrder(LiveDataModel::SortingOrder(random.bounded(2)));
            // The tab's run: the table emptied, the filter set, every listing
            // offered, all under the table's lock.
            const auto rerun = [&] {
                model.runLocked([&] {
                    model.clearLiveDataModel();
                    QVERIFY(model.setFilterCondition(filterXml(mainFilter.text()), nullptr));
                    run(model, market);
                });
                rows.clear();
                for (int id = 1; id <= listings; ++id) {
                    if (passes(id))
                        rows.insert(id);
                }
            };
            rerun();
            WorkerWatch watch(model);
            bool holding = false;
            const auto release = [&] {
                model.holdWorkerVectorsForTest(false);
                holding = false;
                QVERIFY2(watch.settle(), qPrintable(context(QStringLiteral("the worker does not settle"))));
                for (int id : qAsConst(heldBack)) {
                    if (passes(id))
                        rows.insert(id);
                    else
                        rows.remove(id);
                }
                heldBack.clear();
            };
            const auto check = [&]() -> bool {
                const QList<int> ids = rowIds(model);
                const QSet<int> shown(ids.cbegin(), ids.cend());
                if (shown != rows || ids.size() != rows.size()) {
                    QList<int> want = rows.values();
                    std::sort(want.begin(), want.end());
                    QList<int> got = ids;
                    std::sort(got.begin(), got.end());
                    QStringList failing;
                    for (int id : qAsConst(got)) {
                        const Values &v = current.value(id);
                        if (!passes(id))
                            failing << QStringLiteral("%1 (%2, %3, %4)")
                                           .arg(id)
                                           .arg(double(v.last))
                                           .arg(double(v.volume))
                                           .arg(double(v.percent));
                    }
                    qWarning().noquote() << context(QStringLiteral("shown but failing the filters: ")
                                                    + failing.join(QStringLiteral(", ")));
                    qWarning() << "shown" << got << "expected" << want;
                    return false;
                }
                // A row whose change is held back shows its values, and
                // stands where they place it, once the change is taken in.
                const bool descending = model.sortingOrder() != LiveDataModel::Ascending;
                int previous = -1;
                for (int row = 0; row < ids.size(); ++row) {
                    if (heldBack.contains(ids.at(row)))
                        continue;
                    for (int field : fields) {
                        if (cellOf(model, row, field) != current.value(ids.at(row)).of(field)) {
                            qWarning().noquote() << context(QStringLiteral("row %1 (listing %2) shows %3 for %4")
                                                                .arg(row)
                                                                .arg(ids.at(row))
                                                                .arg(double(cellOf(model, row, field)))
                                                                .arg(F::getFieldName(field, 0)));
                            return false;
                        }
                    }
                    const int before = std::exchange(previous, row);
                    if (before < 0)
                        continue;
                    const float above = current.value(ids.at(before)).of(sortField);
                    const float here = current.value(ids.at(row)).of(sortField);
                    if (descending ? here > above : here < above) {
                        qWarning().noquote() << context(QStringLiteral("row %1 (listing %2, %3) after %4")
                                                            .arg(row)
                                                            .arg(ids.at(row))
                                                            .arg(double(here))
                                                            .arg(double(above)));
                        return false;
                    }
                }
                return true;
            };

            const int count = random.bounded(6, 16);
            for (int step = 0; step < count; ++step) {
                const int what = random.bounded(100);
                if (what < 40) {
                    // A batch: one to four listings change.
                    const int changes = random.bounded(1, 5);
                    QStringList said;
                    QSet<int> changed;
                    int firstChanged = 0;
                    for (int i = 0; i < changes; ++i) {
                        const int id = random.bounded(1, listings + 1);
                        const int field = fields.at(random.bounded(fields.size()));
                        const float value = newValue(field);
                        Values &kept = current[id];
                        (field == F::eLast ? kept.last : field == F::eVolume ? kept.volume : kept.percent) = value;
                        market.change(id, field, value);
                        said << QStringLiteral("%1.%2=%3").arg(id).arg(F::getFieldName(field, 0)).arg(double(value));
                        changed.insert(id);
                        if (i == 0)
                            firstChanged = id;
                    }
                    // Now and then the trader sets or clears the secondary
                    // filter while the worker judges the batch: the batch
                    // is then decided by the filter set.
                    if (!holding && model.heldWorkerVectorsForTest() == 0 && random.bounded(4) == 0) {
                        const Bound next = random.bounded(3) == 0 ? Bound() : randomBound(random.bounded(2) == 0);
                        QVERIFY2(whileTheWorkerJudges(model, ListingId(firstChanged),
                                                      [&] {
                                                          if (next.field < 0)
                                                              model.clearSecondaryFilter();
                                                          else
                                                              model.setSecondaryFilterCondition(next.text());
                                                      }),
                                 qPrintable(context(QStringLiteral("the worker does not take the batch up"))));
                        QVERIFY2(watch.settle(), qPrintable(context(QStringLiteral("the worker does not settle"))));
                        secondary = next;
                        steps << QStringLiteral("batch %1 judged while the secondary filter becomes %2")
                                     .arg(said.join(QLatin1Char(' ')),
                                          next.field < 0 ? QStringLiteral("none") : next.text());
                        for (auto it = rows.begin(); it != rows.end();) {
                            const Values &v = current.value(*it);
                            if (!secondary.passes(v.last, v.volume, v.percent))
                                it = rows.erase(it);
                            else
                                ++it;
                        }
                        for (int id : qAsConst(changed)) {
                            if (passes(id))
                                rows.insert(id);
                            else
                                rows.remove(id);
                        }
                        QVERIFY(watch.settle());
                        if (!check())
                            QFAIL(qPrintable(context(QStringLiteral("the table differs from the plain one"))));
                        continue;
                    }
                    LiveDataModel::dataHelper()->timeout();
                    QVERIFY2(watch.settle(), qPrintable(context(QStringLiteral("the worker does not settle"))));
                    steps << QStringLiteral("batch %1").arg(said.join(QLatin1Char(' ')));
                    // A vector held back (this batch's, or one before whose
                    // worker takes this batch in after it) decides once let
                    // go; otherwise the batch is decided now.
                    if (model.heldWorkerVectorsForTest() > 0) {
                        heldBack.unite(changed);
                    } else {
                        for (int id : qAsConst(changed)) {
                            if (passes(id))
                                rows.insert(id);
                            else
                                rows.remove(id);
                        }
                    }
                } else if (what < 52) {
                    if (holding) {
                        release();
                        steps << QStringLiteral("let go");
                    } else {
                        model.holdWorkerVectorsForTest(true);
                        holding = true;
                        steps << QStringLiteral("hold");
                    }
                } else if (what < 72) {
                    secondary = randomBound(random.bounded(2) == 0);
                    model.setSecondaryFilterCondition(secondary.text());
                    steps << QStringLiteral("secondary %1").arg(secondary.text());
                    for (auto it = rows.begin(); it != rows.end();) {
                        const Values &v = current.value(*it);
                        if (!secondary.passes(v.last, v.volume, v.percent))
                            it = rows.erase(it);
                        else
                            ++it;
                    }
                } else if (what < 82) {
                    secondary = Bound();
                    model.clearSecondaryFilter();
                    steps << QStringLiteral("secondary cleared");
                } else if (what < 92) {
                    mainFilter = randomBound(true);
                    rerun();
                    steps << QStringLiteral("run %1").arg(mainFilter.text());
                } else {
                    sortField = fields.at(random.bounded(fields.size()));
                    const int order = random.bounded(2);
                    model.resortModel(QString::number(256 + sortField), order);
                    steps << QStringLiteral("sort by %1 %2").arg(F::getFieldName(sortField, 0)).arg(order);
                }
                QVERIFY(watch.settle());
                if (!check())
                    QFAIL(qPrintable(context(QStringLiteral("the table differs from the plain one"))));
            }
            if (holding) {
                release();
                steps << QStringLiteral("let go");
                if (!check())
                    QFAIL(qPrintable(context(QStringLiteral("the table differs from the plain one"))));
            }
            model.removeFilter();
        }
    }

    // With the previous day shown, batches change nothing.
    void previousDay()
    {
        Market market;
        for (int id = 1; id <= 3; ++id)
            market.add(id, float(id * 10));
        FilterResultWidgetModel model(market.store);
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 1)")), nullptr));
        run(model, market);
        model.switchDay();
        QCOMPARE(model.getSelectedDay(), ListingDatastore::PreviousDay);
        // No previous-day values in this store: the rows are rebuilt empty.
        const int rows = model.rowCount();
        FilterResultWidgetHelper helper(&model);
        QSignalSpy vectors(&helper, &FilterResultWidgetHelper::commitDataChanges);
        helper.calculateDataChanges({{ListingId(2), {{F::eLast, 99.0f}}}});
        QCOMPARE(vectors.count(), 0);
        FilterResultAction insert;
        insert.type = FilterResultAction::Insert;
        insert.row = 0;
        insert.item = QSharedPointer<LiveDataItem>::create(market.store, ListingId(1));
        model.commitDataChanges({insert});
        QCOMPARE(model.rowCount(), rows);
        model.removeFilter();
    }

    // The worker on its thread, driven through the shared helper: listings
    // enter, leave and move as their values change.
    void liveBatches()
    {
        Market market;
        for (int id = 1; id <= 20; ++id)
            market.add(id, float(id));
        FilterResultWidgetModel model(market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSortingColumnKey(QStringLiteral("258"));
        model.setSortingOrder(LiveDataModel::Descending);
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 10)")), nullptr));
        run(model, market);
        QCOMPARE(model.rowCount(), 10);
        QSignalSpy committed(&model, &LiveDataModel::batchCommitted);
        QSignalSpy accepted(&model, &FilterResultWidgetModel::listingAccepted);
        QSignalSpy rejected(&model, &FilterResultWidgetModel::listingRejected);
        market.change(3, F::eLast, 30.0f);  // enters, first row
        market.change(20, F::eLast, 5.0f);  // leaves
        market.change(11, F::eLast, 15.5f); // moves up
        LiveDataModel::dataHelper()->timeout();
        QVERIFY(committed.wait(5000));
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(rowIds(model), QList<int>({3, 19, 18, 17, 16, 11, 15, 14, 13, 12}));
        QCOMPARE(model.getItems(5)->getValue(QStringLiteral("258"), ListingDatastore::Today).toString(),
                 QStringLiteral("g15.50"));
        model.removeFilter();
    }

    // Random batches while the view re-sorts, the tab re-runs and the GUI
    // thread is busy for three periods: the rows end sorted, one per
    // listing, exactly the listings that pass.
    void randomBatchesStayConsistent()
    {
        Market market;
        QRandomGenerator random(7);
        const int listings = 300;
        for (int id = 1; id <= listings; ++id)
            market.add(id, float(random.bounded(1, 1000)) / 10.0f, float(random.bounded(-200, 200)) / 10.0f);
        FilterResultWidgetModel model(market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSortingColumnKey(QStringLiteral("258"));
        const QString xml = filterXml(QStringLiteral("(Last > 40)"));
        QVERIFY(model.setFilterCondition(xml, nullptr));
        run(model, market);

        const auto batch = [&](int changes) {
            for (int i = 0; i < changes; ++i) {
                const int id = random.bounded(1, listings + 1);
                if (random.bounded(3) == 0)
                    market.change(id, F::ePercChange, float(random.bounded(-200, 200)) / 10.0f);
                else
                    market.change(id, F::eLast, float(random.bounded(1, 1000)) / 10.0f);
            }
            LiveDataModel::dataHelper()->timeout();
        };
        const QStringList keys{QStringLiteral("258"), QStringLiteral("260"), QStringLiteral("419")};
        for (int round = 0; round < 40; ++round) {
            batch(30);
            QTest::qWait(random.bounded(0, 4));
            // The last rounds only keep the GUI thread busy: what they do to
            // the rows is what the final checks see.
            const bool early = round < 24;
            if (early && round % 8 == 2) {
                // The view sorts by another column.
                model.resortModel(keys.at(random.bounded(keys.size())), random.bounded(2));
            } else if (early && round % 8 == 6) {
                // The tab re-runs the filter.
                model.clearLiveDataModel();
                QVERIFY(model.setFilterCondition(xml, nullptr));
                run(model, market);
            } else if (round % 2 == 0) {
                // The GUI thread is busy for three periods, then rows change
                // before the vector that waits is applied.
                batch(30);
                QThread::msleep(30);
                batch(30);
                QThread::msleep(30);
                batch(30);
                QThread::msleep(30);
                if (model.rowCount() > 2)
                    model.LiveDataModel::removeRow(1);
            }
        }
        // Settle: the last vectors are applied, and one more batch touches
        // every listing so that a row removed by hand comes back.
        QTest::qWait(100);
        for (int id = 1; id <= listings; ++id)
            market.change(id, F::eVolume, 2000.0f + id);
        LiveDataModel::dataHelper()->timeout();
        const auto settled = [&] {
            QSet<int> passing;
            for (int id = 1; id <= listings; ++id) {
                if (market.store->getValue(ListingId(id), F::eLast).toFloat() > 40)
                    passing.insert(id);
            }
            const QList<int> ids = rowIds(model);
            return QSet<int>(ids.cbegin(), ids.cend()) == passing && ids.size() == passing.size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
        const QList<int> ids = rowIds(model);
        QSet<ListingId> rowsSet;
        for (int id : ids)
            rowsSet.insert(ListingId(id));
        QCOMPARE(model.listingIdsForTest(), rowsSet);
        QString why;
        QVERIFY2(sortedByStore(model, &why), qPrintable(why));
        model.removeFilter();
    }

    // Reading every cell on the GUI thread, as a view does, while the
    // worker computes batches and rows enter, leave and move: each row shows
    // its own listing's symbol and a price that listing had (each price
    // carries its listing's id in its thousands). The thread sanitizer run
    // uses this one for the race between the two threads.
    void readingViewDuringBatches()
    {
        Market market;
        QRandomGenerator random(11);
        const int listings = 200;
        const auto price = [&](int id) { return float(id * 1000) + float(random.bounded(0, 1000)) / 10.0f; };
        const auto percent = [&] { return float(random.bounded(-200, 200)) / 10.0f; };
        for (int id = 1; id <= listings; ++id)
            market.add(id, price(id), percent());
        FilterResultWidgetModel model(market.store);
        model.setSortingColumnKey(QStringLiteral("260"));
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(% Chg > 0)")), nullptr));
        run(model, market);
        QSignalSpy committed(&model, &LiveDataModel::batchCommitted);
        int reads = 0;
        for (int round = 0; round < 30; ++round) {
            for (int i = 0; i < 40; ++i) {
                const int id = random.bounded(1, listings + 1);
                if (random.bounded(2) == 0)
                    market.change(id, F::eLast, price(id));
                else
                    market.change(id, F::ePercChange, percent());
            }
            LiveDataModel::dataHelper()->timeout();
            for (int pass = 0; pass < 5; ++pass) {
                for (int row = 0; row < model.rowCount(); ++row) {
                    const int id = model.getItems(row)->getListingId().toInt();
                    const QModelIndex index = model.index(row, 0);
                    const QString symbol = model.data(index, 256 + F::eSymbol).toString();
                    QCOMPARE(symbol.mid(1), Market::symbol(id));
                    const float last = LiveDataItem::numberOf(model.data(index, 256 + F::eLast));
                    QCOMPARE(int(last / 1000), id);
                    for (int role : {256 + F::eTime, 256 + F::ePercChange, 256 + F::eVolume, 256 + F::eNetChange})
                        QVERIFY(model.data(index, role).isValid());
                    ++reads;
                }
                QCoreApplication::processEvents();
            }
        }
        QTRY_VERIFY(committed.count() > 0);
        QVERIFY(reads > 0);
        model.removeFilter();
    }

    // The view removes a row while the worker holds the table's lock in a
    // batch that moves another row to the top, and the event loop runs
    // before the lock is free: the listing the user chose goes.
    void removeRowWhileTheWorkerMovesRows()
    {
        Market market;
        for (int id = 1; id <= 6; ++id)
            market.add(id, float(id * 10));
        FilterResultWidgetModel model(market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSortingColumnKey(QStringLiteral("258"));
        QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 1)")), nullptr));
        run(model, market);
        QCOMPARE(rowIds(model), QList<int>({1, 2, 3, 4, 5, 6}));
        FilterResultWidgetHelper *worker = model.workerForTest();
        QVERIFY(worker);
        std::atomic<int> sent{0};
        connect(worker, &FilterResultWidgetHelper::commitDataChanges, worker, [&sent] { ++sent; },
                Qt::DirectConnection);

        // Listing 6 drops to the top; the worker's batch stops on it, which
        // this thread is writing, with the table's lock held.
        market.change(6, F::eLast, 5.0f);
        auto writing = std::make_unique<StoreWriteLocker>(market.store->todayRecordForReading(ListingId(6))->getLock());
        LiveDataModel::dataHelper()->timeout();
        QElapsedTimer waited;
        waited.start();
        while (model.tryLock(0)) {
            model.unlock();
            QVERIFY(waited.elapsed() < 10000);
            QThread::msleep(1);
        }

        // What the event loop does next: the worker finishes, and its
        // vector and whatever waited for the lock reach the table.
        QTimer::singleShot(0, &model, [&] {
            writing.reset();
            while (sent.load() == 0)
                QThread::msleep(1);
            while (!model.tryLock(0))
                QThread::msleep(1);
            model.unlock();
            QCoreApplication::sendPostedEvents(&model);
        });
        QSignalSpy removed(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
        const ListingId chosen = model.getItems(2)->getListingId();
        QCOMPARE(chosen, ListingId(3));
        model.LiveDataModel::removeRow(2);
        QTRY_COMPARE(removed.count(), 1);
        QTRY_COMPARE(rowIds(model), QList<int>({6, 1, 2, 4, 5}));
        model.removeFilter();
    }

    // The worker stops with the filter and with the table, also with
    // batches under way, and deletes itself.
    void cleanStop()
    {
        Market market;
        for (int id = 1; id <= 100; ++id)
            market.add(id, float(id));
        QPointer<FilterResultWidgetHelper> worker;
        QThread *thread = nullptr;
        {
            FilterResultWidgetModel model(market.store);
            QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 50)")), nullptr));
            thread = model.findChild<QThread *>();
            QVERIFY(thread && thread->isRunning());
            worker = model.workerForTest();
            QVERIFY(worker);
            QCOMPARE(worker->thread(), thread);
            for (int id = 1; id <= 100; ++id)
                market.change(id, F::eLast, float(101 - id));
            LiveDataModel::dataHelper()->timeout();
            model.removeFilter();
            QVERIFY(!thread->isRunning());
            QVERIFY(!worker);
            // A later filter starts a new worker on the same thread.
            QVERIFY(model.setFilterCondition(filterXml(QStringLiteral("(Last > 50)")), nullptr));
            QVERIFY(thread->isRunning());
            worker = model.workerForTest();
            for (int id = 1; id <= 100; ++id)
                market.change(id, F::eLast, float(id));
            LiveDataModel::dataHelper()->timeout();
        }
        QVERIFY(!worker);
    }

    // The user's default columns and sorting, and the factory reset.
    void defaults()
    {
        Market market;
        const QString path = Utilities::getMainSettingsFilePath();
        QFile::remove(path);
        FilterResultWidgetModel model(market.store);
        const QString defaults = QStringLiteral("Time|Symbol|Net Change|Bid|Ask|Last|% Chg|Volume|Trades");
        QCOMPARE(model.getDefaultFields(), defaults);
        const QString prefix = Profile::instance()->getProfileUsername();
        QCOMPARE(Settings(path).value(prefix + QStringLiteral("/defaultFields"), QString()).toString(), defaults);

        model.setFieldsToShow(QStringLiteral("Symbol||Last|"));
        QCOMPARE(QStringList(model.getShownFields().toList()), QStringList({"Symbol", "Last"}));
        model.setSortingColumnKey(QStringLiteral("258"));
        QSignalSpy saved(&model, &FilterResultWidgetModel::showSavedColumnsMessagebox);
        model.saveDefaultColumns();
        QCOMPARE(saved.count(), 1);
        QCOMPARE(Settings(path).value(prefix + QStringLiteral("/defaultFields"), QString()).toString(),
                 QStringLiteral("Symbol|Last"));
        QCOMPARE(model.getDefaultSortingColumn(), QStringLiteral("258"));
        QCOMPARE(model.getDefaultSortingOrder(), 0);

        QSignalSpy restored(&model, &FilterResultWidgetModel::showRestoredToDefaultsMessagebox);
        model.resetToFactoryDefaults();
        QCOMPARE(restored.count(), 1);
        QCOMPARE(model.sortingColumnKey(), QStringLiteral("419"));
        QCOMPARE(int(model.sortingOrder()), 1);
        QCOMPARE(QStringList(model.getShownFields().toList()).join(QLatin1Char('|')), defaults);
        QCOMPARE(Settings(path).value(prefix + QStringLiteral("/sortingColumn"), QString()).toString(),
                 QStringLiteral("419"));
        QCOMPARE(Settings(path).value(prefix + QStringLiteral("/sortingOrder"), QVariant()).toInt(), 1);
        QCOMPARE(Settings(path).value(prefix + QStringLiteral("/defaultFields"), QString()).toString(), defaults);
        // A stored order holds also when the table's own differs.
        model.setSortingOrder(LiveDataModel::Ascending);
        QCOMPARE(model.getDefaultSortingOrder(), 1);
    }
};

QTEST_GUILESS_MAIN(TestFilterResult)
#include "tst_filterresult.moc"
