/*
 * Qt Test cases for the sorting proxy that stands between a live table model and its view. Most
 * cases fill a market store, build a source model on it, attach a proxy, and then change the
 * source or the sort to see which rows, values and signals come out of the proxy. The row-move
 * cases use a plain string list instead, so that the move handling is seen apart from live data.
 * The set-up slot must run first, since later cases rely on the field tables and time zone it
 * prepares. Expected orders are derived from the small fixed set of listings defined at the top.
 */
#include "livetablefixture.h"
#include "../common/localzone.h"
#include "../common/qmlwarningcheck.h"

#include <livedatasortfilterproxymodel.h>
#include <timezone.h>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTimeZone>

#include <ctime>
#include <limits>

using namespace LiveTableFixture;

namespace {

// NaN is neither less than, greater than nor equal to a number, itself included, so a plain "less
// than" gives no usable order for it. The comparison needs a rule of its own, which
// nanSortsLastBothWays checks.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// A list that keeps its own order, as the predefined top lists do.
class PredefinedModel : public LiveDataModel
{
public:
    using LiveDataModel::LiveDataModel;
    // This flag is what sets the model apart from a plain LiveDataModel here. With it as the
    // source, sortsRows() on the proxy is false and the rows keep the source's order, whatever
    // sort was asked for.
    bool predefined() const override { return true; }
};

// Five listings: symbol, last, % change.
struct FiveListings : Market
{
    // Ids 1 to 5 follow the alphabet, but the two numeric columns order the symbols differently.
    // By last price, ascending: DDD 5, BBB 9.5, AAA 12, EEE 20, CCC 100. By change, ascending: EEE
    // -2, BBB -0.5, CCC 0.25, AAA 1.5, DDD 3. Sorting by the wrong column therefore gives a
    // visibly wrong list. Many expected orders below depend on these numbers, so changing one
    // means working those orders out again.
    FiveListings()
    {
        add(1, QStringLiteral("AAA"), {{F::eLast, 12.0f}, {F::ePercChange, 1.5f}});
        add(2, QStringLiteral("BBB"), {{F::eLast, 9.5f}, {F::ePercChange, -0.5f}});
        // The three-digit price tells a numeric sort from a text sort: as text, "100" comes before
        // "12" and "5", as a number it comes after both.
        add(3, QStringLiteral("CCC"), {{F::eLast, 100.0f}, {F::ePercChange, 0.25f}});
        add(4, QStringLiteral("DDD"), {{F::eLast, 5.0f}, {F::ePercChange, 3.0f}});
        add(5, QStringLiteral("EEE"), {{F::eLast, 20.0f}, {F::ePercChange, -2.0f}});
    }
};

// A proxy set up as QML sets one up: properties, then completion.
void complete(LiveDataSortFilterProxyModel &proxy, LiveDataModel *source, const QByteArray &role,
              Qt::SortOrder order)
{
    // The role name set between the two calls takes effect at componentComplete(), so leaving out
    // that last call would leave the rows in source order. Callers that pass an empty role get the
    // rows in the order the source holds them.
    proxy.classBegin();
    proxy.setSource(source);
    proxy.setSortRole(role);
    proxy.setSortOrder(order);
    proxy.componentComplete();
}

// An invalid value becomes an empty string rather than being skipped, so entry n of the result is
// always row n of the model.
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.data(model.index(row, 0), role).toString();
    return values;
}

} // namespace

// Qt Test calls the private slots in the order declared, and a slot whose name ends in _data
// supplies the rows for the slot it is named after. The cases share no members. Within a case the
// market is declared before the model and the model before the proxy, because the model holds a
// pointer to the store and the proxy one to the model; locals are destroyed in reverse, so the
// user always goes before what it uses.
class TestLiveDataProxy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Qt Test runs this slot once, before the first case. tzset() makes the C library read its
        // zone from the environment, and it comes before TimeZone::init().
        QmlWarningCheck::install();
        SerialMessageHandler::install();
        tzset();
        TimeZone::init();
        SimpleListingFieldEnum::fillFields();
    }

    void withoutALiveTable()
    {
        QStringListModel other(QStringList{QStringLiteral("x")});
        LiveDataSortFilterProxyModel proxy;
        // setSource() takes live tables and leaves the source null for another kind of model. The
        // queries then answer with neutral values: 0 rows, no role names, -1 for a key or height,
        // an invalid value. Saving a height and removing a row have no result to compare; the case
        // just has to get past them. The inherited setSourceModel() does accept a plain model,
        // which the row-move cases make use of.
        proxy.setSource(&other);
        QVERIFY(!proxy.sourceModel());
        QCOMPARE(proxy.count(), 0);
        QVERIFY(proxy.roleNames().isEmpty());
        QCOMPARE(proxy.roleKey("419"), -1);
        QVERIFY(!proxy.getValue(0, key(F::eLast)).isValid());
        QCOMPARE(proxy.getSavedHeight(), -1);
        proxy.saveHeight(10);
        proxy.removeRow(0);
        QCOMPARE(proxy.displayRow(0, {role(F::eLast)}), QStringList());
    }

    void sortRoleTakesEffectAtCompletion()
    {
        FiveListings market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA BBB CCC DDD EEE"));
        LiveDataSortFilterProxyModel proxy;
        proxy.classBegin();
        proxy.setSource(&model);
        proxy.setSortOrder(Qt::DescendingOrder);
        proxy.setSortRole(key(F::eLast).toLatin1());
        // Before completion the name is only stored.
        QCOMPARE(proxy.getSortRole(), key(F::eLast));
        // The qualified call asks the base class for the role really used in sorting, while
        // getSortRole() returns the name as it was set. Before completion the two differ: the name
        // is already that of the last price, but the base class still has its default,
        // Qt::DisplayRole, and the rows are in source order.
        QCOMPARE(proxy.QSortFilterProxyModel::sortRole(), int(Qt::DisplayRole));
        QCOMPARE(symbolsOf(proxy), symbolsOf(model));
        proxy.componentComplete();
        QCOMPARE(proxy.QSortFilterProxyModel::sortRole(), role(F::eLast));
        // Numbers compare as numbers: 100 above 9.50.
        QCOMPARE(symbolsOf(proxy), (QStringList{QStringLiteral("CCC"), QStringLiteral("EEE"), QStringLiteral("AAA"),
                                                QStringLiteral("BBB"), QStringLiteral("DDD")}));

        // Setting the same role again must not lay the rows out again. An unknown name becomes
        // role -1, the same answer roleKey() gives, and the five rows stay, because a sort role
        // that means nothing must not filter anything out.
        QSignalSpy layouts(&proxy, &QAbstractItemModel::layoutChanged);
        proxy.setSortRole(key(F::eLast).toLatin1());
        QCOMPARE(layouts.count(), 0);
        proxy.setSortRole("nothing");
        QCOMPARE(proxy.QSortFilterProxyModel::sortRole(), -1);
        QCOMPARE(proxy.rowCount(), 5);
    }

    void sortOrderSortsEveryTime()
    {
        FiveListings market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA BBB CCC DDD EEE"));
        LiveDataSortFilterProxyModel proxy;
        // The tester is attached before the source is set, so it follows the source change and the
        // first sort as well as the later steps. In QtTest mode a broken model rule, such as a row
        // count that disagrees with the signals, is reported as a failure of the running case.
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        complete(proxy, &model, key(F::ePercChange).toLatin1(), Qt::AscendingOrder);
        QCOMPARE(symbolsOf(proxy), (QStringList{QStringLiteral("EEE"), QStringLiteral("BBB"), QStringLiteral("CCC"),
                                                QStringLiteral("AAA"), QStringLiteral("DDD")}));
        QSignalSpy layouts(&proxy, &QAbstractItemModel::layoutChanged);
        proxy.setSortOrder(Qt::AscendingOrder);
        // The number of layout signals in one sort is measured rather than assumed. The second
        // call with the same order must add as many again, giving twice the first count, so a
        // shortcut that returns early for an unchanged order would fail here. This is the opposite
        // of setSortRole(), where a repeated value does nothing.
        const int once = layouts.count();
        QVERIFY(once > 0);
        proxy.setSortOrder(Qt::AscendingOrder);
        QCOMPARE(layouts.count(), 2 * once);
        proxy.setSortOrder(Qt::DescendingOrder);
        QCOMPARE(symbolsOf(proxy), (QStringList{QStringLiteral("DDD"), QStringLiteral("AAA"), QStringLiteral("CCC"),
                                                QStringLiteral("BBB"), QStringLiteral("EEE")}));
    }

    void nanSortsLastBothWays_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("expected");
        // CCC holds the NaN and ends both lists, while the other four rows are reversed between
        // them. The expected descending list is therefore not the ascending one read backwards.
        QTest::newRow("ascending") << int(Qt::AscendingOrder)
                                   << QStringList{QStringLiteral("EEE"), QStringLiteral("BBB"), QStringLiteral("AAA"),
                                                  QStringLiteral("DDD"), QStringLiteral("CCC")};
        QTest::newRow("descending") << int(Qt::DescendingOrder)
                                    << QStringList{QStringLiteral("DDD"), QStringLiteral("AAA"), QStringLiteral("BBB"),
                                                   QStringLiteral("EEE"), QStringLiteral("CCC")};
    }
    void nanSortsLastBothWays()
    {
        QFETCH(int, order);
        QFETCH(QStringList, expected);
        FiveListings market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA BBB CCC DDD EEE"));
        // This replaces CCC's 0.25 before the proxy exists, so the first sort already meets the
        // NaN. For a descending sort QSortFilterProxyModel swaps the two sides of the comparison;
        // treating NaN simply as the largest number would put CCC first there, so the comparison
        // has to take the direction into account.
        model.commitDataChanges(batch(3, {{F::ePercChange, NaN}}));
        LiveDataSortFilterProxyModel proxy;
        complete(proxy, &model, key(F::ePercChange).toLatin1(), Qt::SortOrder(order));
        QCOMPARE(symbolsOf(proxy), expected);
    }

    void textColumnsCompareAsText()
    {
        FiveListings market;
        // The halted flag changes DDD's status letter from "r" to "h". If the letter took part in
        // the comparison, "hDDD" would fall below "rAAA" and DDD would come last in the descending
        // list instead of second.
        market.set(4, {{F::eHalted, 1.0f}});
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("EEE DDD CCC BBB AAA"));
        LiveDataSortFilterProxyModel proxy;
        complete(proxy, &model, "419", Qt::DescendingOrder);
        // "hDDD" sorts as DDD.
        QCOMPARE(symbolsOf(proxy), (QStringList{QStringLiteral("EEE"), QStringLiteral("DDD"), QStringLiteral("CCC"),
                                                QStringLiteral("BBB"), QStringLiteral("AAA")}));
    }

    void batchIsResortedOnceAndAnnouncedOnce()
    {
        FiveListings market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA BBB CCC DDD EEE"));
        LiveDataSortFilterProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        complete(proxy, &model, key(F::ePercChange).toLatin1(), Qt::DescendingOrder);
        // The index is taken on EEE, which with -2.0 is in the last row, 4, of the descending
        // list. It must point to the same listing after the batch, when EEE has 9.0 and row 0; a
        // view's selection or current item depends on this kind of index being carried over.
        const QPersistentModelIndex followed = proxy.index(symbolsOf(proxy).indexOf(QStringLiteral("EEE")), 0);
        QSignalSpy layouts(&proxy, &QAbstractItemModel::layoutChanged);
        QSignalSpy changes(&proxy, &QAbstractItemModel::dataChanged);
        LiveDataHelper::ChangedValues values;
        // EEE goes from the bottom to the top and DDD from the top to the bottom, while AAA
        // changes in a column that is not the sort column. So one batch holds changes that move
        // rows and one that does not.
        values.insert(ListingId(5), {{F::ePercChange, 9.0f}});
        values.insert(ListingId(4), {{F::ePercChange, -9.0f}});
        values.insert(ListingId(1), {{F::eLast, 13.0f}});
        model.commitDataChanges(values);
        QCOMPARE(symbolsOf(proxy), (QStringList{QStringLiteral("EEE"), QStringLiteral("AAA"), QStringLiteral("CCC"),
                                                QStringLiteral("BBB"), QStringLiteral("DDD")}));
        // Three listings changed, yet there is one layout change and one data change. The data
        // change spans proxy rows 0 to 4, which are positions after the sort. Sorting or
        // announcing per listing would raise these counts.
        QCOMPARE(layouts.count(), 1);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(changes.at(0).at(1).toModelIndex().row(), 4);
        QCOMPARE(followed.row(), 0);
        QCOMPARE(proxy.data(followed, role(F::eSymbol)).toString(), QStringLiteral("rEEE"));

        // A change outside a batch is passed on for its row alone.
        changes.clear();
        model.refreshView();
        QCOMPARE(changes.count(), 1);
        // Id 99 is not in the table, so the batch touches no row and the count stays where
        // refreshView() left it.
        model.commitDataChanges(batch(99, {{F::eLast, 1.0f}}));
        QCOMPARE(changes.count(), 1);
    }

    void insertedRowsAppearInPlace()
    {
        FiveListings market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA BBB"));
        LiveDataSortFilterProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        complete(proxy, &model, key(F::eLast).toLatin1(), Qt::AscendingOrder);
        // The spy is created after completion, so it leaves out the signals of attaching the
        // source. Adding CCC and DDD then gives two signals, one per row, and the removal below
        // gives the third.
        QSignalSpy counts(&proxy, &LiveDataSortFilterProxyModel::countChanged);
        model.addListing(QStringLiteral("CCC DDD"));
        QCOMPARE(symbolsOf(proxy), (QStringList{QStringLiteral("DDD"), QStringLiteral("BBB"), QStringLiteral("AAA"),
                                                QStringLiteral("CCC")}));
        QCOMPARE(counts.count(), 2);
        QCOMPARE(proxy.count(), 4);
        // DDD is row 0 of the proxy but row 3 of the source, where it was added last. Passing the
        // row number on unmapped would remove AAA instead.
        proxy.removeRow(0); // DDD, through the mapping
        QCOMPARE(symbolsOf(model), (QStringList{QStringLiteral("AAA"), QStringLiteral("BBB"), QStringLiteral("CCC")}));
        QCOMPARE(counts.count(), 3);
        // With DDD gone, the cheapest listing is BBB, shown as its tone letter followed by the
        // text. Three rows are left, 0 to 2, so row 3 is just past the end and gives an invalid
        // value.
        QCOMPARE(proxy.getValue(0, key(F::eLast)), QVariant(QStringLiteral("b9.50")));
        QVERIFY(!proxy.getValue(3, key(F::eLast)).isValid());
    }

    // A sort set on the proxy leaves a predefined list in its own order, and
    // every operation of the proxy names the row it shows.
    void predefinedListsKeepTheirOrder()
    {
        FiveListings market;
        PredefinedModel model(QStringLiteral("Top"), &market.store);
        // Entries are written as id, star, symbol, with ids that match the market's. The list
        // order CCC, AAA, BBB differs from the ascending price order BBB, AAA, CCC, so a sort that
        // wrongly took effect would show.
        model.deserialize(QStringLiteral("Top|3*CCC|1*AAA|2*BBB"));
        LiveDataSortFilterProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        complete(proxy, &model, key(F::eLast).toLatin1(), Qt::AscendingOrder);
        // Checks one row number through the different ways of asking: the mapping, symbolOf(),
        // getValue() and displayRow(). The first two expected forms differ by the status letter:
        // the symbol cell reads "rCCC", while symbolOf() and the first entry of displayRow() give
        // plain "CCC".
        const auto namesTheRowsShown = [&proxy](const QStringList &ranked) {
            QCOMPARE(column(proxy, role(F::eSymbol)).join(QLatin1Char(' ')),
                     QStringLiteral("r") + ranked.join(QStringLiteral(" r")));
            for (int row = 0; row < ranked.size(); ++row) {
                QCOMPARE(proxy.mapToSource(proxy.index(row, 0)).row(), row);
                QCOMPARE(proxy.symbolOf(row), ranked.at(row));
                QCOMPARE(proxy.getValue(row, key(F::eSymbol)).toString(), QStringLiteral("r") + ranked.at(row));
                QCOMPARE(proxy.displayRow(row, {role(F::eSymbol)}).value(0), ranked.at(row));
            }
        };
        namesTheRowsShown({QStringLiteral("CCC"), QStringLiteral("AAA"), QStringLiteral("BBB")});
        // A failing QCOMPARE inside the lambda returns from the lambda alone. Without this check
        // the case would carry on after a failure and act on a proxy already known to be wrong.
        if (QTest::currentTestFailed())
            return;
        proxy.setSortOrder(Qt::DescendingOrder);
        // The order asked for is still recorded although the rows do not follow it. It has to be,
        // so that it can be applied when a user list becomes the source.
        QCOMPARE(proxy.sortOrder(), Qt::DescendingOrder);
        namesTheRowsShown({QStringLiteral("CCC"), QStringLiteral("AAA"), QStringLiteral("BBB")});
        if (QTest::currentTestFailed())
            return;
        // The row removed is the one shown there.
        proxy.removeRow(1);
        QCOMPARE(symbolsOf(model), (QStringList{QStringLiteral("CCC"), QStringLiteral("BBB")}));
        namesTheRowsShown({QStringLiteral("CCC"), QStringLiteral("BBB")});
        if (QTest::currentTestFailed())
            return;
    }

    // The sort asked for follows the source: a user list is sorted, a
    // predefined list shown in its own order, and the user list sorted again.
    void sortFollowsTheSourceKind()
    {
        FiveListings market;
        LiveDataModel mine(QStringLiteral("Mine"), &market.store);
        mine.addListing(QStringLiteral("AAA BBB CCC"));
        PredefinedModel top(QStringLiteral("Top"), &market.store);
        top.deserialize(QStringLiteral("Top|3*CCC|1*AAA|2*BBB"));
        LiveDataSortFilterProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        complete(proxy, &mine, key(F::eLast).toLatin1(), Qt::AscendingOrder);
        const QStringList byLast{QStringLiteral("BBB"), QStringLiteral("AAA"), QStringLiteral("CCC")};
        QCOMPARE(symbolsOf(proxy), byLast);
        QVERIFY(proxy.sortsRows());
        // Neither the role nor the order is set again from here on. The proxy keeps what it was
        // asked for and decides by the kind of source whether to use it, which is why the return
        // to the user list gives BBB 9.5, AAA 12, CCC 100 with no further call.
        proxy.setSource(&top);
        QVERIFY(!proxy.sortsRows());
        for (int row = 0; row < top.rowCount(); ++row)
            QCOMPARE(proxy.mapToSource(proxy.index(row, 0)).row(), row);
        proxy.setSource(&mine);
        QCOMPARE(symbolsOf(proxy), byLast);
        QCOMPARE(proxy.getValue(0, key(F::eSymbol)), QVariant(QStringLiteral("rBBB")));
    }

    // A proxy that shows the source's rows as they are passes a row move on
    // as a move, so a view keeps its row items; one that orders the rows
    // lays them out again. Either way its rows show the source's rows after
    // the move, and an index kept on a row follows it.
    void sourceRowMovesReachTheView_data()
    {
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        // The destination is the row the block is put in front of, counted before the move. Moving
        // row 0 to 3 puts A in front of D, so A ends up in row 2; moving rows 1 and 2 to 4 puts B
        // and C in front of E.
        QTest::addColumn<int>("destination");
        QTest::addColumn<QStringList>("after");
        const QStringList down{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("D"),
                               QStringLiteral("E")};
        const QStringList up{QStringLiteral("A"), QStringLiteral("E"), QStringLiteral("B"), QStringLiteral("C"),
                             QStringLiteral("D")};
        const QStringList block{QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("B"), QStringLiteral("C"),
                                QStringLiteral("E")};
        QTest::newRow("as they are, down") << false << 0 << 1 << 3 << down;
        QTest::newRow("as they are, up") << false << 4 << 1 << 1 << up;
        QTest::newRow("as they are, two rows") << false << 1 << 2 << 4 << block;
        QTest::newRow("ordered, down") << true << 0 << 1 << 3 << down;
        QTest::newRow("ordered, up") << true << 4 << 1 << 1 << up;
    }
    void sourceRowMovesReachTheView()
    {
        QFETCH(bool, sorted);
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(int, destination);
        QFETCH(QStringList, after);
        QStringListModel source(
            {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E")});
        LiveDataSortFilterProxyModel proxy;
        // The inherited setter is needed here, since setSource() would not take a string list.
        proxy.setSourceModel(&source);
        // Without a live table every row compares equal: the order stays
        // the source's, but through the base class's sorted mapping.
        if (sorted)
            static_cast<QSortFilterProxyModel &>(proxy).sort(0);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QString kept = source.stringList().at(first);
        // The index sits on the first row that will move, and its text is kept beside it so that
        // the two can be compared once the row numbers have changed.
        const QPersistentModelIndex held = proxy.index(first, 0);
        QSignalSpy moves(&proxy, &QAbstractItemModel::rowsMoved);
        int layouts = 0;
        connect(&proxy, &QAbstractItemModel::layoutChanged, this, [&layouts] { ++layouts; });
        QVERIFY(source.moveRows(QModelIndex(), first, count, QModelIndex(), destination));
        // The source's own result is checked first, so that a wrong expectation in the data is not
        // mistaken for a fault in the mapping.
        QCOMPARE(source.stringList(), after);
        // The proxy's own data() reads a live table only: its rows are read
        // through its mapping.
        QStringList shown;
        for (int row = 0; row < proxy.rowCount(); ++row)
            shown << proxy.mapToSource(proxy.index(row, 0)).data().toString();
        QCOMPARE(shown, after);
        // Exactly one kind of signal is expected: a row move when rows pass through as they are, a
        // layout change when the base class maps them. Sending both would make a view handle the
        // same move twice.
        QCOMPARE(moves.count(), sorted ? 0 : 1);
        QCOMPARE(layouts, sorted ? 1 : 0);
        if (!sorted) {
            // The arguments of rowsMoved are parent, first, last, destination parent, destination.
            // The last row is inclusive, so two rows from row 1 give 1 and 2, and the destination
            // is still counted as before the move.
            const QList<QVariant> move = moves.first();
            QCOMPARE(move.at(1).toInt(), first);
            QCOMPARE(move.at(2).toInt(), first + count - 1);
            QCOMPARE(move.at(4).toInt(), destination);
        }
        QVERIFY(held.isValid());
        QCOMPARE(proxy.mapToSource(held).data().toString(), kept);
    }

    // Moves keep following the rows as the proxy turns to its own sorted
    // mapping and back, several moves in each.
    void movesFollowTheRowsAsTheMappingChanges()
    {
        QStringListModel source(
            {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E")});
        LiveDataSortFilterProxyModel proxy;
        proxy.setSourceModel(&source);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy moves(&proxy, &QAbstractItemModel::rowsMoved);
        const auto shown = [&proxy]() {
            QStringList rows;
            for (int row = 0; row < proxy.rowCount(); ++row)
                rows << proxy.mapToSource(proxy.index(row, 0)).data().toString();
            return rows;
        };
        // The first round starts from A B C D E. The two unsorted moves give B C A D E and then B
        // E C A D; the two sorted ones give B A D E C and then E B A D C. The later rounds start
        // from whatever order is left, so a mapping kept from an earlier phase would show up as a
        // wrong row.
        for (int round = 0; round < 3; ++round) {
            QVERIFY(source.moveRows(QModelIndex(), 0, 1, QModelIndex(), 3));
            QVERIFY(source.moveRows(QModelIndex(), 4, 1, QModelIndex(), 1));
            QCOMPARE(shown(), source.stringList());
            QCOMPARE(moves.count(), 2);
            // Clearing here lets the sorted half expect zero moves and lets the next round count
            // from zero again.
            moves.clear();
            // Sorted: the base class maps the rows, and a move changes the layout.
            static_cast<QSortFilterProxyModel &>(proxy).sort(0);
            QVERIFY(source.moveRows(QModelIndex(), 1, 2, QModelIndex(), 5));
            QVERIFY(source.moveRows(QModelIndex(), 3, 1, QModelIndex(), 0));
            QCOMPARE(shown(), source.stringList());
            QCOMPARE(moves.count(), 0);
            // Sorting by column -1 takes the base class back to the source's order, after which
            // the next round expects rowsMoved signals again.
            static_cast<QSortFilterProxyModel &>(proxy).sort(-1);
            QCOMPARE(shown(), source.stringList());
        }
    }

    void rowShadingFollowsTheProxyRow()
    {
        FiveListings market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA BBB CCC"));
        LiveDataSortFilterProxyModel proxy;
        complete(proxy, &model, key(F::eLast).toLatin1(), Qt::AscendingOrder);
        const QColor base(40, 40, 40);
        // Sorted by price, row 0 shows BBB, which is row 1 in the source, and row 1 shows AAA,
        // which is row 0 there. Shading by the source row would swap the two colours and break the
        // stripes on screen. lighter(150) is half as bright again, so 40 becomes 60.
        QCOMPARE(proxy.getRowColor(0, base), base.lighter(150));
        QCOMPARE(proxy.getRowColor(1, base), base);
        // The height is kept in the model and the proxy passes it through both ways: 321 stored in
        // the model is read from the proxy, and 123 stored through the proxy is found in the
        // model.
        model.saveHeight(321);
        QCOMPARE(proxy.getSavedHeight(), 321);
        proxy.saveHeight(123);
        QCOMPARE(model.getSavedHeight(), 123);
    }

    void countIsTheSourceRowCount()
    {
        FiveListings market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA BBB"));
        LiveDataSortFilterProxyModel proxy;
        QSignalSpy counts(&proxy, &LiveDataSortFilterProxyModel::countChanged);
        complete(proxy, &model, QByteArray(), Qt::AscendingOrder);
        QCOMPARE(proxy.count(), 2);
        // How often attaching a source announces the count is left open, so at least once is
        // enough. Clearing is held to exactly one signal, even though two rows go.
        QVERIFY(counts.count() >= 1);
        counts.clear();
        model.clearLiveDataModel();
        QCOMPARE(proxy.count(), 0);
        QCOMPARE(counts.count(), 1);
    }

    void shownValues_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("shown");
        // The letter is "s" because the case sets eSSR on this listing; without a flag the symbol
        // cells in this file begin with "r".
        QTest::newRow("symbol with its letter") << role(F::eSymbol) << QVariant(QStringLiteral("sAAA"));
        QTest::newRow("percentage") << role(F::ePercChange) << QVariant(QStringLiteral("+1.50 %"));
        QTest::newRow("time") << role(F::eTime) << QVariant(QStringLiteral("09:45:00"));
        QTest::newRow("price cell") << role(F::eLast) << QVariant(QStringLiteral("b12.00"));
        QTest::newRow("indicator without value") << 430 << QVariant(QStringLiteral("-"));
        // Field roles are the field number plus 256, so 100 lies below the first of them and gives
        // an invalid value. That differs from a known role without a value, which shows "-".
        QTest::newRow("not a field role") << 100 << QVariant();
    }
    void shownValues()
    {
        QFETCH(int, role);
        QFETCH(QVariant, shown);
        FiveListings market;
        // The instant is built in an explicit New York zone, so the expected "09:45:00" does not
        // depend on the zone of the machine running the test.
        const qint64 time = QDateTime(QDate(2024, 3, 5), QTime(9, 45), QTimeZone(QByteArrayLiteral("America/New_York")))
                                .toMSecsSinceEpoch();
        market.set(1, {{F::eSSR, 1.0f}, {F::eTime, time}});
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA"));
        LiveDataSortFilterProxyModel proxy;
        complete(proxy, &model, QByteArray(), Qt::AscendingOrder);
        QCOMPARE(proxy.data(proxy.index(0, 0), role), shown);
    }

    // A last trade from before a daylight-saving change in either zone (the
    // Friday before, read on Monday) keeps the New York time it was made at,
    // wherever the trader sits; the table's own cells and the proxy's agree.
    void timeColumnsReadTheTradesOwnNewYorkTime_data()
    {
        // This call has to come first: it declares the columns that the extra row below fills, and
        // a row cannot be added to a table without columns.
        LocalZone::addClockChangeRows();
        // The trade of the same day, after the local change.
        QTest::newRow("sydney, same day") << QByteArray("Australia/Sydney") << QDate(2026, 4, 6) << QDate(2026, 4, 6);
    }
    void timeColumnsReadTheTradesOwnNewYorkTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, today);
        QFETCH(QDate, earlierDay);
        // The object needs a name although nothing reads it. An unnamed temporary would be
        // destroyed at the end of this statement, before the cells are read.
        const LocalZone local(zone, LocalZone::newYork(today, QTime(10, 0)));
        // For the extra Sydney row, 15:59:30 in New York on 6 April is 05:59:30 on 7 April in
        // Sydney, 14 hours ahead. Formatting in local time would therefore give a clearly
        // different text.
        const qint64 last = LocalZone::newYork(earlierDay, QTime(15, 59, 30)).toMSecsSinceEpoch();
        const qint64 high = LocalZone::newYork(earlierDay, QTime(9, 31, 2)).toMSecsSinceEpoch();

        FiveListings market;
        market.set(1, {{F::eTime, last}, {F::eLastHighTime, high}});
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA"));
        LiveDataSortFilterProxyModel proxy;
        complete(proxy, &model, QByteArray(), Qt::AscendingOrder);
        QCOMPARE(model.data(model.index(0, 0), role(F::eTime)), QVariant(QStringLiteral("15:59:30")));
        QCOMPARE(model.data(model.index(0, 0), role(F::eLastHighTime)), QVariant(QStringLiteral("09:31:02")));
        QCOMPARE(proxy.data(proxy.index(0, 0), role(F::eTime)), QVariant(QStringLiteral("15:59:30")));
    }

    // The last trade's time is an instant like the last change's: shown as
    // its New York time of day, sorted by the instant. Read as a price it
    // showed "1,797.43 B" on every row and sorted by a float, which cannot
    // tell trades apart within about two minutes.
    void lastTradeTimeIsATime_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("before"); // AAA 10:00:05, BBB 10:01:05, CCC 10:00:35
        QTest::addColumn<QStringList>("after");  // then AAA trades at 10:01:35
        QTest::newRow("ascending") << int(Qt::AscendingOrder)
                                   << QStringList{QStringLiteral("AAA"), QStringLiteral("CCC"), QStringLiteral("BBB"),
                                                  QStringLiteral("DDD")}
                                   << QStringList{QStringLiteral("CCC"), QStringLiteral("BBB"), QStringLiteral("AAA"),
                                                  QStringLiteral("DDD")};
        QTest::newRow("descending") << int(Qt::DescendingOrder)
                                    << QStringList{QStringLiteral("BBB"), QStringLiteral("CCC"), QStringLiteral("AAA"),
                                                   QStringLiteral("DDD")}
                                    << QStringList{QStringLiteral("AAA"), QStringLiteral("BBB"), QStringLiteral("CCC"),
                                                   QStringLiteral("DDD")};
    }
    void lastTradeTimeIsATime()
    {
        QFETCH(int, order);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        const QDate day(2026, 12, 16);
        const LocalZone local(QByteArray("Europe/Berlin"), LocalZone::newYork(day, QTime(11, 0)));
        // The trades are 30 seconds apart on purpose. Milliseconds since the epoch are near
        // 1.797e12 here, between 2^40 and 2^41, where neighbouring floats are 2^17 = 131,072 ms
        // apart, about 131 seconds. A sort through a float could not be relied on to separate
        // them.
        const auto at = [&day](int minute, int second) {
            return LocalZone::newYork(day, QTime(10, minute, second)).toMSecsSinceEpoch();
        };
        FiveListings market;
        market.set(1, {{F::eLastTradeTime, at(0, 5)}});
        market.set(2, {{F::eLastTradeTime, at(1, 5)}});
        market.set(3, {{F::eLastTradeTime, at(0, 35)}});
        // DDD has not traded: it shows no time and, as a missing value does,
        // sorts after every time in both directions.
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA BBB CCC DDD"));
        LiveDataSortFilterProxyModel proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        complete(proxy, &model, key(F::eLastTradeTime).toLatin1(), Qt::SortOrder(order));
        // Works on its own copy of the list and puts DDD at the end, so the rule for a missing
        // time holds for both directions whatever the data row says.
        const auto expect = [](QStringList traded) {
            traded.removeAll(QStringLiteral("DDD"));
            return traded + QStringList{QStringLiteral("DDD")};
        };
        QCOMPARE(symbolsOf(proxy), expect(before));
        const int rowOfAAA = symbolsOf(proxy).indexOf(QStringLiteral("AAA"));
        // Each role yields a text and a tone. A time has no tone, so the second string is empty,
        // and the "-" for a missing time has none either.
        QCOMPARE(proxy.displayRow(rowOfAAA, {role(F::eLastTradeTime)}),
                 (QStringList{QStringLiteral("10:00:05"), QString()}));
        const int rowOfDDD = symbolsOf(proxy).indexOf(QStringLiteral("DDD"));
        QCOMPARE(proxy.displayRow(rowOfDDD, {role(F::eLastTradeTime)}), (QStringList{QStringLiteral("-"), QString()}));

        // The new time goes into the store as well as into the batch, so both agree. AAA moves
        // from the earliest trade to the latest, 10:01:35, which takes it to the other end of the
        // traded rows.
        market.set(1, {{F::eLastTradeTime, at(1, 35)}});
        model.commitDataChanges(batch(1, {{F::eLastTradeTime, at(1, 35)}}));
        QCOMPARE(symbolsOf(proxy), expect(after));
        QCOMPARE(proxy.displayRow(symbolsOf(proxy).indexOf(QStringLiteral("AAA")), {role(F::eLastTradeTime)}),
                 (QStringList{QStringLiteral("10:01:35"), QString()}));
        // The table's own sort reads it the same way.
        model.sortModel(key(F::eLastTradeTime), order == Qt::AscendingOrder ? 0 : 1);
        QCOMPARE(symbolsOf(model), expect(after));
    }

    void displayRowTextsAndTones()
    {
        FiveListings market;
        market.set(1, {{F::eHalted, 1.0f}});
        LiveDataModel model(QStringLiteral("T"), &market.store);
        model.addListing(QStringLiteral("AAA BBB"));
        // BBB falls from 9.50 to 9.25, which turns its price tone to "r", while AAA's untouched
        // price keeps "b". The tone of the change column follows the sign instead: "g" for +1.50
        // and "r" for -0.50.
        model.commitDataChanges(batch(2, {{F::eLast, 9.25f}}));
        model.getItems(1)->setValue(role(F::eVolume), QStringLiteral("-"));
        LiveDataSortFilterProxyModel proxy;
        complete(proxy, &model, QByteArray(), Qt::AscendingOrder);
        // The result holds two strings per role, so five roles give ten, and the role at position
        // i has its text at 2i and its tone at 2i + 1. Cells that show "-" have an empty tone.
        const QVariantList roles{role(F::eSymbol), role(F::eLast), role(F::ePercChange), role(F::eVolume), 430};
        QCOMPARE(proxy.displayRow(0, roles),
                 (QStringList{QStringLiteral("AAA"), QStringLiteral("h"), QStringLiteral("12.00"), QStringLiteral("b"),
                              QStringLiteral("+1.50 %"), QStringLiteral("g"), QStringLiteral("-"), QString(),
                              QStringLiteral("-"), QString()}));
        QCOMPARE(proxy.displayRow(1, roles),
                 (QStringList{QStringLiteral("BBB"), QString(), QStringLiteral("9.25"), QStringLiteral("r"),
                              QStringLiteral("-0.50 %"), QStringLiteral("r"), QStringLiteral("-"), QString(),
                              QStringLiteral("-"), QString()}));
        QCOMPARE(proxy.symbolOf(1), QStringLiteral("BBB"));
        QCOMPARE(proxy.rowOfSymbol(QStringLiteral("BBB")), 1);
        QCOMPARE(proxy.rowOfSymbol(QStringLiteral("ZZZ")), -1);
    }

    void columnChooserCatalogue()
    {
        FiveListings market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        LiveDataSortFilterProxyModel proxy;
        proxy.setSource(&model);
        const QVariantList fields = proxy.columnCatalogue();
        QVERIFY(!fields.isEmpty());
        for (const QVariant &field : fields) {
            const QVariantMap entry = field.toMap();
            QCOMPARE(entry.value(QStringLiteral("name")).toString(),
                     SimpleListingFieldEnum::getFieldName(entry.value(QStringLiteral("role")).toInt() - 256, 0));
            // Needed besides the comparison above, which would also pass if both names were empty.
            QVERIFY(!entry.value(QStringLiteral("name")).toString().isEmpty());
        }
        // A fixed number, so adding or removing an indicator means changing it here too.
        QCOMPARE(proxy.indicatorNames().size(), 23);
        QCOMPARE(proxy.indicatorParameters(QStringLiteral("Stochastic FastK")),
                 (QStringList{QStringLiteral("fastKPERIOD"), QStringLiteral("fastDPERIOD"), QStringLiteral("fastDMA")}));
        // Column keys come in two forms. A number is a role, here 256 plus the field number of the
        // last price; otherwise it is an indicator name followed by settings separated by bars. In
        // the title the interval stands by itself and the other parameter goes inside braces.
        QCOMPARE(proxy.columnTitle(QStringLiteral("258")), SimpleListingFieldEnum::getFieldName(F::eLast, 0));
        QCOMPARE(proxy.columnTitle(QStringLiteral("EMA|interval=5m|period=20")),
                 QStringLiteral("EMA[Interval=5m{period=20}]"));
    }

    void testerThroughLiveChanges()
    {
        FiveListings market;
        LiveDataModel model(QStringLiteral("T"), &market.store);
        LiveDataSortFilterProxyModel proxy;
        // Watches an empty proxy from the start. Most steps below have no expected order of their
        // own; the tester is what checks that signals, counts and indexes stay consistent through
        // them.
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        complete(proxy, &model, key(F::ePercChange).toLatin1(), Qt::AscendingOrder);
        model.addListing(QStringLiteral("CCC AAA"));
        model.addListing(QStringLiteral("EEE BBB DDD"));
        for (int round = 0; round < 3; ++round) {
            LiveDataHelper::ChangedValues values;
            // Gives the five listings distinct values that reshuffle each round, as multiples of 7
            // do not repeat modulo 11 within five ids. Round 0 gives 2, -2, 5, 1, -3, so the order
            // is EEE, BBB, DDD, AAA, CCC; round 1 gives 5, 1, -3, 4, 0, so it becomes CCC, EEE,
            // BBB, DDD, AAA.
            for (int id = 1; id <= 5; ++id)
                values.insert(ListingId(id), {{F::ePercChange, float((id * 7 + round * 3) % 11) - 5.0f}});
            model.commitDataChanges(values);
        }
        model.removeRow(1);
        model.switchDay();
        model.switchDay();
        proxy.setSortOrder(Qt::DescendingOrder);
        // Reorders the source by price while the proxy sorts by change, so the mapping has to be
        // rebuilt under a sort that is already in force.
        model.sortModel(key(F::eLast), 1);
        model.clearLiveDataModel();
        QCOMPARE(proxy.rowCount(), 0);
    }
};

// Supplies main() and runs the slots. The moc output is included after it because the Q_OBJECT
// class is defined in this source file and its generated code needs to see the whole class.
QTEST_MAIN(TestLiveDataProxy)
#include "tst_livedataproxy.moc"
