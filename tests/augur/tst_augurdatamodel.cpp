/*
 * Tests a list model whose rows hold a listing's triggers, tick counts and ladder of support and
 * resistance levels. A test puts listings into the store and adds rows with addStock, which reads
 * prices and volumes from that store. It then sends trades or updates and looks at roles, signals
 * or the live item from findItem. The store lasts for the whole run while the model is new for
 * each test, so what one test stores is still there for the next. Two seeded random tests hold the
 * model against a plain list of numbers and against the rules in levelreference.h.
 */
#include <augurdatamodel.h>
#include <augurpredictionlevelswidget.h>

#include <globalevents.h>
#include <listingdatastore.h>
#include <utilities.h>

#include <QLocale>
#include <QPersistentModelIndex>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>
#include "../core/serialmessagehandler.h"
#include "levelreference.h"
#include "../common/qmlwarningcheck.h"

using Levels = QList<QPair<double, int>>;
using F = SimpleListingFieldEnum;

namespace {

// One store serves every test: listings are never removed from it, so each
// test function works on listing numbers of its own (number 900 is never put
// in the store).
ListingDatastore *store = nullptr;
// Raised by 1000 before each test function and each of its data rows, so the same small number
// names a new listing each time. Numbers passed to lid must stay below 1000, or they run into the
// next test's range.
int idBase = 0;

// Valid only inside a test function, after init has moved idBase on; the same n means another
// listing in the next test.
ListingId lid(int n)
{
    return ListingId(idBase + n);
}

// The keys of values are listing fields held as plain ints, cast back to the enum here. This only
// fills the store; a row appears in the model once addStock is called, and addStock reads the
// store at that moment, so the listing has to come first.
void addListing(int n, const QString &symbol, const QHash<int, QVariant> &values = {})
{
    FieldValueMap map;
    map.insert(F::eSymbol, symbol);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        map.insert(F::Type(it.key()), it.value());
    store->setValues(map, lid(n), ListingDatastore::Today);
}

// Goes from a role's name back to its number, so the tests read data the way QML does, by name. A
// name the model lacks becomes role -1, and a misspelt name therefore shows up as a failed
// comparison, not as a crash.
QVariant roleOf(const AugurDataModel &model, int row, const QByteArray &name)
{
    return model.data(model.index(row, 0), model.roleNames().key(name, -1));
}

QStringList symbolsInOrder(const AugurDataModel &model)
{
    QStringList symbols;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QVariant symbol = roleOf(model, row, "symbol");
        symbols << (symbol.isValid() ? symbol.toString() : QStringLiteral("<none>"));
    }
    return symbols;
}

} // namespace

class TestAugurDataModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void roleNamesAndRange();
    void addReadsTheStoreAndPlacesTheLevels();
    void addingAgainUpdatesTheRow();
    void updateRemoveAndRemoveAll();
    void roleTable_data();
    void roleTable();
    void centPricesShowAsSent_data();
    void centPricesShowAsSent();
    void changeWithoutPreviousClose();
    void ticksFromTrades();
    void firstTradeAfterUnknownLastPrice_data();
    void firstTradeAfterUnknownLastPrice();
    void unknownListingGetsNoRow();
    void supportTaps();
    void resistanceTapsAndSeveralAtOnce();
    void noTapsWhileCountingIsOff();
    void tradeUpdatesTheLadder();
    void listingValues();
    void supportAndResistanceLookups();
    void rowsFoundAsTheListDoes_data();
    void rowsFoundAsTheListDoes();
    void tradesAsTheRulesSay_data();
    void tradesAsTheRulesSay();
    void predictionForSymbol();
    void sortByEveryKey_data();
    void sortByEveryKey();
    void sortByStoreDerivedKeys_data();
    void sortByStoreDerivedKeys();
    void sortKeepsPersistentIndexes();
    void viewRequests();
    void ladderReachesTheWidgetThroughQml();

private:
    // Replaced by init before each test and dropped by cleanup after it, so rows and the counting
    // switch never carry over. It works on the shared store, which must outlive it.
    std::unique_ptr<AugurDataModel> model;
};

void TestAugurDataModel::initTestCase()
{
    QmlWarningCheck::install();
    SerialMessageHandler::install();
    // The expected texts use a comma for thousands and a point for decimals, as in "1,000.00".
    // Without a fixed default locale they would depend on the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    store = new ListingDatastore;
    // QSignalSpy can record only argument types the meta-type system knows. These two are the
    // arguments of layoutChanged, which sortByEveryKey spies on.
    qRegisterMetaType<QList<QPersistentModelIndex>>();
    qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
}

void TestAugurDataModel::init()
{
    // The number range moves on before the model is built, so whatever the test adds is new to the
    // store as well as to the model.
    idBase += 1000;
    model = std::make_unique<AugurDataModel>(store);
}

void TestAugurDataModel::cleanup()
{
    model.reset();
}

// Pins the role numbers as well as the names: they run without a gap from Qt::UserRole in this
// order, so a new role in the middle would shift the numbers of those behind it.
void TestAugurDataModel::roleNamesAndRange()
{
    const QHash<int, QByteArray> names = model->roleNames();
    const QList<QByteArray> expected{"symbol", "min", "support", "supportTaps", "shortDelta", "shortDeltaProgress",
                                     "shortSignal", "max", "resistance", "resistanceTaps", "longDelta",
                                     "longDeltaProgress", "longSignal", "last", "change", "volume", "float",
                                     "mktCap", "shortRatio", "upticksRatio", "downticksRatio", "upticksCount",
                                     "downticksCount", "pivot"};
    // The size check catches an extra role, which the loop over the expected names would not
    // notice.
    QCOMPARE(names.size(), 24);
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(names.value(Qt::UserRole + i), expected.at(i));

    addListing(1, QStringLiteral("AAA"), {{F::eLast, 10.0f}});
    model->addStock(lid(1), 20, 10, 1, 2, 10, {}, {});
    QCOMPARE(model->rowCount(), 1);
    // Offset 23 is the last role, pivot, and 24 the first number past it. A role outside the
    // range, a row past the end and an invalid index must each give an invalid value.
    QVERIFY(model->data(model->index(0, 0), Qt::UserRole + 23).isValid());
    QVERIFY(!model->data(model->index(0, 0), Qt::UserRole + 24).isValid());
    QVERIFY(!model->data(model->index(0, 0), Qt::DisplayRole).isValid());
    QVERIFY(!model->data(model->index(1, 0), Qt::UserRole).isValid());
    QVERIFY(!model->data(QModelIndex(), Qt::UserRole).isValid());
}

// Follows one addStock call through its results: values copied from the store, the change worked
// out from them, triggers and ticks taken from the arguments, and both level indexes placed.
void TestAugurDataModel::addReadsTheStoreAndPlacesTheLevels()
{
    addListing(7, QStringLiteral("LVL"),
               {{F::eLast, 9.80f}, {F::ePrevDayClose, 9.0f}, {F::eShortInterestRatio, 2.5f},
                {F::eVolume, qint64(1500000)}, {F::eFloat, qint64(25000000)}});
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);

    // Resistances: start rule picks index 1 (tapped); supports: untapped, the
    // price rule gives 1 (9.80 is past 9.875, the first price below 10.00).
    model->addStock(lid(7), 10.5, 9.5, 3, 4, 10.0, {{10.5, 0}, {11.0, 2}, {11.5, 0}},
                    {{10.0, 0}, {9.5, 0}, {9.0, 0}});
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 0);

    // findItem hands out the model's own item, not a copy, so later changes to the row are visible
    // through the same pointer.
    const auto item = model->findItem(lid(7));
    QVERIFY(item);
    // Compared with what the store gives back, not with the literal passed in, because the row
    // must agree with the store even where that keeps the value in another form.
    QCOMPARE(item->lastPrice, store->getValue(lid(7), F::eLast).toFloat());
    QCOMPARE(item->previousClose, 9.0f);
    QCOMPARE(item->shortRatio, 2.5f);
    QCOMPARE(item->volume, store->getValue(lid(7), F::eVolume).toFloat());
    QCOMPARE(item->floatShares, 25000000.0f);
    QCOMPARE(item->marketCap, store->getValue(lid(7), F::eMarketCapitalization).toFloat());
    // With 9.80 against a close of 9.00 this is 0.80 * 100 / 9, about 8.9 percent. The operations
    // stand in the order that gives the same float as the model.
    QCOMPARE(item->changePercent, (item->lastPrice - 9.0f) * 100.0f / 9.0f);
    QCOMPARE(item->pivot, 10.0f);
    QCOMPARE(item->buyTrigger, 10.5f);
    QCOMPARE(item->sellTrigger, 9.5f);
    QCOMPARE(item->upTicks, 3);
    QCOMPARE(item->downTicks, 4);
    QCOMPARE(item->resistanceLevel, 1);
    QCOMPARE(item->supportLevel, 1);
    // The ladder keeps its own copies of both indexes, the last price and the pivot. Whoever holds
    // only the ladder sees nothing else, so they must match the item from the start.
    QCOMPARE(item->levels->resistanceIndex, 1);
    QCOMPARE(item->levels->supportIndex, 1);
    QCOMPARE(item->levels->lastPrice, item->lastPrice);
    QCOMPARE(item->levels->pivot, 10.0f);

    // Start levels: taps 0, 3, 0, 2 start at 3 whatever the price says.
    addListing(8, QStringLiteral("TAP"), {{F::eLast, 10.0f}});
    model->addStock(lid(8), 0, 0, 0, 0, 10.0, {}, {{9.9, 0}, {9.8, 3}, {9.7, 0}, {9.6, 2}});
    QCOMPARE(model->findItem(lid(8))->supportLevel, 3);
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(inserted.at(1).at(1).toInt(), 1);
}

// A second addStock for the same listing acts as an update: triggers and tick counts are replaced,
// while the ladder, the pivot and the level index stay. A level reached during the session is
// therefore not lost when the listing is sent again.
void TestAugurDataModel::addingAgainUpdatesTheRow()
{
    addListing(1, QStringLiteral("AAA"), {{F::eLast, 9.8f}});
    model->addStock(lid(1), 11, 9, 1, 2, 10.0, {{10.5, 0}}, {{10.0, 0}, {9.5, 0}, {9.0, 0}});
    const auto item = model->findItem(lid(1));
    // Kept to show that the ladder is the same object afterwards, as a holder of this pointer
    // would otherwise be cut off from later trades.
    const AugurPredictionLevelsPtr ladder = item->levels;
    QCOMPARE(item->supportLevel, 1);

    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // Each argument differs from the first call, and the new ladder has one tapped support at 1.0.
    // If it were taken over, the pivot would be 20 and the support index 0 instead of 1.
    model->addStock(lid(1), 12, 8, 5, 6, 20.0, {{30.0, 1}}, {{1.0, 1}});
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(inserted.count(), 0);
    QVERIFY(changed.count() >= 1);
    QCOMPARE(item->buyTrigger, 12.0f);
    QCOMPARE(item->sellTrigger, 8.0f);
    QCOMPARE(item->upTicks, 5);
    QCOMPARE(item->downTicks, 6);
    QCOMPARE(item->levels, ladder);
    QCOMPARE(item->pivot, 10.0f);
    QCOMPARE(item->supportLevel, 1);

    model->removeStock(lid(1));
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(!model->findItem(lid(1)));
}

void TestAugurDataModel::updateRemoveAndRemoveAll()
{
    addListing(1, QStringLiteral("AAA"), {{F::eLast, 1.0f}});
    addListing(2, QStringLiteral("BBB"), {{F::eLast, 2.0f}});
    addListing(3, QStringLiteral("CCC"), {{F::eLast, 3.0f}});
    // Each pivot equals the listing's number, so a row can still be recognised after others have
    // been removed.
    for (int id : {1, 2, 3})
        model->addStock(lid(id), 1, 1, 0, 0, id, {}, {});

    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    model->updateStock(lid(2), 4.5, 3.5, 9, 8);
    QCOMPARE(changed.count(), 3); // refreshView: every row
    QCOMPARE(model->findItem(lid(2))->buyTrigger, 4.5f);
    QCOMPARE(model->findItem(lid(2))->downTicks, 8);
    // An update for a listing without a row must neither add one nor refresh the view, so the
    // count stays at 3.
    model->updateStock(lid(99), 1, 1, 1, 1);
    QCOMPARE(changed.count(), 3);

    // Two signals report a removal: the inherited one carries the parent and the first and last
    // row, the model's own one carries the symbol. Neither may be sent for a listing that has no
    // row.
    QSignalSpy removedRows(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy rowRemoved(model.get(), &AugurDataModel::rowRemoved);
    model->removeStock(lid(99));
    QCOMPARE(rowRemoved.count(), 0);
    QCOMPARE(removedRows.count(), 0);
    model->removeStock(lid(2));
    QCOMPARE(rowRemoved.count(), 1);
    QCOMPARE(rowRemoved.at(0).at(0).toString(), QStringLiteral("BBB"));
    QCOMPARE(removedRows.at(0).at(1).toInt(), 1);
    QCOMPARE(removedRows.at(0).at(2).toInt(), 1);
    QCOMPARE(symbolsInOrder(*model), (QStringList{QStringLiteral("AAA"), QStringLiteral("CCC")}));
    // The index follows the rows that moved up.
    QCOMPARE(model->findItem(lid(3))->pivot, 3.0f);
    model->tradeOccurred(lid(3), 3.5f);
    QCOMPARE(roleOf(*model, 1, "upticksCount").toInt(), 1);

    // Both remaining rows go in a single removal, from 0 to 1. On an empty model removeAll must
    // send nothing, because there is no valid row range to announce.
    model->removeAll();
    QCOMPARE(removedRows.count(), 2);
    QCOMPARE(removedRows.at(1).at(1).toInt(), 0);
    QCOMPARE(removedRows.at(1).at(2).toInt(), 1);
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(!model->findItem(lid(1)));
    model->removeAll();
    QCOMPARE(removedRows.count(), 2);
}

// Each line names a row by its symbol, a role and the value wanted. An invalid QVariant means the
// role must have no value, which differs from a value of 0 or an empty text.
void TestAugurDataModel::roleTable_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QByteArray>("role");
    QTest::addColumn<QVariant>("expected");

    // TRIG: S 10, B 20, low 9.5, high 21, last 15, support 14 (3 taps), resistance 16 (5 taps).
    QTest::newRow("symbol") << "TRIG" << QByteArray("symbol") << QVariant(QStringLiteral("TRIG"));
    // The low of 9.5 is 0.5 under the sell trigger 10, so (9.5 - 10) / 10 gives -5.0%.
    QTest::newRow("min below the sell trigger") << "TRIG" << QByteArray("min") << QVariant(QStringLiteral("-5.0%"));
    QTest::newRow("support") << "TRIG" << QByteArray("support") << QVariant(QStringLiteral("14.00"));
    // Taps are given as a fraction of ten, so 3 taps read 0.3 and 5 taps read 0.5.
    QTest::newRow("supportTaps") << "TRIG" << QByteArray("supportTaps") << QVariant(0.3f);
    // The sell trigger minus the current support, 10 - 14. The long side subtracts the other way
    // round, resistance minus buy trigger, 16 - 20, so both are negative when the level lies
    // between the two triggers.
    QTest::newRow("shortDelta") << "TRIG" << QByteArray("shortDelta") << QVariant(QStringLiteral("-4.00"));
    // The last price 15 is 5 away from the trigger and the support is 4 away from it, and 5 / 4 =
    // 1.25. With a distance to divide by, the value is a text; the cases without one expect a
    // float 0.
    QTest::newRow("shortDeltaProgress") << "TRIG" << QByteArray("shortDeltaProgress")
                                        << QVariant(QStringLiteral("1.25"));
    QTest::newRow("shortSignal") << "TRIG" << QByteArray("shortSignal") << QVariant(QStringLiteral("10.00"));
    QTest::newRow("max above the buy trigger") << "TRIG" << QByteArray("max") << QVariant(QStringLiteral("5.0%"));
    QTest::newRow("resistance") << "TRIG" << QByteArray("resistance") << QVariant(QStringLiteral("16.00"));
    QTest::newRow("resistanceTaps") << "TRIG" << QByteArray("resistanceTaps") << QVariant(0.5f);
    QTest::newRow("longDelta") << "TRIG" << QByteArray("longDelta") << QVariant(QStringLiteral("-4.00"));
    QTest::newRow("longDeltaProgress") << "TRIG" << QByteArray("longDeltaProgress")
                                       << QVariant(QStringLiteral("1.25"));
    QTest::newRow("longSignal") << "TRIG" << QByteArray("longSignal") << QVariant(QStringLiteral("20.00"));
    QTest::newRow("last") << "TRIG" << QByteArray("last") << QVariant(QStringLiteral("15.00"));
    QTest::newRow("change") << "TRIG" << QByteArray("change") << QVariant(QStringLiteral("50.0%"));
    // 3 up ticks of 4 give 0.75. Only the side with more ticks gets a ratio and the other shows 0,
    // so a tie of 2:2 gives 0 for both.
    QTest::newRow("upticksRatio 3:1") << "TRIG" << QByteArray("upticksRatio") << QVariant(0.75);
    QTest::newRow("downticksRatio 3:1") << "TRIG" << QByteArray("downticksRatio") << QVariant(0.0);
    QTest::newRow("upticksCount") << "TRIG" << QByteArray("upticksCount") << QVariant(3);
    QTest::newRow("downticksCount") << "TRIG" << QByteArray("downticksCount") << QVariant(1);
    QTest::newRow("pivot") << "TRIG" << QByteArray("pivot") << QVariant(15.0f);

    // EDGE: low 10.5 above S 10, high 19 below B 20, ticks 2:2, support price = S.
    QTest::newRow("min above the sell trigger") << "EDGE" << QByteArray("min") << QVariant(QStringLiteral("0.00%"));
    // The high of 12.0 has not reached the buy trigger 12.3, and the result stops at zero instead
    // of going negative. The same holds for a low of 12.5 above the sell trigger 12.3456.
    QTest::newRow("max below the buy trigger") << "EDGE" << QByteArray("max") << QVariant(QStringLiteral("0.00%"));
    // The support is the sell trigger itself, so the distance to divide by is 0 and the role must
    // answer 0 instead of infinity.
    QTest::newRow("shortDeltaProgress with no distance") << "EDGE" << QByteArray("shortDeltaProgress")
                                                         << QVariant(0.0f);
    QTest::newRow("longDeltaProgress with no distance") << "EDGE" << QByteArray("longDeltaProgress")
                                                        << QVariant(0.0f);
    QTest::newRow("upticksRatio 2:2") << "EDGE" << QByteArray("upticksRatio") << QVariant(0.0);
    QTest::newRow("downticksRatio 2:2") << "EDGE" << QByteArray("downticksRatio") << QVariant(0.0);
    // Prices keep up to four decimals when they have them, and otherwise show two: 12.3456 stays
    // whole while 12.3 becomes 12.30.
    QTest::newRow("price text keeps four decimals") << "EDGE" << QByteArray("shortSignal")
                                                    << QVariant(QStringLiteral("12.3456"));
    QTest::newRow("price text drops to two") << "EDGE" << QByteArray("longSignal")
                                             << QVariant(QStringLiteral("12.30"));
    QTest::newRow("value text in thousands") << "EDGE" << QByteArray("last") << QVariant(QStringLiteral("1.5 K"));
    QTest::newRow("value text in millions") << "EDGE" << QByteArray("volume") << QVariant(QStringLiteral("1.5 M"));
    // The K suffix starts above 1000, so exactly 1000 is still written out in full, while 1500
    // becomes 1.5 K.
    QTest::newRow("value text at exactly 1000") << "EDGE" << QByteArray("float")
                                                << QVariant(QStringLiteral("1,000.00"));
    QTest::newRow("value text in billions") << "EDGE" << QByteArray("mktCap") << QVariant(QStringLiteral("2.5 B"));
    QTest::newRow("value text small") << "EDGE" << QByteArray("shortRatio") << QVariant(QStringLiteral("3.25"));

    // ZERO: both triggers 0, no levels, no ticks.
    QTest::newRow("min without sell trigger") << "ZERO" << QByteArray("min") << QVariant();
    // A trigger of 0 counts as not set. The texts that depend on it have no value at all, while
    // the progress roles still give a number, 0.
    QTest::newRow("shortDelta without sell trigger") << "ZERO" << QByteArray("shortDelta") << QVariant();
    QTest::newRow("shortSignal without sell trigger") << "ZERO" << QByteArray("shortSignal") << QVariant();
    QTest::newRow("shortDeltaProgress without sell trigger") << "ZERO" << QByteArray("shortDeltaProgress")
                                                             << QVariant(0.0f);
    QTest::newRow("max without buy trigger") << "ZERO" << QByteArray("max") << QVariant();
    QTest::newRow("longDelta without buy trigger") << "ZERO" << QByteArray("longDelta") << QVariant();
    QTest::newRow("longSignal without buy trigger") << "ZERO" << QByteArray("longSignal") << QVariant();
    QTest::newRow("longDeltaProgress without buy trigger") << "ZERO" << QByteArray("longDeltaProgress")
                                                           << QVariant(0.0f);
    QTest::newRow("support without levels") << "ZERO" << QByteArray("support") << QVariant();
    QTest::newRow("supportTaps without levels") << "ZERO" << QByteArray("supportTaps") << QVariant(0.0f);
    QTest::newRow("resistance without levels") << "ZERO" << QByteArray("resistance") << QVariant();
    QTest::newRow("resistanceTaps without levels") << "ZERO" << QByteArray("resistanceTaps") << QVariant(0.0f);
    QTest::newRow("upticksRatio 0:0") << "ZERO" << QByteArray("upticksRatio") << QVariant(0.0);
    QTest::newRow("downticksRatio 0:0") << "ZERO" << QByteArray("downticksRatio") << QVariant(0.0);

    // NOLOW: triggers set, but the store has no day low or high.
    QTest::newRow("min without a day low") << "NOLOW" << QByteArray("min") << QVariant();
    QTest::newRow("max without a day high") << "NOLOW" << QByteArray("max") << QVariant();
    QTest::newRow("shortDelta without a current support") << "NOLOW" << QByteArray("shortDelta") << QVariant();
    QTest::newRow("longDelta without a current resistance") << "NOLOW" << QByteArray("longDelta") << QVariant();
    // The larger side again: 4 down ticks of 5 give 0.8.
    QTest::newRow("downticksRatio 1:4") << "NOLOW" << QByteArray("downticksRatio") << QVariant(0.8);

    // A listing the store holds nothing for.
    QTest::newRow("unknown symbol") << "" << QByteArray("symbol") << QVariant();
    QTest::newRow("unknown min") << "" << QByteArray("min") << QVariant();
    QTest::newRow("unknown max") << "" << QByteArray("max") << QVariant();
    // The last price is the exception among the values of an unknown listing: the row starts at 0
    // and shows it as a text.
    QTest::newRow("unknown last") << "" << QByteArray("last") << QVariant(QStringLiteral("0.00"));
}

void TestAugurDataModel::roleTable()
{
    QFETCH(QString, symbol);
    QFETCH(QByteArray, role);
    QFETCH(QVariant, expected);

    addListing(1, QStringLiteral("TRIG"),
               {{F::eLast, 15.0f}, {F::ePrevDayClose, 10.0f}, {F::eLow, 9.5f}, {F::eHigh, 21.0f}});
    // Only the inner level on each side is tapped, so the start rule keeps index 0: support 14 and
    // resistance 16.
    model->addStock(lid(1), 20, 10, 3, 1, 15, {{16.0, 5}, {17.0, 0}}, {{14.0, 3}, {13.0, 0}});

    addListing(2, QStringLiteral("EDGE"), {{F::eLast, 1500.0f}, {F::eLow, 12.5f}, {F::eHigh, 12.0f}});
    model->addStock(lid(2), 12.3, 12.3456, 2, 2, 1500, {{12.3, 0}}, {{12.3456, 0}});
    // These values go straight to the row, so the expected texts do not depend on what the store
    // makes of them, such as a market capitalization it works out itself.
    model->updateStockValues(lid(2),
                             {F::eVolume, F::eFloat, F::eMarketCapitalization, F::eShortInterestRatio},
                             {qint64(1500000), 1000.0f, qint64(2500000000LL), 3.25f});

    // The day low and high are present here, so a missing min or max can only come from the
    // triggers being 0. The NOLOW listing below is the opposite case.
    addListing(3, QStringLiteral("ZERO"), {{F::eLast, 5.0f}, {F::eLow, 4.0f}, {F::eHigh, 6.0f}});
    model->addStock(lid(3), 0, 0, 0, 0, 5, {}, {});

    addListing(4, QStringLiteral("NOLOW"), {{F::eLast, 5.0f}});
    model->addStock(lid(4), 6, 4, 1, 4, 5, {}, {});

    // Number 900 is not in the store but is a proper listing number, so it does get a row, one
    // without a symbol. Only the null listing is turned away.
    model->addStock(lid(900), 6, 4, 0, 0, 5, {}, {});

    // The row without a symbol gives an invalid value, whose text is empty, and so an empty symbol
    // in the table finds it.
    int row = -1;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (roleOf(*model, r, "symbol").toString() == symbol)
            row = r;
    }
    QVERIFY(row >= 0);

    const QVariant actual = roleOf(*model, row, role);
    QCOMPARE(actual.isValid(), expected.isValid());
    if (!expected.isValid())
        return;
    // The types are compared before the values, because QML treats a text and a number differently
    // and the tolerance check below would accept a numeric text in place of a float.
    QCOMPARE(QMetaType::typeName(actual.userType()), QMetaType::typeName(expected.userType()));
    if (expected.userType() == QMetaType::Float || expected.userType() == QMetaType::Double)
        QVERIFY2(qAbs(actual.toDouble() - expected.toDouble()) < 1e-6, qPrintable(actual.toString()));
    else
        QCOMPARE(actual, expected);
}

// The server sends prices in cents; a trader must see those cents, also for
// listings priced in the thousands, where a float kept to four decimals
// shows its own error (1234.56 as 1234.5601). The expected texts are made
// from whole cents, apart from the model's arithmetic.
void TestAugurDataModel::centPricesShowAsSent_data()
{
    QTest::addColumn<qint64>("support");
    QTest::addColumn<qint64>("sell");
    QTest::addColumn<qint64>("buy");
    QTest::addColumn<qint64>("resistance");
    QTest::newRow("tens") << qint64(1234) << qint64(1300) << qint64(1410) << qint64(1467);
    QTest::newRow("just below a thousand") << qint64(99847) << qint64(99999) << qint64(100013) << qint64(100207);
    QTest::newRow("1234.56") << qint64(123456) << qint64(124010) << qint64(124523) << qint64(125067);
    QTest::newRow("2345.67") << qint64(234567) << qint64(234999) << qint64(235001) << qint64(236001);
    QTest::newRow("4999.01") << qint64(499901) << qint64(501299) << qint64(501301) << qint64(502207);
    QTest::newRow("12345.67") << qint64(1234567) << qint64(1240001) << qint64(1240099) << qint64(1250033);
    // Here the sell trigger lies 5.68 under the support and the buy trigger 7.88 over the
    // resistance, so both differences are negative and the sign has to appear in the text.
    QTest::newRow("sell trigger under the support") << qint64(234567) << qint64(233999) << qint64(236789)
                                                    << qint64(236001);
}

void TestAugurDataModel::centPricesShowAsSent()
{
    QFETCH(qint64, support);
    QFETCH(qint64, sell);
    QFETCH(qint64, buy);
    QFETCH(qint64, resistance);
    // Builds the text from whole cents, with no floating point involved. The sign is taken off
    // first, as division and remainder would otherwise both be negative, and a value such as -50
    // would lose its sign in -50 / 100 = 0. For example, 123456 gives 1,234.56.
    const auto text = [](qint64 cents) {
        const QString sign = cents < 0 ? QStringLiteral("-") : QString();
        cents = qAbs(cents);
        return sign + QLocale().toString(cents / 100) + QLatin1Char('.')
            + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
    };
    // The last price halfway between the two levels: both are the current ones.
    const qint64 pivot = (support + resistance) / 2;
    addListing(1, QStringLiteral("HIGH"), {{F::eLast, float(pivot / 100.0)}});
    // As the parser hands them over: cents over 100, in double precision.
    model->addStock(lid(1), buy / 100.0, sell / 100.0, 0, 0, pivot / 100.0, {{resistance / 100.0, 0}},
                    {{support / 100.0, 0}});
    QCOMPARE(roleOf(*model, 0, "support").toString(), text(support));
    QCOMPARE(roleOf(*model, 0, "resistance").toString(), text(resistance));
    QCOMPARE(roleOf(*model, 0, "shortSignal").toString(), text(sell));
    QCOMPARE(roleOf(*model, 0, "longSignal").toString(), text(buy));
    // Two prices that each fit their cents can still differ by a wrong amount when subtracted as
    // floats, so the differences are checked on their own. For 1234.56 the sell trigger 1240.10
    // must give exactly 5.54.
    QCOMPARE(roleOf(*model, 0, "shortDelta").toString(), text(sell - support));
    QCOMPARE(roleOf(*model, 0, "longDelta").toString(), text(resistance - buy));
}

// Without a previous close there is nothing to divide by, so the change has no value instead of 0
// or infinity. A trade must not alter that.
void TestAugurDataModel::changeWithoutPreviousClose()
{
    addListing(1, QStringLiteral("NEW"), {{F::eLast, 5.0f}});
    model->addStock(lid(1), 0, 0, 0, 0, 5, {}, {});
    QVERIFY(!roleOf(*model, 0, "change").isValid());
    model->tradeOccurred(lid(1), 5.5f);
    QVERIFY(!roleOf(*model, 0, "change").isValid());
}

void TestAugurDataModel::ticksFromTrades()
{
    addListing(1, QStringLiteral("TCK"), {{F::eLast, 10.0f}, {F::ePrevDayClose, 8.0f}});
    model->addStock(lid(1), 0, 0, 0, 0, 10, {}, {});
    // From 10.0 the trades go up, stay and come back down. The repeated price counts on neither
    // side, which leaves one up tick and one down tick. The change follows the trades too: (10 -
    // 8) / 8 is 25.0%.
    for (float price : {10.1f, 10.1f, 10.0f})
        model->tradeOccurred(lid(1), price);
    QCOMPARE(roleOf(*model, 0, "upticksCount").toInt(), 1);
    QCOMPARE(roleOf(*model, 0, "downticksCount").toInt(), 1);
    QCOMPARE(roleOf(*model, 0, "change").toString(), QStringLiteral("25.0%"));
    QCOMPARE(roleOf(*model, 0, "last").toString(), QStringLiteral("10.00"));

    // A trade of a listing without a row changes nothing and sends nothing.
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    model->tradeOccurred(lid(2), 1.0f);
    QCOMPARE(changed.count(), 0);
}

// A missing last price and a stored 0 are separate cases in the store, but both must leave the row
// at a last price of 0.
void TestAugurDataModel::firstTradeAfterUnknownLastPrice_data()
{
    QTest::addColumn<bool>("lastInStore");
    QTest::newRow("no last price in the store") << false;
    QTest::newRow("last price 0 in the store") << true;
}

// A row added before its listing traded starts at a last price of 0; its
// first trade must count no up tick and tap no resistance on the way up
// from 0.
void TestAugurDataModel::firstTradeAfterUnknownLastPrice()
{
    QFETCH(bool, lastInStore);
    QHash<int, QVariant> values;
    if (lastInStore)
        values.insert(F::eLast, 0.0f);
    addListing(1, QStringLiteral("NEWL"), values);
    // The tick counts start at 4 and 2, so the test can tell counts left alone from counts set
    // back to 0.
    model->addStock(lid(1), 0, 0, 4, 2, 10.0, {{10.5, 0}, {11.0, 0}, {11.5, 0}}, {{9.5, 0}, {9.0, 0}});
    // Counting has to be on before the first trade; otherwise the taps would stay 0 whatever the
    // model did with the unknown price.
    model->setStartCountingTaps(true);
    const auto item = model->findItem(lid(1));
    QCOMPARE(item->lastPrice, 0.0f);

    // Coming from 0, this price would pass 10.5 and 11.0 and tap both. Only the index may move:
    // 11.2 is past 11.125, the first intermediate price between 11.0 and 11.5, and so gives
    // resistance 2.
    model->tradeOccurred(lid(1), 11.2f);
    QCOMPARE(item->upTicks, 4);
    QCOMPARE(item->downTicks, 2);
    for (const auto &level : item->levels->resistances)
        QCOMPARE(level.second, 0);
    for (const auto &level : item->levels->supports)
        QCOMPARE(level.second, 0);
    // The trade still moves the row.
    QCOMPARE(item->lastPrice, 11.2f);
    QCOMPARE(item->levels->lastPrice, 11.2f);
    QCOMPARE(item->resistanceLevel, 2);

    // From then on the last price is known.
    model->tradeOccurred(lid(1), 11.6f);
    // The move from 11.2 to 11.6 passes 11.5, so this trade counts both an up tick and a tap on
    // the outermost resistance.
    QCOMPARE(item->upTicks, 5);
    QCOMPARE(item->levels->resistances.at(2).second, 1);
    model->tradeOccurred(lid(1), 11.4f);
    QCOMPARE(item->downTicks, 3);
}

// Symbols the store does not know all come as the null listing; they must
// not share one row, nor change one.
void TestAugurDataModel::unknownListingGetsNoRow()
{
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    // The two calls differ in all their numbers, so a row created by the first and changed by the
    // second could not pass unnoticed.
    model->addStock(ListingId(), 11, 9, 1, 1, 10.0, {{10.5, 0}}, {{9.5, 0}});
    model->addStock(ListingId(), 22, 18, 7, 7, 20.0, {{21.0, 0}}, {{19.0, 0}});
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(inserted.count(), 0);
    QVERIFY(!model->findItem(ListingId()));
    QCOMPARE(model->getSupport(ListingId()), 0.0f);
    QCOMPARE(model->getResistance(ListingId()), 0.0f);

    // Known listings are unaffected.
    addListing(1, QStringLiteral("KNWN"), {{F::eLast, 10.0f}});
    model->addStock(lid(1), 11, 9, 1, 1, 10.0, {{10.5, 0}}, {{9.5, 0}});
    // An update and a trade for the null listing must not land on the one row that exists, so its
    // trigger stays 11 and its last price 10.
    model->updateStock(ListingId(), 30, 25, 9, 9);
    model->tradeOccurred(ListingId(), 50.0f);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->findItem(lid(1))->buyTrigger, 11.0f);
    QCOMPARE(model->findItem(lid(1))->lastPrice, 10.0f);
}

// A support is tapped when the price comes from above and reaches or passes the level. Starting on
// the level does not count, and neither does rising through it. The support at 9.0 is never
// reached, so only the first level matters here.
void TestAugurDataModel::supportTaps()
{
    addListing(1, QStringLiteral("SUP"), {{F::eLast, 10.05f}});
    // The level starts with one tap of its own, so counting must add to the given number and not
    // begin again at 0.
    model->addStock(lid(1), 0, 0, 0, 0, 10.5, {}, {{10.0, 1}, {9.0, 0}});
    model->setStartCountingTaps(true);
    QVERIFY(model->startedCounting());
    QCOMPARE(roleOf(*model, 0, "supportTaps").toFloat(), 0.1f);

    model->tradeOccurred(lid(1), 10.0f); // from above down to the level
    QCOMPARE(model->findItem(lid(1))->levels->supports.at(0).second, 2);
    QVERIFY(qAbs(roleOf(*model, 0, "supportTaps").toFloat() - 0.2f) < 1e-6f);

    model->tradeOccurred(lid(1), 9.95f); // from the level: no tap
    QCOMPARE(model->findItem(lid(1))->levels->supports.at(0).second, 2);
    model->tradeOccurred(lid(1), 10.5f); // rising: never a support tap
    QCOMPARE(model->findItem(lid(1))->levels->supports.at(0).second, 2);
    model->tradeOccurred(lid(1), 9.99f); // from above through it
    QCOMPARE(model->findItem(lid(1))->levels->supports.at(0).second, 3);
}

// One trade can tap several levels: each level between the old and the new price counts, including
// the one the price stops on. Rising taps only resistances and falling only supports.
void TestAugurDataModel::resistanceTapsAndSeveralAtOnce()
{
    addListing(1, QStringLiteral("RES"), {{F::eLast, 9.0f}});
    model->addStock(lid(1), 0, 0, 0, 0, 9.0, {{10.0, 0}, {10.5, 0}, {11.0, 0}}, {{8.0, 0}, {7.0, 0}});
    model->setStartCountingTaps(true);

    model->tradeOccurred(lid(1), 10.5f); // taps 10.00 and 10.50 in one move
    const auto item = model->findItem(lid(1));
    QCOMPARE(item->levels->resistances.at(0).second, 1);
    QCOMPARE(item->levels->resistances.at(1).second, 1);
    QCOMPARE(item->levels->resistances.at(2).second, 0);
    // The price rests on 10.50, but without a move there is no new tap; otherwise each repeated
    // trade at a level would raise its count.
    model->tradeOccurred(lid(1), 10.5f); // unchanged price: nothing
    QCOMPARE(item->levels->resistances.at(1).second, 1);

    model->tradeOccurred(lid(1), 7.0f); // falls through both supports
    QCOMPARE(item->levels->supports.at(0).second, 1);
    QCOMPARE(item->levels->supports.at(1).second, 1);
    QCOMPARE(item->levels->resistances.at(0).second, 1);
}

// The switch governs the taps only. Ticks, last price and the current level follow each trade
// whether it is on or off.
void TestAugurDataModel::noTapsWhileCountingIsOff()
{
    addListing(1, QStringLiteral("OFF"), {{F::eLast, 10.05f}});
    model->addStock(lid(1), 0, 0, 0, 0, 10.5, {{11.0, 0}}, {{10.0, 0}, {9.5, 0}, {9.0, 0}});
    QVERIFY(!model->startedCounting());

    // Falls through 10.0 without a tap. The support index still becomes 1, because 9.80 is under
    // 9.875, the first intermediate price below 10.0.
    model->tradeOccurred(lid(1), 9.80f);
    const auto item = model->findItem(lid(1));
    QCOMPARE(item->levels->supports.at(0).second, 0);
    QCOMPARE(item->downTicks, 1);
    QCOMPARE(item->lastPrice, 9.80f);
    QCOMPARE(item->supportLevel, 1);
    QCOMPARE(item->levels->supportIndex, 1);

    model->setStartCountingTaps(true);
    model->tradeOccurred(lid(1), 10.2f);
    model->tradeOccurred(lid(1), 9.9f);
    QCOMPARE(item->levels->supports.at(0).second, 1);
    // Switching off keeps the tap already counted. The same rise and fall that added one above
    // must now add none.
    model->setStartCountingTaps(false);
    model->tradeOccurred(lid(1), 10.2f);
    model->tradeOccurred(lid(1), 9.9f);
    QCOMPARE(item->levels->supports.at(0).second, 1);
}

// A trade is announced twice: by the ladder itself, for whoever holds it, and by the model, for
// the views on the list. Each must be sent once per trade.
void TestAugurDataModel::tradeUpdatesTheLadder()
{
    addListing(1, QStringLiteral("LAD"), {{F::eLast, 10.0f}});
    model->addStock(lid(1), 0, 0, 0, 0, 10.0, {{10.5, 0}, {11.0, 0}}, {{9.5, 0}});
    const AugurPredictionLevelsPtr ladder = model->findItem(lid(1))->levels;
    QSignalSpy updated(ladder.data(), &AugurPredictionLevels::updated);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

    model->tradeOccurred(lid(1), 10.8f);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(ladder->lastPrice, 10.8f);
    // 10.8 is past 10.625, the first intermediate price between 10.5 and 11.0, so index 1 is
    // already current before the price gets to 11.0.
    QCOMPARE(ladder->resistanceIndex, 1);
    QCOMPARE(changed.count(), 1);
    // Only the traded row is reported, and an empty role list means that all roles may have
    // changed, as one trade touches prices, ticks, levels and deltas together.
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model->index(0, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model->index(0, 0));
    QVERIFY(changed.at(0).at(2).value<QVector<int>>().isEmpty());
}

void TestAugurDataModel::listingValues()
{
    addListing(1, QStringLiteral("VAL"), {{F::eLast, 10.0f}, {F::eVolume, qint64(100)}});
    model->addStock(lid(1), 0, 0, 0, 0, 10.0, {}, {});
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

    // The last price in this list is passed over: a row takes it from trades, since setting it
    // here would skip the ticks and taps that belong to the move.
    model->updateStockValues(lid(1), {F::eLast, F::eVolume}, {20.0f, qint64(1500000)});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(roleOf(*model, 0, "volume").toString(), QStringLiteral("1.5 M"));
    QCOMPARE(roleOf(*model, 0, "last").toString(), QStringLiteral("10.00"));

    // The bid has no role of its own, yet the row is still reported as changed.
    model->updateStockValues(lid(1), {F::eBid}, {1.0f});
    QCOMPARE(changed.count(), 2);
    model->updateStockValues(lid(1), {F::eMarketCapitalization, F::eFloat, F::eShortInterestRatio},
                             {qint64(3000000000LL), qint64(2000), 1.5f});
    QCOMPARE(roleOf(*model, 0, "mktCap").toString(), QStringLiteral("3.0 B"));
    QCOMPARE(roleOf(*model, 0, "float").toString(), QStringLiteral("2.0 K"));
    QCOMPARE(roleOf(*model, 0, "shortRatio").toString(), QStringLiteral("1.50"));

    // No row, no signal: the third count comes from the update just above, and this call adds
    // nothing to it.
    model->updateStockValues(lid(5), {F::eVolume}, {1.0f});
    QCOMPARE(changed.count(), 3);
}

void TestAugurDataModel::supportAndResistanceLookups()
{
    addListing(1, QStringLiteral("LKP"), {{F::eLast, 10.0f}});
    model->addStock(lid(1), 0, 0, 0, 0, 10.0, {{10.5, 0}}, {{9.5, 0}});
    QCOMPARE(model->getSupport(lid(1)), 9.5f);
    QCOMPARE(model->getResistance(lid(1)), 10.5f);
    // A lookup for a listing without a row answers 0 and must not create a row on the way, which
    // the findItem check below confirms.
    QCOMPARE(model->getSupport(lid(2)), 0.0f);
    QCOMPARE(model->getResistance(lid(2)), 0.0f);
    QVERIFY(!model->findItem(lid(2)));

    // Past the last level there is no current level any more.
    model->tradeOccurred(lid(1), 9.0f);
    // 9.0 is under the only support, so there is no further level to move to. Index 0 stays and
    // the lookup still answers 9.5.
    QCOMPARE(model->getSupport(lid(1)), 9.5f);

    addListing(3, QStringLiteral("NONE"), {{F::eLast, 10.0f}});
    model->addStock(lid(3), 0, 0, 0, 0, 10.0, {}, {});
    QCOMPARE(model->getSupport(lid(3)), 0.0f);
    QCOMPARE(model->getResistance(lid(3)), 0.0f);
}

void TestAugurDataModel::rowsFoundAsTheListDoes_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {3u, 11u, 512u, 77777u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestAugurDataModel::rowsFoundAsTheListDoes()
{
    // Random adds, removes, sorts, trades and updates over listing numbers
    // small and large, negative and next to the largest: each listing's row
    // must be the one a search of the row list from the start finds, as
    // every lookup (levels, trades, removal) sees it. A row's pivot is its
    // listing's number, which names it in the list.
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    // Plain numbers, not shifted by idBase, so that fixed large and negative values are possible.
    // All of them, and the distances of 1e7 added below, are whole numbers a float holds exactly,
    // which is why a pivot can be turned back into its number.
    const QVector<int> numbers{0, 1, 2, 5, 17, 999, 4711, (1 << 18) - 1, 1 << 18, 1 << 18 | 1, 3000000, -7, -2};
    QList<int> reference; // listing numbers in row order
    // Both spies are emptied just before the step they judge, so a count covers one call only and
    // not what earlier steps sent.
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy removing(model.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
    for (int step = 0; step < 3000; ++step) {
        const int number = numbers.at(int(random.bounded(numbers.size())));
        const ListingId id(number);
        const int dice = int(random.bounded(100));
        if (dice < 30) {
            // Far apart levels: trades move within the first gap.
            model->addStock(id, random.bounded(100.0), 0, 0, 0, double(number), {{number + 1e7, 0}},
                            {{number - 1e7, 0}});
            // Adding a listing again leaves its row in place, so the reference grows only for a
            // number it does not hold yet.
            if (!reference.contains(number))
                reference.append(number);
        } else if (dice < 45) {
            removing.clear();
            model->removeStock(id);
            if (reference.contains(number)) {
                QCOMPARE(removing.count(), 1);
                // The row is checked from the signal sent before the removal, when the reference
                // still has the listing at the same place. Only then may it be taken out.
                QCOMPARE(removing.at(0).at(1).toInt(), reference.indexOf(number));
                reference.removeAt(reference.indexOf(number));
            } else {
                QCOMPARE(removing.count(), 0);
            }
        } else if (dice < 47) {
            model->removeAll();
            reference.clear();
        } else if (dice < 55) {
            // Sorts by the buy triggers, which are random. The resulting order is read back from
            // the model, so this step tests whether rows are still found after a reorder, not
            // whether the order is right.
            model->sortModel(QStringLiteral("longSignal"), int(random.bounded(2)));
            reference.clear();
            for (int row = 0; row < model->rowCount(); ++row)
                reference.append(int(roleOf(*model, row, "pivot").toFloat()));
        } else if (dice < 90) {
            // A listing often trades at the same price again here, and that too must send exactly
            // one change, for the listing's own row.
            changed.clear();
            model->tradeOccurred(id, float(number) + 0.5f);
            QCOMPARE(changed.count(), reference.contains(number) ? 1 : 0);
            if (!changed.isEmpty())
                QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), reference.indexOf(number));
        } else {
            // Changes the buy trigger that later sorts go by, but no row may move yet, so the
            // reference stays as it is.
            model->updateStock(id, random.bounded(100.0), 1, 2, 3);
        }

        QCOMPARE(model->rowCount(), reference.size());
        for (int row = 0; row < reference.size(); ++row)
            QCOMPARE(int(roleOf(*model, row, "pivot").toFloat()), reference.at(row));
        // Goes through all numbers, also those without a row at the moment, because an entry left
        // behind by a removal would show up only there.
        for (int other : numbers) {
            const QSharedPointer<AugurDataItem> item = model->findItem(ListingId(other));
            QCOMPARE(bool(item), reference.contains(other));
            if (!item)
                continue;
            QCOMPARE(item->listing, ListingId(other));
            QCOMPARE(model->getResistance(ListingId(other)), float(other + 1e7));
            QCOMPARE(model->getSupport(ListingId(other)), float(other - 1e7));
        }
    }
}

void TestAugurDataModel::tradesAsTheRulesSay_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {8u, 99u, 4242u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestAugurDataModel::tradesAsTheRulesSay()
{
    // Random trades over rows with random ladders, tap counting switched on
    // and off: after each trade the row's ticks, levels and every level's
    // taps are what the rules give, applied in full (every level of both
    // sides tested for a tap, both levels worked out from the start).
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    // The test's own copy of a row's state. It is carried forward by the rules alone and never
    // read back from the model after the start, so an error cannot correct itself.
    struct Reference
    {
        float last = 0.0f;
        int up = 0;
        int down = 0;
        int support = 0;
        int resistance = 0;
        QVector<AugurPredictionLevels::Level> supports;
        QVector<AugurPredictionLevels::Level> resistances;
    };
    constexpr int Rows = 8;
    QVector<Reference> reference(Rows);
    for (int n = 0; n < Rows; ++n) {
        const double pivot = 20.0 + n;
        Levels resistances;
        Levels supports;
        const int count = 1 + int(random.bounded(6));
        for (int k = 1; k <= count; ++k) {
            // The random factor of 1 to 3 can put levels out of order or at one price: the first
            // at 0.07 * 3 = 0.21 lies beyond the second at 0.14 and meets a third at 0.21. Each
            // level also starts with 0 to 2 taps.
            resistances.append({pivot + 0.07 * k * (1 + int(random.bounded(3))), int(random.bounded(3))});
            supports.append({pivot - 0.07 * k * (1 + int(random.bounded(3))), int(random.bounded(3))});
        }
        addListing(n, QStringLiteral("R%1").arg(n), {{F::eLast, float(pivot)}});
        model->addStock(lid(n), pivot + 1, pivot - 1, 0, 0, pivot, resistances, supports);
        const QSharedPointer<AugurDataItem> item = model->findItem(lid(n));
        // The start indexes are taken from the model because addStock has already placed them by
        // taps and price. Placing them is tested elsewhere; here only the trades are judged.
        reference[n] = {item->lastPrice, 0, 0, item->supportLevel, item->resistanceLevel, item->levels->supports,
                        item->levels->resistances};
    }
    for (int step = 0; step < 5000; ++step) {
        const int n = int(random.bounded(Rows));
        Reference &r = reference[n];
        // A new model starts with counting off, so the first trades run without taps, and then the
        // switch flips about once in 50 steps.
        if (random.bounded(50) == 0)
            model->setStartCountingTaps(!model->startedCounting());
        const float pivot = 20.0f + n;
        // One trade in twenty repeats the last price, to cover the case without a tick or tap. The
        // others lie on whole cents up to 0.80 either side of the pivot, so they often land within
        // reach of the levels.
        const float price = random.bounded(20) == 0 ? r.last
                                                    : pivot + float(int(random.bounded(161)) - 80) * 0.01f;
        // The old price must be kept before it is overwritten: the ticks and the taps both depend
        // on where the move started.
        const float previous = r.last;
        if (previous > 0.0f) {
            r.up += price > previous;
            r.down += price < previous;
        }
        r.last = price;
        // referenceLevel works on a ladder object, so the two lists are copied into a temporary
        // one for each step.
        AugurPredictionLevels ladder;
        ladder.supports = r.supports;
        ladder.resistances = r.resistances;
        r.support = referenceLevel(ladder, true, price, r.support);
        r.resistance = referenceLevel(ladder, false, price, r.resistance);
        if (model->startedCounting() && previous > 0.0f) {
            // Each level is tested by itself, with no shortcut from the order of the ladder, so
            // levels out of order are counted correctly too. The comparison gives 0 or 1, which is
            // added to the taps.
            for (auto &level : r.supports)
                level.second += Utilities::atOrCrossedSupport(level.first, previous, price);
            for (auto &level : r.resistances)
                level.second += Utilities::atOrCrossedRessistance(level.first, previous, price);
        }

        model->tradeOccurred(lid(n), price);
        const QSharedPointer<AugurDataItem> item = model->findItem(lid(n));
        QCOMPARE(item->lastPrice, r.last);
        QCOMPARE(item->upTicks, r.up);
        QCOMPARE(item->downTicks, r.down);
        QCOMPARE(item->supportLevel, r.support);
        QCOMPARE(item->resistanceLevel, r.resistance);
        // The ladder's copies of the indexes have to follow each trade together with the item's
        // own.
        QCOMPARE(item->levels->supportIndex, r.support);
        QCOMPARE(item->levels->resistanceIndex, r.resistance);
        QCOMPARE(item->levels->supports, r.supports);
        QCOMPARE(item->levels->resistances, r.resistances);
        QCOMPARE(model->getSupport(lid(n)), item->currentSupportPrice());
        QCOMPARE(model->getResistance(lid(n)), item->currentResistancePrice());
    }
}

// The lookup ignores case and returns the row's ladder itself. The symbols asked for here are used
// by no other test, as the store still holds the listings of earlier ones.
void TestAugurDataModel::predictionForSymbol()
{
    addListing(1, QStringLiteral("ABC"), {{F::eLast, 10.0f}});
    model->addStock(lid(1), 0, 0, 0, 0, 10.0, {{10.5, 0}}, {{9.5, 0}});

    const QVariant result = model->getPredictionForSymbol(QStringLiteral("abc"));
    QVERIFY(result.isValid());
    QCOMPARE(result.userType(), qMetaTypeId<AugurPredictionLevelsPtr>());
    // The type must be known under this short name and not only under the full template name,
    // since the meta-type system finds types by the text of their name.
    QCOMPARE(QMetaType::type("AugurPredictionLevelsPtr"), qMetaTypeId<AugurPredictionLevelsPtr>());
    const AugurPredictionLevelsPtr ladder = result.value<AugurPredictionLevelsPtr>();
    QCOMPARE(ladder, model->findItem(lid(1))->levels);
    // The trade comes after the ladder was fetched, and the new price still shows, so the caller
    // holds the live object and not a snapshot.
    model->tradeOccurred(lid(1), 10.2f);
    QCOMPARE(ladder->lastPrice, 10.2f);

    QVERIFY(!model->getPredictionForSymbol(QStringLiteral("XYZ")).isValid());
    // Known to the store but without a row, which must give the same invalid result as a symbol
    // nobody knows.
    addListing(2, QStringLiteral("NOROW"));
    QVERIFY(!model->getPredictionForSymbol(QStringLiteral("norow")).isValid());
}

// An order of 0 sorts upwards and the other values used here, 1 and 2, downwards. Rows without a
// value for the key stay at the end in both directions, so reversing an ascending result would not
// give the descending one.
void TestAugurDataModel::sortByEveryKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");

    // Rows, inserted B, unknown, A, C (rows lacking the value keep that order, last):
    // A (S 10, low 9, B 20, high 22, support 9.5, resistance 21),
    // B (S 8, low 8.4, B 16, high 16.8, support 7, resistance 18),
    // C (S 0, B 0, no levels), and the unknown listing (no symbol).
    const QString none = QStringLiteral("<none>");
    QTest::newRow("symbol descending") << "symbol" << 1 << QStringList{"C", "B", "A", none};
    QTest::newRow("symbol ascending") << "symbol" << 0 << QStringList{"A", "B", "C", none};
    QTest::newRow("order 2 is descending") << "symbol" << 2 << QStringList{"C", "B", "A", none};
    // (low - S) / S: A -0.10, B 0.05.
    QTest::newRow("min descending") << "min" << 1 << QStringList{"B", "A", none, "C"};
    // The key is the relative distance, not the low itself: A has the higher low, 9.0 against 8.4,
    // yet comes first going up because it lies 10 percent under its trigger.
    QTest::newRow("min ascending") << "min" << 0 << QStringList{"A", "B", none, "C"};
    // (high - B) / B: A 0.10, B 0.05.
    QTest::newRow("max descending") << "max" << 1 << QStringList{"A", "B", none, "C"};
    QTest::newRow("max ascending") << "max" << 0 << QStringList{"B", "A", none, "C"};
    QTest::newRow("support descending") << "support" << 1 << QStringList{"A", "B", none, "C"};
    QTest::newRow("support ascending") << "support" << 0 << QStringList{"B", "A", none, "C"};
    QTest::newRow("resistance descending") << "resistance" << 1 << QStringList{"A", "B", none, "C"};
    QTest::newRow("resistance ascending") << "resistance" << 0 << QStringList{"B", "A", none, "C"};
    // S - support: A 0.5, B 1.0; resistance - B: A 1, B 2.
    QTest::newRow("shortDelta descending") << "shortDelta" << 1 << QStringList{"B", "A", none, "C"};
    QTest::newRow("shortDelta ascending") << "shortDelta" << 0 << QStringList{"A", "B", none, "C"};
    QTest::newRow("longDelta descending") << "longDelta" << 1 << QStringList{"B", "A", none, "C"};
    QTest::newRow("longDelta ascending") << "longDelta" << 0 << QStringList{"A", "B", none, "C"};
    // The unknown listing has triggers 6 and 4.
    QTest::newRow("shortSignal descending") << "shortSignal" << 1 << QStringList{"A", "B", none, "C"};
    // For sorting, a trigger of 0 is an ordinary number even though its role shows no value. C
    // therefore comes first going up, followed by the unknown listing with 4, then 8 and 10.
    QTest::newRow("shortSignal ascending") << "shortSignal" << 0 << QStringList{"C", none, "B", "A"};
    QTest::newRow("longSignal descending") << "longSignal" << 1 << QStringList{"A", "B", none, "C"};
    QTest::newRow("longSignal ascending") << "longSignal" << 0 << QStringList{"C", none, "B", "A"};
    // From the store: last A 9.8, B 8.2, C 50.
    QTest::newRow("last descending") << "last" << 1 << QStringList{"C", "A", "B", none};
    QTest::newRow("last ascending") << "last" << 0 << QStringList{"B", "A", "C", none};
    // Volume A 300, B 100, C 200.
    QTest::newRow("volume descending") << "volume" << 1 << QStringList{"A", "C", "B", none};
    QTest::newRow("volume ascending") << "volume" << 0 << QStringList{"B", "C", "A", none};
    // Float A 5000, B 7000, C 6000.
    QTest::newRow("float descending") << "float" << 1 << QStringList{"B", "C", "A", none};
    QTest::newRow("float ascending") << "float" << 0 << QStringList{"A", "C", "B", none};
    // Short ratio A 1, B 3, C 2.
    QTest::newRow("shortRatio descending") << "shortRatio" << 1 << QStringList{"B", "C", "A", none};
    QTest::newRow("shortRatio ascending") << "shortRatio" << 0 << QStringList{"A", "C", "B", none};
    // Keys outside the table sort by the bid: A 3, B 1, C 2.
    QTest::newRow("pivot sorts by the bid") << "pivot" << 1 << QStringList{"A", "C", "B", none};
    // The row's own taps play no part: both supports have 0, so sorting by them would have left
    // the rows in the order they were added.
    QTest::newRow("supportTaps sorts by the bid") << "supportTaps" << 0 << QStringList{"B", "C", "A", none};
}

void TestAugurDataModel::sortByEveryKey()
{
    QFETCH(QString, key);
    QFETCH(int, order);
    QFETCH(QStringList, expected);

    addListing(1, QStringLiteral("B"),
               {{F::eLast, 8.2f}, {F::eLow, 8.4f}, {F::eHigh, 16.8f}, {F::eVolume, qint64(100)},
                {F::eFloat, qint64(7000)}, {F::eShortInterestRatio, 3.0f}, {F::eBid, 1.0f}});
    addListing(2, QStringLiteral("A"),
               {{F::eLast, 9.8f}, {F::eLow, 9.0f}, {F::eHigh, 22.0f}, {F::eVolume, qint64(300)},
                {F::eFloat, qint64(5000)}, {F::eShortInterestRatio, 1.0f}, {F::eBid, 3.0f}});
    addListing(3, QStringLiteral("C"),
               {{F::eLast, 50.0f}, {F::eVolume, qint64(200)}, {F::eFloat, qint64(6000)},
                {F::eShortInterestRatio, 2.0f}, {F::eBid, 2.0f}});
    // The order of these four calls matters, since rows that lack a value are expected in the
    // order they were added: the unknown listing before C.
    model->addStock(lid(1), 16, 8, 0, 0, 12, {{18.0, 0}}, {{7.0, 0}});
    model->addStock(lid(900), 6, 4, 0, 0, 5, {}, {});
    model->addStock(lid(2), 20, 10, 0, 0, 15, {{21.0, 0}}, {{9.5, 0}});
    model->addStock(lid(3), 0, 0, 0, 0, 50, {}, {});

    QSignalSpy layout(model.get(), &QAbstractItemModel::layoutChanged);
    model->sortModel(key, order);
    QCOMPARE(model->sortColumnKey(), key);
    // A sort must be announced as one layout change, so that views keep their selection and
    // position instead of starting over.
    QCOMPARE(layout.count(), 1);
    QCOMPARE(symbolsInOrder(*model), expected);
    // Rows are still found by listing after the reorder.
    model->tradeOccurred(lid(2), 9.9f);
    // The trade from 9.8 to 9.9 must be counted on the row where A now stands. If the lookup still
    // used the old positions, another row would get the tick.
    QCOMPARE(roleOf(*model, expected.indexOf(QStringLiteral("A")), "upticksCount").toInt(), 1);
}

void TestAugurDataModel::sortByStoreDerivedKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("field");
    QTest::newRow("change") << "change" << int(F::ePercChange);
    QTest::newRow("mktCap") << "mktCap" << int(F::eMarketCapitalization);
}

// The store works these out itself; the model sorts by the store's current
// values, not by its own copies.
void TestAugurDataModel::sortByStoreDerivedKeys()
{
    QFETCH(QString, key);
    QFETCH(int, field);

    // The changes are 25, about 3.4, about -16.7 and 100 percent, so the order differs from that
    // of the last prices and from that of adding.
    const QList<QPair<float, float>> lastAndClose{{10.0f, 8.0f}, {30.0f, 29.0f}, {5.0f, 6.0f}, {20.0f, 10.0f}};
    QList<QPair<float, QString>> values;
    for (int n = 0; n < lastAndClose.size(); ++n) {
        const QString symbol = QStringLiteral("D%1").arg(n);
        addListing(n + 1, symbol,
                   {{F::eLast, lastAndClose.at(n).first}, {F::ePrevDayClose, lastAndClose.at(n).second},
                    {F::eOutstandingShares, qint64(1000000 * (4 - n))},
                    {F::eMarketCapitalization, qint64(1000 * (n + 1))}});
        // The expected order is built from what the store answers, so the test holds whether the
        // store keeps the market capitalization it was given or works out its own.
        const QVariant value = store->getValue(lid(n + 1), field);
        QVERIFY2(value.isValid(), qPrintable(symbol));
        values.append({value.toFloat(), symbol});
        model->addStock(lid(n + 1), 0, 0, 0, 0, 1, {}, {});
    }
    model->addStock(lid(900), 0, 0, 0, 0, 1, {}, {});
    std::sort(values.begin(), values.end());
    // Two equal values would leave their order open and the comparison below meaningless, so the
    // data itself is checked first.
    for (int n = 1; n < values.size(); ++n)
        QVERIFY(values.at(n - 1).first < values.at(n).first);

    QStringList ascending;
    for (const auto &value : values)
        ascending << value.second;
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());

    model->sortModel(key, 0);
    // The listing missing from the store has no value to sort by and stays last both ways, so it
    // is appended after the reversal and not before.
    QCOMPARE(symbolsInOrder(*model), ascending + QStringList{QStringLiteral("<none>")});
    model->sortModel(key, 1);
    QCOMPARE(symbolsInOrder(*model), descending + QStringList{QStringLiteral("<none>")});
}

// An index held by a view must go with its row: ZZZ starts at 0, and after sorting upwards by
// symbol the same index has to point to row 1 and still read ZZZ.
void TestAugurDataModel::sortKeepsPersistentIndexes()
{
    addListing(1, QStringLiteral("ZZZ"), {{F::eLast, 1.0f}});
    addListing(2, QStringLiteral("AAA"), {{F::eLast, 2.0f}});
    model->addStock(lid(1), 0, 0, 0, 0, 1, {}, {});
    model->addStock(lid(2), 0, 0, 0, 0, 2, {}, {});
    const QPersistentModelIndex zzz(model->index(0, 0));
    model->sortModel(QStringLiteral("symbol"), 0);
    QCOMPARE(zzz.row(), 1);
    QCOMPARE(zzz.data(Qt::UserRole).toString(), QStringLiteral("ZZZ"));
}

// The calls go by name through the meta-object, as they do from QML. This fails if a method is no
// longer a slot or invokable, which a direct C++ call would not show.
void TestAugurDataModel::viewRequests()
{
    QSignalSpy fullView(GlobalEvents::instance(), &GlobalEvents::globalEventCreateFullView);
    QSignalSpy openView(GlobalEvents::instance(), &GlobalEvents::globalEventOpenView);
    QVERIFY(QMetaObject::invokeMethod(model.get(), "openView", Q_ARG(QString, QStringLiteral("XYZ"))));
    QVERIFY(QMetaObject::invokeMethod(model.get(), "openSymbolInNewTab", Q_ARG(QString, QStringLiteral("QQQ"))));
    QCOMPARE(openView.count(), 1);
    // The symbol is passed on together with the text "augur", so both the arguments and their
    // order are part of what receivers rely on.
    QCOMPARE(openView.at(0), (QList<QVariant>{QStringLiteral("XYZ"), QStringLiteral("augur")}));
    QCOMPARE(fullView.count(), 1);
    QCOMPARE(fullView.at(0).at(0).toString(), QStringLiteral("QQQ"));
}

// Covers the whole way from the model to the widget: QML calls the lookup, carries the ladder
// through a QVariant and assigns it to the widget's property. A missing type registration at any
// of these points would show only here.
void TestAugurDataModel::ladderReachesTheWidgetThroughQml()
{
    qmlRegisterType<AugurPredictionLevelsWidget>("AugurPredictionLevelsWidget", 1, 0,
                                                 "AugurPredictionLevelsWidget");
    addListing(1, QStringLiteral("QML"), {{F::eLast, 10.0f}});
    addListing(2, QStringLiteral("OTHER"), {{F::eLast, 20.0f}});
    model->addStock(lid(1), 0, 0, 0, 0, 10.0, {{10.5, 0}}, {{9.5, 0}});
    model->addStock(lid(2), 0, 0, 0, 0, 20.0, {{20.5, 0}}, {});

    QQmlEngine engine;
    // Has to be set before the component is created, because the bindings are evaluated during
    // creation and look the name up then. The engine does not own the model, which lives until
    // cleanup.
    engine.rootContext()->setContextProperty(QStringLiteral("symbolsModel"), model.get());
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.0\n"
                      "import AugurPredictionLevelsWidget 1.0\n"
                      "AugurPredictionLevelsWidget {\n"
                      "    property string symbol: \"qml\"\n"
                      "    width: 300; height: 60\n"
                      "    levels: symbolsModel.getPredictionForSymbol(symbol)\n"
                      "    property int rows: symbolsModel.rowCount()\n"
                      "}\n",
                      QUrl());
    // Declared after the engine and the component, so it is destroyed before them.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *widget = qobject_cast<AugurPredictionLevelsWidget *>(object.get());
    QVERIFY(widget);
    // The same pointer as in the row, not a copy, so the widget sees each later trade through the
    // ladder's own signal.
    QCOMPARE(widget->getPredictionLevels(), model->findItem(lid(1))->levels);
    QCOMPARE(object->property("rows").toInt(), 2);
    // The binding reads symbol, so changing it must run the lookup again and give the widget the
    // other row's ladder without a new assignment.
    object->setProperty("symbol", QStringLiteral("other"));
    QCOMPARE(widget->getPredictionLevels(), model->findItem(lid(2))->levels);
}

// The QML item needs a GUI application, so the main function here is the one that creates it,
// unlike the item tests, which run without one.
QTEST_MAIN(TestAugurDataModel)
#include "tst_augurdatamodel.moc"
