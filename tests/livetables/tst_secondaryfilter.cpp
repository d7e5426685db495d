// The secondary filter of live tables and of their proxy, compiled by the
// screener's compiler over a store that knows markets, sectors and stock
// types.
#include "livetablefixture.h"
#include "../common/qmlwarningcheck.h"

#include <filtercompiler.h>
#include <filtercondition.h>
#include <filterconditioncompiler.h>
#include <livedatasortfilterproxymodel.h>
#include <timezone.h>

#include <QAbstractItemModelTester>

#include <QThread>

#include <atomic>
#include <ctime>
#include <thread>

using namespace LiveTableFixture;

namespace {

// Listings 1 to 4 are known (markets 1 to 6, a sector of the table, stock
// types 0 to 28); 5 to 9 are not, each for one reason.
struct KnownMarket : Market
{
    KnownMarket()
    {
        // The values sit on the bounds that the tests ask for. AAA's Last is exactly 10 and DDD's
        // 9.99 is just below it, DDD's Volume is exactly 100000 and CCC's exactly 900000. CCC also
        // takes the upper ends of the known ranges, market 6 and stock type 28, and DDD the lower
        // ones, 1 and 0.
        known(1, QStringLiteral("AAA"), F::NASDAQ, 0, {{F::eLast, 10.0f}, {F::eVolume, qlonglong(50000)}});
        known(2, QStringLiteral("BBB"), F::NYSE, 3, {{F::eLast, 20.0f}, {F::eVolume, qlonglong(150000)}});
        known(3, QStringLiteral("CCC"), 6, 28, {{F::eLast, 0.5f}, {F::eVolume, qlonglong(900000)}});
        known(4, QStringLiteral("DDD"), 1, 0, {{F::eLast, 9.99f}, {F::eVolume, qlonglong(100000)}});
        add(5, QStringLiteral("NOMKT"), {{F::eSector, QStringLiteral("Technology")}, {F::eStockType, 0}});
        add(6, QStringLiteral("MKT7"),
            {{F::eMarketId, 7}, {F::eSector, QStringLiteral("Technology")}, {F::eStockType, 0}});
        add(7, QStringLiteral("NOSEC"), {{F::eMarketId, int(F::NASDAQ)}, {F::eStockType, 0}});
        add(8, QStringLiteral("TYPE29"),
            {{F::eMarketId, int(F::NASDAQ)}, {F::eSector, QStringLiteral("Finance")}, {F::eStockType, 29}});
        add(9, QStringLiteral("NOTYPE"), {{F::eMarketId, int(F::NASDAQ)}, {F::eSector, QStringLiteral("Finance")}});
        // The sector table is the store's, filled when the initial data ends.
        store.finishProcessingInitialData();
    }
    // Adds a listing that passes the test for known ones. The sector follows the id, odd for
    // Technology and even for Finance, and the three fields set here replace any that the caller
    // passed in values.
    void known(int id, const QString &symbol, int market, int stockType, FieldValueMap values)
    {
        values.insert(F::eMarketId, market);
        values.insert(F::eSector, id % 2 ? QStringLiteral("Technology") : QStringLiteral("Finance"));
        values.insert(F::eStockType, stockType);
        add(id, symbol, values);
    }
};

// The nine symbols in one text separated by spaces, the form in which addListing is given several
// symbols at once.
const QString kAll = QStringLiteral("AAA BBB CCC DDD NOMKT MKT7 NOSEC TYPE29 NOTYPE");

// The screener's compiler for the lifetime of a test.
struct InstalledCompiler
{
    // setCompiler is handed the address of this member, so the object has to be declared before
    // the models that use it. Locals are destroyed in reverse order, which leaves the compiler
    // installed until the models are gone.
    FilterCompiler compiler;
    InstalledCompiler() { FilterCondition::setCompiler(&compiler); }
    ~InstalledCompiler() { FilterCondition::setCompiler(nullptr); }
};

// Passes listings with an odd id, counts the conditions it builds and
// deletes, and records the texts it is given.
class CountingCompiler : public FilterConditionCompiler
{
public:
    struct Odd : FilterCondition
    {
        // Points at the counter of the compiler that built the condition. That compiler must
        // outlive its conditions, since the destructor writes through this pointer.
        int *deleted;
        explicit Odd(int *deleted) : deleted(deleted) {}
        ~Odd() override { ++*deleted; }
        // The answer depends on the listing id alone, whatever the store holds, so a test knows
        // the kept rows in advance: of S1 to S6 it keeps S1, S3 and S5. A null item is rejected.
        bool filter(QSharedPointer<LiveDataItem> item, ListingDatastore *, ListingDatastore::Day) const override
        {
            return item && item->getListingId().toInt() % 2 == 1;
        }
        void getUsedFields(QSet<int> &) const override {}
    };
    int built = 0;
    int deleted = 0;
    QStringList calls;

    CountingCompiler() { FilterCondition::setCompiler(this); }
    ~CountingCompiler() override { FilterCondition::setCompiler(nullptr); }

    std::unique_ptr<FilterCondition> createFilterFromXML(const QString &, ListingDatastore *,
                                                         WatchlistController *) override
    {
        return nullptr;
    }
    std::unique_ptr<FilterCondition> createFilterFromString_v0(const QString &conditions, ListingDatastore *datastore,
                                                               const QString &markets, const QString &stockTypes,
                                                               const QString &sectors,
                                                               const QString &listingIds) override
    {
        // One line per call, its parts joined by slashes and ending in 1 when a store was given.
        // The empty text with the default lists and no listing ids reads "/ALL/ALL/ALL//1", where
        // the double slash marks the empty id list.
        calls << QStringList{conditions, markets, stockTypes, sectors, listingIds,
                             QString::number(datastore != nullptr)}
                     .join(QLatin1Char('/'));
        ++built;
        // The condition belongs to the caller from here on. The compiler keeps no pointer to it
        // and learns of its end through the counter.
        return std::make_unique<Odd>(&deleted);
    }
};

// Takes the proxy by hand through the steps a QML engine would take: begin, set the properties,
// complete.
void complete(LiveDataSortFilterProxyModel &proxy, LiveDataModel *source)
{
    proxy.classBegin();
    proxy.setSource(source);
    proxy.componentComplete();
}

// Works on its own copy of the list. It serves the proxy tests that set no sort role and so check
// which rows are shown, not their order.
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// The first group of tests sets the condition on the table itself, which takes rejected rows out
// for good. The second sets it on the proxy, which hides rows and can show them again while its
// table keeps them all. Tests about bounds and known listings use the real compiler; those about
// ownership, signals and locking use CountingCompiler, whose verdict needs no market data.
class TestSecondaryFilter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QmlWarningCheck::install();
        SerialMessageHandler::install();
        tzset();
        TimeZone::init();
        SimpleListingFieldEnum::fillFields();
    }
    // Objects given to deleteLater wait for an event loop that does not run between two tests.
    // Sending their events here destroys them before the next test starts.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // --- The table ---------------------------------------------------------------

    void emptyTextKeepsOnlyKnownListings()
    {
        KnownMarket market;
        InstalledCompiler compiler;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(kAll);
        QCOMPARE(model.rowCount(), 9);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy counts(&model, &LiveDataModel::rowCountChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // An empty text is still a condition: it sets no bound of its own, but listings without a
        // known market, sector and stock type go.
        model.setSecondaryFilterCondition(QString());
        QCOMPARE(symbolsOf(model), (QStringList{"AAA", "BBB", "CCC", "DDD"}));
        // Five rows leave, nine down to four, and the count is announced once for the whole
        // filter.
        QCOMPARE(counts.count(), 1);
        // In symbol order the rejected rows follow the known ones: one run,
        // announced once.
        QCOMPARE(removed.count(), 1);
        for (int row = 0; row < model.rowCount(); ++row)
            QVERIFY(model.filterRows(row));
    }

    void bounds_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QStringList>("kept");
        // A pair of bounds around 10: AAA at exactly 10 passes both inclusive forms and fails the
        // strict one, while DDD at 9.99 passes the upper bound only.
        QTest::newRow("inclusive lower") << "(Last >= 10)" << QStringList{"AAA", "BBB"};
        QTest::newRow("inclusive upper") << "(Last <= 10)" << QStringList{"AAA", "CCC", "DDD"};
        QTest::newRow("strict lower") << "(Last > 10)" << QStringList{"BBB"};
        QTest::newRow("volume bound") << "(Volume >= 100000)" << QStringList{"BBB", "CCC", "DDD"};
        // AAA passes the price and fails on its volume of 50000, CCC passes the volume and fails
        // on its price of 0.5. Only BBB and DDD meet both.
        QTest::newRow("both") << "(Last >= 1) AND (Volume >= 100000)" << QStringList{"BBB", "DDD"};
        // BBB gets in by its price of 20 and CCC by its volume of exactly 900000. DDD, with 9.99
        // and 100000, meets neither side.
        QTest::newRow("either") << "(Last >= 15) OR (Volume >= 900000)" << QStringList{"BBB", "CCC"};
        // AAA has no Bid: a missing value passes no comparison.
        QTest::newRow("missing value") << "(Bid >= 0)" << QStringList{"BBB"};
    }
    void bounds()
    {
        QFETCH(QString, condition);
        QFETCH(QStringList, kept);
        KnownMarket market;
        // BBB alone gets a Bid, so the row on missing values has one listing that can pass.
        market.set(2, {{F::eBid, 19.5f}});
        InstalledCompiler compiler;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(kAll);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy counts(&model, &LiveDataModel::rowCountChanged);
        model.setSecondaryFilterCondition(condition);
        QCOMPARE(symbolsOf(model), kept);
        // One count signal also where the rejected rows lie apart. The strict lower bound, for
        // one, removes AAA above BBB and all the rows below it.
        QCOMPARE(counts.count(), 1);
    }

    void widerConditionBringsNoRowBack()
    {
        KnownMarket market;
        InstalledCompiler compiler;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(kAll);
        model.setSecondaryFilterCondition(QStringLiteral("(Last >= 15)"));
        QCOMPARE(symbolsOf(model), QStringList{"BBB"});
        // AAA, CCC and DDD would all pass this condition, yet the first one has taken them out of
        // the table, and a new condition tests only the rows that are left.
        model.setSecondaryFilterCondition(QStringLiteral("(Last >= 0)"));
        QCOMPARE(symbolsOf(model), QStringList{"BBB"});
    }

    void removedListingIsStillInTheTable()
    {
        KnownMarket market;
        InstalledCompiler compiler;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(kAll);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSecondaryFilterCondition(QStringLiteral("(Last >= 15)"));
        // Set up just before the call under test, so that the list holds the boxes of this call
        // alone.
        RecordedBoxes recorded;
        model.addListing(QStringLiteral("AAA"));
        // Adding the symbol neither brings the filtered row back nor makes a second one; the user
        // is told that it is there already.
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(recorded.boxes.size(), 1);
        QVERIFY2(recorded.boxes.first().text.startsWith(QStringLiteral("Symbol AAA is already added")),
                 qPrintable(recorded.boxes.first().text));
    }

    void keptRowsStayInStepWithTheTable()
    {
        // After the filter, removing and adding rows still finds each row's
        // own place.
        KnownMarket market;
        InstalledCompiler compiler;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.addListing(kAll);
        model.setSecondaryFilterCondition(QStringLiteral("(Volume >= 100000)"));
        QCOMPARE(symbolsOf(model), (QStringList{"BBB", "CCC", "DDD"}));
        // Takes BBB away, which moves CCC to row 0 and DDD to row 1. If the table's lookup from
        // listing to row still held the places from before the filter or the removal, the value
        // for listing 4 below would land in the wrong row or in none.
        model.removeRow(0);
        QCOMPARE(symbolsOf(model), (QStringList{"CCC", "DDD"}));
        model.commitDataChanges(batch(4, {{F::eLast, 11.0f}}));
        // The text has one character ahead of the number, which mid(1) drops before the digits are
        // compared.
        QCOMPARE(model.data(model.index(1, 0), role(F::eLast)).toString().mid(1), QStringLiteral("11.00"));
    }

    void replacedConditionsAreDeleted()
    {
        Market market;
        for (int id = 1; id <= 6; ++id)
            market.add(id, QStringLiteral("S%1").arg(id));
        // Declared outside the block below, so that it is still there to count the condition that
        // the model's destructor deletes.
        CountingCompiler compiler;
        {
            LiveDataModel model(QStringLiteral("T"), &market.store);
            model.addListing(QStringLiteral("S1 S2 S3 S4 S5 S6"));
            QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
            QSignalSpy counts(&model, &LiveDataModel::rowCountChanged);
            QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
            model.setSecondaryFilterCondition(QStringLiteral("(Last >= 1)"));
            QCOMPARE(symbolsOf(model), (QStringList{"S1", "S3", "S5"}));
            // S2, S4 and S6 have kept rows between them, so they go as three separate removals,
            // with one count signal after all of them.
            QCOMPARE(removed.count(), 3);
            QCOMPARE(counts.count(), 1);
            QCOMPARE(compiler.deleted, 0);
            // The empty text is compiled like any other, so the condition before it is replaced
            // and deleted. S1, S3 and S5 all pass again: no row goes, and the count is announced
            // all the same.
            model.setSecondaryFilterCondition(QString());
            QCOMPARE(compiler.deleted, 1);
            QCOMPARE(counts.count(), 2);
            QCOMPARE(compiler.calls, (QStringList{QStringLiteral("(Last >= 1)/ALL/ALL/ALL//1"),
                                                  QStringLiteral("/ALL/ALL/ALL//1")}));
        }
        // Two conditions built and two deleted: the first when it was replaced, the second with
        // the model.
        QCOMPARE(compiler.built, 2);
        QCOMPARE(compiler.deleted, 2);
    }

    void manyRunsAreAnnouncedAsAReset()
    {
        // Every other row rejected: 40 runs, past which one reset stands
        // for the removals.
        Market market;
        QStringList symbols;
        for (int id = 1; id <= 80; ++id) {
            // Padding to three digits makes the order by symbol the same as the order by id, S002
            // before S010, which the row arithmetic below depends on.
            market.add(id, QStringLiteral("S%1").arg(id, 3, 10, QLatin1Char('0')));
            symbols << QStringLiteral("S%1").arg(id, 3, 10, QLatin1Char('0'));
        }
        CountingCompiler compiler;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(symbols.join(QLatin1Char(' ')));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy counts(&model, &LiveDataModel::rowCountChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setSecondaryFilterCondition(QStringLiteral("(Last >= 1)"));
        QCOMPARE(model.rowCount(), 40);
        // The reset stands in place of the removals, not beside them. A view must get one or the
        // other, or it would take the same rows away twice.
        QCOMPARE(removed.count(), 0);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(counts.count(), 1);
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(symbolsOf(model).at(row), symbols.at(2 * row));
        // The kept rows still take live values in their own places.
        model.commitDataChanges(batch(79, {{F::eLast, 7.0f}}));
        // Kept row r holds id 2r + 1, so listing 79 is found in the last row, 39.
        QCOMPARE(model.data(model.index(39, 0), role(F::eLast)).toString().mid(1), QStringLiteral("7.00"));
        RecordedBoxes recorded;
        // S002 went with the reset and is still known to the table, just as after single removals.
        model.addListing(QStringLiteral("S002"));
        QCOMPARE(recorded.boxes.size(), 1);
    }

    void filterRowsOutsideTheTable_data()
    {
        QTest::addColumn<bool>("withCondition");
        QTest::newRow("no condition") << false;
        QTest::newRow("condition") << true;
    }
    void filterRowsOutsideTheTable()
    {
        QFETCH(bool, withCondition);
        Market market;
        market.add(1, QStringLiteral("S1"));
        market.add(2, QStringLiteral("S2"));
        CountingCompiler compiler;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("S1 S2"));
        // CountingCompiler rejects S2 here, which leaves one row and makes row 1 the first one
        // outside. Without a condition both rows stay and the first one outside is row 2.
        if (withCondition)
            model.setSecondaryFilterCondition(QString());
        QVERIFY(model.filterRows(0));
        // A row outside the table is rejected whether or not a condition is set.
        QVERIFY(!model.filterRows(-1));
        QVERIFY(!model.filterRows(model.rowCount()));
    }

    void workersSeeTheConditionUnderTheModelLock()
    {
        // A worker that holds the model lock keeps the old condition and
        // the rows in force until it lets go; the GUI thread does not wait
        // for it, the new condition comes once the lock is free.
        Market market;
        for (int id = 1; id <= 4; ++id)
            market.add(id, QStringLiteral("S%1").arg(id));
        CountingCompiler compiler;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("S1 S2 S3 S4"));
        model.setSecondaryFilterCondition(QStringLiteral("(Last >= 1)"));
        QCOMPARE(model.rowCount(), 2);
        // The GUI thread waits for this flag before it sets the new condition, so that the lock is
        // certainly held by then.
        std::atomic<bool> locked{false};
        int rowsSeen = -1;
        int deletedSeen = -1;
        // A thread the sanitizer sees joined.
        std::thread worker([&] {
            model.tryLock(-1);
            locked = true;
            // Keeps the lock long enough for the GUI thread to make its call in the meantime. What
            // the worker reads after the pause must still be the old state.
            QThread::msleep(100);
            rowsSeen = model.getItemList()->size();
            deletedSeen = compiler.deleted;
            model.unlock();
        });
        while (!locked)
            QThread::yieldCurrentThread();
        model.setSecondaryFilterCondition(QString());
        // The call has returned and the old condition is still alive, because the worker may be
        // using it under the lock.
        QCOMPARE(compiler.deleted, 0);
        // The join comes before the two results are read. They are plain ints, and the end of the
        // thread is what makes its writes visible here.
        worker.join();
        QCOMPARE(rowsSeen, 2);
        QCOMPARE(deletedSeen, 0);
        // The replacement is completed from the event loop, which QTRY_COMPARE keeps running while
        // it waits.
        QTRY_COMPARE(compiler.deleted, 1);
    }

    // --- The proxy -------------------------------------------------------------

    void proxyHidesRowsInItselfOnly()
    {
        KnownMarket market;
        InstalledCompiler compiler;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(kAll);
        LiveDataSortFilterProxyModel proxy;
        complete(proxy, &model);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy counts(&proxy, &LiveDataSortFilterProxyModel::countChanged);
        QSignalSpy removed(&proxy, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&proxy, &QAbstractItemModel::rowsInserted);

        proxy.setSecondaryFilterCondition(QStringLiteral("(Last >= 10)"));
        QCOMPARE(symbolsOf(proxy), (QStringList{"AAA", "BBB"}));
        QCOMPARE(model.rowCount(), 9);
        // The proxy's count stays at the number of rows in its table, 9, although it shows two.
        // Code that needs the visible rows has to ask rowCount.
        QCOMPARE(proxy.count(), 9);
        QVERIFY(removed.count() >= 1);
        // How many runs the proxy splits the removals into is left open; the test only asks for
        // one count signal with each of them.
        QCOMPARE(counts.count(), removed.count());

        // A wider condition shows hidden rows again.
        counts.clear();
        removed.clear();
        proxy.setSecondaryFilterCondition(QString());
        QCOMPARE(sorted(symbolsOf(proxy)), (QStringList{"AAA", "BBB", "CCC", "DDD"}));
        QVERIFY(inserted.count() >= 1);
        QCOMPARE(counts.count(), inserted.count() + removed.count());
        QCOMPARE(proxy.count(), 9);

        // A row the table gains is tested on arrival.
        market.known(10, QStringLiteral("EEE"), F::AMEX, 0, {{F::eLast, 3.0f}});
        market.add(11, QStringLiteral("FFF"), {{F::eMarketId, 9}, {F::eSector, QStringLiteral("Finance")},
                                              {F::eStockType, 0}});
        counts.clear();
        model.addListing(QStringLiteral("EEE FFF"));
        QCOMPARE(sorted(symbolsOf(proxy)), (QStringList{"AAA", "BBB", "CCC", "DDD", "EEE"}));
        QCOMPARE(proxy.count(), 11);
        QCOMPARE(counts.count(), 1);
    }

    void proxyConditionFollowsLiveValues()
    {
        KnownMarket market;
        InstalledCompiler compiler;
        LiveDataModel model(QStringLiteral("T"), &market.store, nullptr, false);
        model.addListing(kAll);
        LiveDataSortFilterProxyModel proxy;
        complete(proxy, &model);
        // Sorting by symbol fixes the order of the rows, so the lists can be compared directly.
        proxy.setSortRole(key(F::eSymbol).toLatin1());
        proxy.setSortOrder(Qt::AscendingOrder);
        proxy.setSecondaryFilterCondition(QStringLiteral("(Last >= 10)"));
        QCOMPARE(symbolsOf(proxy), (QStringList{"AAA", "BBB"}));
        // The store gets the new values before the table announces them, so the condition finds
        // the same prices in both. CCC rises from 0.5 to 12 and comes in, AAA falls from 10 to 1
        // and drops out, both in one batch.
        market.set(3, {{F::eLast, 12.0f}});
        market.set(1, {{F::eLast, 1.0f}});
        LiveDataHelper::ChangedValues values = batch(3, {{F::eLast, 12.0f}});
        values.insert(ListingId(1), {{F::eLast, 1.0f}});
        model.commitDataChanges(values);
        QCOMPARE(symbolsOf(proxy), (QStringList{"BBB", "CCC"}));
    }

    void proxyConditionDiesWithTheProxy()
    {
        Market market;
        market.add(1, QStringLiteral("S1"));
        market.add(2, QStringLiteral("S2"));
        CountingCompiler compiler;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("S1 S2"));
        {
            LiveDataSortFilterProxyModel proxy;
            complete(proxy, &model);
            proxy.setSecondaryFilterCondition(QStringLiteral("(Last >= 1)"));
            QCOMPARE(symbolsOf(proxy), QStringList{"S1"});
            proxy.setSecondaryFilterCondition(QStringLiteral("(Last >= 2)"));
            // Replacing the condition deletes the first one at once; the second goes with the
            // proxy at the end of the block.
            QCOMPARE(compiler.deleted, 1);
        }
        QCOMPARE(compiler.deleted, 2);
        QCOMPARE(compiler.calls.last(), QStringLiteral("(Last >= 2)/ALL/ALL/ALL//1"));
        // S2 was hidden in the proxy only, so the table still has both rows once the proxy is
        // gone.
        QCOMPARE(model.rowCount(), 2);
    }

    void proxyWithoutATableKeepsNoCondition()
    {
        CountingCompiler compiler;
        LiveDataSortFilterProxyModel proxy;
        // The expected message has to be registered before the call that prints it. The test also
        // fails if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("keeps no secondary filter")));
        proxy.setSecondaryFilterCondition(QStringLiteral("(Last >= 1)"));
        QCOMPARE(compiler.built, 0);
        QCOMPARE(proxy.rowCount(), 0);

        // A table set later shows every row.
        Market market;
        // An even id, which CountingCompiler's condition would reject. The row can show up below
        // only if the text given earlier was not kept for later.
        market.add(2, QStringLiteral("S2"));
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("S2"));
        proxy.setSource(&model);
        QCOMPARE(proxy.rowCount(), 1);
    }
};

// Supplies main and runs the private slots in the order of their declaration. The moc output is
// included after the class because a Q_OBJECT class in a source file has no header for it to come
// from.
QTEST_MAIN(TestSecondaryFilter)
#include "tst_secondaryfilter.moc"
