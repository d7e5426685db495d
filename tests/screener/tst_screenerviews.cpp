// The screener's views offscreen over the local peers' market: the filter
// builder, the secondary filter and the filter log, each with the context
// properties its tab gives it.
// Set QUORVANE_VIEW_SHOTS to a folder to keep a PNG of each view there.
#include "../common/viewtesttools.h"
#include "../core/serialmessagehandler.h"
#include "../common/qmlwarningcheck.h"

#include <filterbuildermodel.h>
#include <filtercompiler.h>
#include <filterlist.h>
#include <filterresultwidgetmodel.h>
#include <filterlogmodel.h>
#include <filterlogproxysortfiltermodel.h>
#include <listingdatastore.h>
#include <livedatasortfilterproxymodel.h>
#include <secondaryfilterdata.h>
#include <simplelistingfieldenum.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <timezone.h>

#include <QApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <ctime>
#include <memory>
#include <tuple>

using namespace ViewTest;
using F = SimpleListingFieldEnum;

namespace {

// The peers' market, loaded into a store as the initial data loads it.
struct PeerMarket
{
    // The tests take ids, symbols and the number of listings from this object and field values
    // from the store beside it. The constructor is what makes the two agree, so a test that
    // changes a value later must change it in the store.
    SyntheticMarket market{SyntheticMarket::smallUniverse(40)};
    ListingDatastore store;

    // Only today's values are copied. Nothing is put into the store for the previous day, so a
    // test that needs such operands has to set them itself.
    PeerMarket()
    {
        for (int index = 0; index < market.listingCount(); ++index) {
            const QVector<QVariant> values = market.fieldValues(index, ListingDatastore::Today);
            FieldValueMap map;
            // The position in the vector is the field number, which is why the index can be turned
            // straight into the key of the map.
            for (int field = 0; field < values.size(); ++field) {
                // An invalid value means the listing has nothing for this field. Skipping it
                // leaves the key out of the map instead of storing an empty value under it.
                if (values.at(field).isValid())
                    map.insert(F::Type(field), values.at(field));
            }
            // The key is the listing's own id, not its index in the market. Tests that start from
            // an index have to go through listing(index).id to reach the same entry.
            store.setValues(map, ListingId(market.listing(index).id), ListingDatastore::Today);
        }
        // This ends the initial data and so has to come after the last listing is stored, not
        // inside the loop.
        store.finishProcessingInitialData();
    }
};

using ViewTest::findAnyItem;

// Loads one QML file into a shown window and returns it, or null when loading fails or the window
// is not exposed in time, so callers check the pointer first. The context does not own the objects
// in the properties: they have to outlive the view, which callers ensure by declaring them before
// it.
std::unique_ptr<QQuickView> open(const QString &file, const QList<QPair<QString, QObject *>> &properties,
                                 QSize size)
{
    auto view = std::make_unique<QQuickView>();
    // The names have to be in the context before setSource(), because the bindings of the file are
    // evaluated while it loads. Set afterwards, they would be undefined during that first
    // evaluation.
    for (const auto &property : properties)
        view->rootContext()->setContextProperty(property.first, property.second);
    // With this mode the resize below also sizes the root item; otherwise the window would take
    // its size from the root item.
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl::fromLocalFile(qmlFile(file)));
    // The errors are gathered as text first, but logged only when the view did not become ready,
    // so a failed load says why before the caller's check stops the test.
    QStringList errors;
    for (const QQmlError &error : view->errors())
        errors << error.toString();
    if (view->status() != QQuickView::Ready) {
        qWarning().noquote() << errors.join(QLatin1Char('\n'));
        return nullptr;
    }
    view->resize(size);
    view->show();
    // Clicks, key presses and grabbed images need a window that is really on screen. show() alone
    // only asks for it, so the wait belongs here and not in each test.
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

// The filter builder with no filters yet, as a tab opens it.
std::unique_ptr<QQuickView> openBuilder(FilterBuilderModel &model)
{
    // The model is reset before the file loads, so the view's first bindings already see the
    // cleared state and no change has to reach them later.
    model.clearFilters();
    return open(QStringLiteral("FilterBuilder.qml"), {{QStringLiteral("queryConditionModel"), &model}}, {960, 570});
}

} // namespace

// The tests share the compiler and what initTestCase() sets up for the whole process; stores,
// models and views are locals of each test. Where a model is given to a view it is declared first,
// so the view is destroyed before the model it shows.
class TestScreenerViews : public QObject
{
    Q_OBJECT
    FilterCompiler m_compiler;

private slots:
    // A failed check in here keeps Qt Test from running the test functions at all. What is set up
    // holds for the whole process, so a single test cannot count on a fresh state of it.
    void initTestCase()
    {
        QmlWarningCheck::install();
        SerialMessageHandler::install();
        // Makes the C library read the time zone from the environment, before TimeZone::init()
        // runs.
        tzset();
        TimeZone::init();
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
        StyleManager::init();
        // The field and market tables are filled before any test asks for a name, as
        // F::getFieldName() is asked for the news catalyst, or builds a condition from one such as
        // "Last".
        SimpleListingFieldEnum::fillFields();
        SimpleListingFieldEnum::fillMarkets();
        // QML looks these modules up by name when a file imports them. Without the registration
        // before the first view, loading a file that imports one would end in an error and open()
        // would return null.
        qmlRegisterType<FilterLogProxySortFilterModel>("FilterLogData", 1, 0, "FilterLogProxySortFilterModel");
        qmlRegisterType<LiveDataSortFilterProxyModel>("LiveData", 1, 0, "LiveDataSortFilterProxyModel");
        // The conditions get a pointer to a member of this object, not a compiler of their own, so
        // the member has to live as long as filters are compiled.
        FilterCondition::setCompiler(&m_compiler);
    }

    // Takes the pointer back before the test object and its compiler are destroyed.
    void cleanupTestCase() { FilterCondition::setCompiler(nullptr); }

    // What the trader types into a condition's value or by-value is what the
    // filter runs with. Text that is not one number changes nothing and the
    // field shows the value in force again; a field left as it was keeps the
    // stored value, which its text only shows rounded.
    void filterBuilderNumberTyped_data()
    {
        // "stored" is the number in the model before the edit, "value" the one it must hold
        // afterwards and "shown" the text the field must end with. In a refused row value equals
        // stored, and shown is the stored number in the row's locale.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("byValue");
        QTest::addColumn<float>("stored");
        QTest::addColumn<QString>("typed"); // null: the field is left untouched
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "en_US" << false << 5.0f << "12.5" << 12.5f << "12.50";
        QTest::newRow("grouped") << "en_US" << false << 5.0f << "1,500,000" << 1500000.0f << "1,500,000.00";
        QTest::newRow("leading plus") << "en_US" << false << 5.0f << "+2.25" << 2.25f << "2.25";
        QTest::newRow("negative") << "en_US" << false << 5.0f << "-3" << -3.0f << "-3.00";
        QTest::newRow("blanks around") << "en_US" << false << 5.0f << "  7 " << 7.0f << "7.00";
        QTest::newRow("suffix refused") << "en_US" << false << 5.0f << "1.5M" << 5.0f << "5.00";
        QTest::newRow("trailing letters refused") << "en_US" << false << 5.0f << "12abc" << 5.0f << "5.00";
        // In this locale the comma separates groups, and a single digit after it is no group, so
        // the text is not a number. The same text under de_DE below is 1.5.
        QTest::newRow("decimal comma refused") << "en_US" << false << 5.0f << "1,5" << 5.0f << "5.00";
        QTest::newRow("empty refused") << "en_US" << false << 5.0f << "" << 5.0f << "5.00";
        // The field shows 0.00012 as "0.0001". If leaving the field read its text back, the model
        // would drop to 0.0001 and the comparison of the values would fail.
        QTest::newRow("untouched keeps precision") << "en_US" << false << 0.00012f << QString() << 0.00012f
                                                   << "0.0001";
        QTest::newRow("german comma") << "de_DE" << false << 5.0f << "1,5" << 1.5f << "1,50";
        QTest::newRow("german grouped") << "de_DE" << false << 5.0f << "1.500.000" << 1500000.0f << "1.500.000,00";
        // The point separates groups in German, but one digit after it cannot be a group. The text
        // is therefore taken as 2.5 and shown again with the comma, while "1.500.000" in the row
        // above is read as grouped.
        QTest::newRow("german plain point") << "de_DE" << false << 5.0f << "2.5" << 2.5f << "2,50";
        QTest::newRow("german suffix refused") << "de_DE" << false << 5.0f << "1,5M" << 5.0f << "5,00";
        // From here on the number typed is the by-value of a comparison between two fields, not a
        // condition's own value. It goes through another input field and another getter of the
        // model, so typing, refusing and leaving alone are each tried again.
        QTest::newRow("by-value typed") << "en_US" << true << 1.0f << "0.35" << 0.35f << "0.35";
        QTest::newRow("by-value suffix refused") << "en_US" << true << 1.0f << "2K" << 1.0f << "1.00";
        QTest::newRow("by-value untouched keeps precision") << "en_US" << true << 0.00012f << QString()
                                                            << 0.00012f << "0.0001";
    }

    void filterBuilderNumberTyped()
    {
        QFETCH(QString, locale);
        QFETCH(bool, byValue);
        QFETCH(float, stored);
        QFETCH(QString, typed);
        QFETCH(float, value);
        QFETCH(QString, shown);
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        // The default locale belongs to the process, and a failed check returns from the middle of
        // the function. The guard puts the old locale back on every way out, so one failing row
        // does not change the number format for the next.
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });

        PeerMarket peers;
        FilterBuilderModel model;
        auto view = openBuilder(model);
        QVERIFY(view);
        QObject *builder = view->rootObject()->findChild<QObject *>(QStringLiteral("builder"));
        QVERIFY(builder);
        // A builder that is not standalone can leave edits to its tab, as
        // filterBuilderEditsAndRuns() shows for a removed row. There is no tab here, so the
        // builder has to write to the model itself.
        builder->setProperty("standalone", true);
        FilterList list;
        FilterResultItem condition(QStringLiteral("Last"));
        // Both branches prepare row 0 with the stored number. The by-value needs an analytic
        // comparison, here Last against High, with the by-value switched on; the plain value needs
        // the comparison type Value.
        if (byValue) {
            condition.setCompareType(FilterResultItem::Analytic);
            condition.setComparativeAnalyticName(QStringLiteral("High"));
            condition.setByValueOfEnabled(true);
            condition.setMultiplier(QStringLiteral("$"));
            condition.setByValueOf(stored);
        } else {
            condition.setCompareType(FilterResultItem::Value);
            condition.setValue(stored);
        }
        condition.setOperator(3);
        list.conditions << condition;
        QVERIFY(QMetaObject::invokeMethod(builder, "loadFilter", Q_ARG(QVariant, getXMLFromFilterList(list))));
        const QString name = byValue ? QStringLiteral("byValue_0") : QStringLiteral("value_0");
        // The row's items are made after the filter is loaded, so the test waits for the field to
        // appear before it takes a pointer to it.
        QTRY_VERIFY(findAnyItem(view->rootObject(), name));
        QQuickItem *field = findAnyItem(view->rootObject(), name);
        // Reads the number from the model, which is what the filter runs with. The text of the
        // field is checked separately, since it may be rounded.
        const auto inForce = [&] { return byValue ? model.byValueOf(0) : model.conditionValue(0); };
        // The stored number has to survive the way through XML into the model first, 0.00012
        // included. Otherwise a number lost in loading would look like a fault of the edit.
        QCOMPARE(inForce(), stored);

        if (!typed.isNull())
            field->setProperty("text", typed);
        // Setting the text from code does not tell the field that editing is over, so the signal
        // is raised by hand. In the untouched rows it is raised without any new text, like tabbing
        // through the field.
        QVERIFY(QMetaObject::invokeMethod(field, "editingFinished"));
        QCOMPARE(inForce(), value);
        QCOMPARE(field->property("text").toString(), shown);
    }

    // A run over the peers' market as the tab makes it, the view restored as
    // the tab restores it, then a live batch: the table shows the result's
    // rows, and the log one row per listing that entered or left.
    void filterResultRunsAndLogs()
    {
        PeerMarket peers;
        FilterResultWidgetModel model(&peers.store);
        // The peers' times follow the wall clock, which may stand in the
        // night hours the time test keeps out.
        model.setIgnoreTimecheck(true);
        FilterLogModel log(&peers.store);
        SecondaryFilterData secondary;
        auto view = open(QStringLiteral("FilterResult.qml"),
                         {{QStringLiteral("dataModel"), &model},
                          {QStringLiteral("filterLogDataModel"), &log},
                          {QStringLiteral("secondaryFilterData"), &secondary}},
                         {960, 560});
        QVERIFY(view);
        QQuickItem *table = findAnyItem(view->rootObject(), QStringLiteral("liveDataModel"));
        QVERIFY(table);
        QQuickItem *logView = findAnyItem(view->rootObject(), QStringLiteral("filterLog"));
        QVERIFY(logView);
        QVERIFY(findAnyItem(view->rootObject(), QStringLiteral("resizeLine")));
        QVERIFY(findAnyItem(view->rootObject(), QStringLiteral("resizeLineMA")));

        // The run.
        FilterList filter = getFilterListFromString_v0(QStringLiteral("(Last > 5)"));
        // This builder is never shown. The legacy text holds conditions only, so the complete
        // lists of markets, sectors and stock types are taken from here to let the condition on
        // Last decide.
        const FilterBuilderModel builder;
        const QList<int> markets = builder.getAllMarkets();
        filter.markets = QSet<int>(markets.cbegin(), markets.cend());
        const QList<int> sectors = builder.getAllSectors();
        filter.sectors = QSet<int>(sectors.cbegin(), sectors.cend());
        const QList<int> stocks = builder.getAllStockTypes();
        filter.stocks = QSet<int>(stocks.cbegin(), stocks.cend());
        // This is the key of the Last column, as the column list checked further down shows:
        // Symbol, Last and Volume come out as 419, 258 and 416.
        model.setSortingColumnKey(QStringLiteral("258"));
        model.setSortingOrder(LiveDataModel::Descending);
        model.clearLiveDataModel();
        emit model.clearLog();
        // The order is the one of a new run: old rows and log go first, then the filter is set,
        // and only then are listings offered. A refused filter returns false and stops the test
        // here.
        QVERIFY(model.setFilterCondition(getXMLFromFilterList(filter), nullptr));
        QSignalSpy accepted(&model, &FilterResultWidgetModel::listingAccepted);
        // The lock is held round the whole loop and released before the rows are read. Every
        // listing is offered by symbol, and the model itself keeps those that pass.
        model.tryLock(-1);
        for (int index = 0; index < peers.market.listingCount(); ++index)
            model.addListing(peers.market.listing(index).symbol);
        model.unlock();
        model.setFilterResultName(QStringLiteral("Above five"));
        // Some rows are needed for the sorting and leaving checks below to mean anything. The spy
        // was made before the loop, so it has seen one signal for each row now in the table.
        QVERIFY(model.rowCount() > 3);
        QCOMPARE(accepted.count(), model.rowCount());

        // The view restored as the tab restores it.
        for (const QString &name : {QStringLiteral("Symbol"), QStringLiteral("Last"), QStringLiteral("Volume")})
            QVERIFY(QMetaObject::invokeMethod(table, "restoreFilterResultColumns", Q_ARG(QVariant, name)));
        QVERIFY(QMetaObject::invokeMethod(table, "setSortingColumn", Q_ARG(QVariant, QStringLiteral("Last"))));
        // The order given here must agree with the descending one set on the model: the check of
        // the top row below expects the highest price first.
        QVERIFY(QMetaObject::invokeMethod(table, "setSortingOrder", Q_ARG(QVariant, false)));
        // Set only after columns and sorting are restored, so that restoring is not itself taken
        // for an edit by the user. The removed column further down relies on it to be reported.
        QVERIFY(table->setProperty("savingAllowed", true));
        QVERIFY(QMetaObject::invokeMethod(table, "coloringDisabled"));
        QVERIFY(QMetaObject::invokeMethod(table, "coloringEnabled"));

        // The item found above takes the restoring calls, while this one inside it has the rows
        // and columns on display. Checking its counts shows that the result has reached the view
        // and not just the model.
        QQuickItem *liveTable = findAnyItem(table, QStringLiteral("resultTable"));
        QVERIFY(liveTable);
        QTRY_COMPARE(liveTable->property("rowCount").toInt(), model.rowCount());
        QTRY_COMPARE(liveTable->property("columns").toStringList(),
                     QStringList({QStringLiteral("419"), QStringLiteral("258"), QStringLiteral("416")}));
        QCOMPARE(findAnyItem(view->rootObject(), QStringLiteral("resultName"))->property("text").toString(),
                 QStringLiteral("Above five"));
        QVERIFY(findAnyItem(view->rootObject(), QStringLiteral("filterString"))->property("text").toString().contains(
            QStringLiteral("Last > 5")));
        // One log row per listing that entered.
        QTRY_COMPARE(logView->property("rowCount").toInt(), model.rowCount());

        // The first row is the highest price.
        const ListingId top = model.getItems(0)->getListingId();
        // The filter lets through only prices above 5, so starting from 0 is low enough. Prices
        // are compared instead of ids, so two listings sharing the highest price cannot make the
        // check fail.
        float highest = 0;
        for (int row = 0; row < model.rowCount(); ++row)
            highest = qMax(highest, peers.store.getValue(model.getItems(row)->getListingId(), F::eLast).toFloat());
        QCOMPARE(peers.store.getValue(top, F::eLast).toFloat(), highest);

        // A live batch: the top listing falls below the filter and leaves.
        QSignalSpy committed(&model, &LiveDataModel::batchCommitted);
        const int rows = model.rowCount();
        FieldValueMap fallen;
        fallen.insert(F::eLast, 1.0f);
        // The store has to hold the new price before the change is announced, so that whoever
        // reads it for the batch finds 1.0, which fails "Last > 5".
        peers.store.setValues(fallen, top, ListingDatastore::Today);
        LiveDataModel::dataHelper()->datastoreValuesChanged(top, {F::eLast}, {1.0f});
        // Called by hand in place of the refresh timer, so the announced change is taken up now.
        // The commit may still come later, which is why the next line waits for its signal.
        LiveDataModel::dataHelper()->timeout();
        QVERIFY(committed.wait(5000));
        QCOMPARE(model.rowCount(), rows - 1);
        QTRY_COMPARE(liveTable->property("rowCount").toInt(), rows - 1);
        // The log keeps the entries of listings that are gone. With 12 rows before the batch, the
        // table falls to 11 while the log grows from 12 to 13.
        QTRY_COMPARE(logView->property("rowCount").toInt(), rows + 1);
        QQuickItem *newest = findAnyItem(logView, QStringLiteral("logRow_0"));
        QVERIFY(newest);
        QCOMPARE(findAnyItem(newest, QStringLiteral("logCell_logRow_0_5"))->property("text").toString(),
                 QStringLiteral("LEFT"));

        // Column edits reach the model once saving is allowed.
        QSignalSpy saved(&model, &LiveDataModel::saveFilterResultWidgetState);
        // Columns count from 0, so 2 is Volume in the restored order Symbol, Last, Volume. One
        // edit must be saved exactly once and leave the other two in their order.
        QVERIFY(QMetaObject::invokeMethod(liveTable, "removeColumn", Q_ARG(QVariant, 2)));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(QStringList(model.getShownFields().toList()), QStringList({QStringLiteral("Symbol"), QStringLiteral("Last")}));

        const QImage shot = grab(view.get());
        QVERIFY(isNotBlank(shot));
        keepShot(shot, QStringLiteral("filterresult.png"));

        // A new run clears the log.
        emit model.clearLog();
        QTRY_COMPARE(logView->property("rowCount").toInt(), 0);
        model.removeFilter();
    }

    void filterLogShowsItsRows()
    {
        PeerMarket peers;
        FilterLogModel log(&peers.store);
        auto view = open(QStringLiteral("FilterLog.qml"), {{QStringLiteral("filterLogDataModel"), &log}}, {560, 360});
        QVERIFY(view);
        QObject *proxy = view->rootObject()->property("proxy").value<QObject *>();
        QVERIFY(proxy);
        // The result view feeds the log through the proxy.
        const auto ids = [&peers](int index) { return QString::number(peers.market.listing(index).id); };
        // Listing 1 enters twice so that the log holds an older row with the same symbol and
        // action as a newer one. The entries are numbered 1 to 4 in this order, and the one for
        // leaving below becomes 5.
        for (int index : {0, 1, 2, 1})
            QMetaObject::invokeMethod(proxy, "enteredItem", Q_ARG(QString, ids(index)));
        QMetaObject::invokeMethod(proxy, "leftItem", Q_ARG(QString, ids(2)));
        QTRY_COMPARE(view->rootObject()->property("rowCount").toInt(), 5);
        // Newest first: row 0 is number 5, LEFT, the listing's symbol.
        QQuickItem *row0 = findAnyItem(view->rootObject(), QStringLiteral("logRow_0"));
        QVERIFY(row0);
        QCOMPARE(findAnyItem(row0, QStringLiteral("logCell_logRow_0_0"))->property("text").toString(), QStringLiteral("5"));
        QCOMPARE(findAnyItem(row0, QStringLiteral("logCell_logRow_0_2"))->property("text").toString(),
                 peers.market.listing(2).symbol);
        QCOMPARE(findAnyItem(row0, QStringLiteral("logCell_logRow_0_5"))->property("text").toString(), QStringLiteral("LEFT"));
        // The Mark column: a dot on the newest row of each symbol and action
        // (#5 LEFT 2, #4 ENTERED 1, #3 ENTERED 2, #1 ENTERED 0), nothing on
        // the older #2 ENTERED 1, and never the model's role text.
        const QStringList marks = {QStringLiteral("\u25CF"), QStringLiteral("\u25CF"), QStringLiteral("\u25CF"),
                                   QString(), QStringLiteral("\u25CF")};
        // Row r shows entry 5 - r, so the one empty mark, at row 3, belongs to entry 2. Entry 3
        // keeps its dot although listing 2 has left since, because entering and leaving are marked
        // apart.
        for (int row = 0; row < marks.size(); ++row) {
            const QString name = QStringLiteral("logRow_%1").arg(row);
            QQuickItem *rowItem = findAnyItem(view->rootObject(), name);
            QVERIFY(rowItem);
            const QString mark = findAnyItem(rowItem, QStringLiteral("logCell_") + name + QStringLiteral("_6"))
                                     ->property("text")
                                     .toString();
            QCOMPARE(mark, marks.at(row));
        }
        const QImage shot = grab(view.get());
        QVERIFY(isNotBlank(shot, QPoint(4, shot.height() - 12)));
        keepShot(shot, QStringLiteral("filterlog.png"));

        // The filter field narrows the rows.
        findAnyItem(view->rootObject(), QStringLiteral("logFilter"))->setProperty("text", QStringLiteral("LEFT"));
        // Only entry 5 has the action LEFT. Emptying the filter field must bring all five back, so
        // it hides rows without deleting them, unlike clearModel below.
        QTRY_COMPARE(view->rootObject()->property("rowCount").toInt(), 1);
        findAnyItem(view->rootObject(), QStringLiteral("logFilter"))->setProperty("text", QString());
        QTRY_COMPARE(view->rootObject()->property("rowCount").toInt(), 5);
        QMetaObject::invokeMethod(proxy, "clearModel");
        QTRY_COMPARE(view->rootObject()->property("rowCount").toInt(), 0);
    }

    void secondaryFilterEditsItsTexts()
    {
        SecondaryFilterData data;
        data.setPriceFrom(QStringLiteral("1"));
        data.setVolumeFrom(QStringLiteral("1,000"));
        auto view = open(QStringLiteral("SecondaryFilter.qml"), {{QStringLiteral("secondaryFilterData"), &data}},
                         {460, 520});
        QVERIFY(view);
        QQuickItem *price = findAnyItem(view->rootObject(), QStringLiteral("bound_priceFrom"));
        QQuickItem *volume = findAnyItem(view->rootObject(), QStringLiteral("bound_volumeFrom"));
        QVERIFY(price && volume);
        QCOMPARE(price->property("text").toString(), QStringLiteral("1"));
        QVERIFY(price->property("valid").toBool());
        // A bound left out of the filter text is marked.
        QVERIFY(!volume->property("valid").toBool());
        // The volume text "1,000" gives no condition at all, so only the price bound is in the
        // string. It is not read as 1 or as 1000.
        QCOMPARE(data.createFilterString(), QStringLiteral("(Last >= 1)"));
        // The preset text has a blank in front and two before the word. It is compared as it
        // stands, and secondaryFilterDayCounts() expects the same text after a refused entry.
        QCOMPARE(findAnyItem(view->rootObject(), QStringLiteral("days_smaDays"))->property("text").toString(),
                 QStringLiteral(" 5  Days"));

        // Typing reaches the object.
        price->forceActiveFocus();
        // The cursor goes to the end first, so that the key adds to "1" and gives "10" and not
        // "01".
        QTest::keyClick(view.get(), Qt::Key_End);
        QTest::keyClick(view.get(), Qt::Key_0);
        QTRY_COMPARE(data.getPriceFrom(), QStringLiteral("10"));
        const QImage shot = grab(view.get());
        QVERIFY(isNotBlank(shot));
        keepShot(shot, QStringLiteral("secondaryfilter.png"));

        QMetaObject::invokeMethod(findAnyItem(view->rootObject(), QStringLiteral("clearButton")), "clicked");
        // Both sides are checked: the button empties the object, and the field follows it even
        // though the user has typed into it before.
        QCOMPARE(data.getPriceFrom(), QString());
        QTRY_COMPARE(price->property("text").toString(), QString());
    }

    // The day counts of the averages: a count a field exists for is taken
    // in any letter case and spacing and stored as "N Days"; another is
    // refused where it is typed, marked, and the stored count stays, so the
    // result keeps the rows that count gives rather than none.
    void secondaryFilterDayCounts()
    {
        PeerMarket peers;
        FilterResultWidgetModel model(&peers.store);
        model.setIgnoreTimecheck(true);
        FilterList filter = getFilterListFromString_v0(QStringLiteral("(Last > 0)"));
        const FilterBuilderModel builder;
        const QList<int> markets = builder.getAllMarkets();
        filter.markets = QSet<int>(markets.cbegin(), markets.cend());
        const QList<int> sectors = builder.getAllSectors();
        filter.sectors = QSet<int>(sectors.cbegin(), sectors.cend());
        const QList<int> stocks = builder.getAllStockTypes();
        filter.stocks = QSet<int>(stocks.cbegin(), stocks.cend());
        QVERIFY(model.setFilterCondition(getXMLFromFilterList(filter), nullptr));
        // Offers every listing again to the filter in force. It is needed after a secondary filter
        // has taken rows out, since the test does not count on clearing that filter to bring them
        // back.
        const auto runAll = [&] {
            model.clearLiveDataModel();
            model.tryLock(-1);
            for (int index = 0; index < peers.market.listingCount(); ++index)
                model.addListing(peers.market.listing(index).symbol);
            model.unlock();
        };
        // A set, because the checks ask which listings are shown and not in which order.
        const auto rows = [&] {
            QSet<ListingId> ids;
            for (int row = 0; row < model.rowCount(); ++row)
                ids.insert(model.getItems(row)->getListingId());
            return ids;
        };
        runAll();
        QVERIFY(model.rowCount() > 10);
        const QSet<ListingId> all = rows();
        // The listings of the whole result whose average over `field` is at
        // least the bound.
        const auto atLeast = [&](int field, float bound) {
            // The expected listings are worked out from the store's own values, without the filter
            // text or the compiler. A listing without a value for the field is left out, as it
            // cannot meet a bound.
            QSet<ListingId> ids;
            for (const ListingId &id : all) {
                const QVariant value = peers.store.getValue(id, field);
                if (value.isValid() && value.toFloat() >= bound)
                    ids.insert(id);
            }
            return ids;
        };

        SecondaryFilterData data;
        auto view = open(QStringLiteral("SecondaryFilter.qml"), {{QStringLiteral("secondaryFilterData"), &data}},
                         {460, 520});
        QVERIFY(view);
        QQuickItem *sma = findAnyItem(view->rootObject(), QStringLiteral("days_smaDays"));
        QQuickItem *adv = findAnyItem(view->rootObject(), QStringLiteral("days_advDays"));
        QQuickItem *adr = findAnyItem(view->rootObject(), QStringLiteral("days_adrDays"));
        QVERIFY(sma && adv && adr);
        QVERIFY(sma->property("valid").toBool());
        // Types as a user does: the old text is selected so that the first key replaces it, and
        // Return ends the edit. toLatin1() limits this to characters of Latin-1, which the texts
        // here keep to.
        const auto type = [&](QQuickItem *field, const QString &text) {
            field->forceActiveFocus();
            QMetaObject::invokeMethod(field, "selectAll");
            for (const QChar c : text)
                QTest::keyClick(view.get(), c.toLatin1());
            QTest::keyClick(view.get(), Qt::Key_Return);
        };

        // A bound on the moving average, the count as the user types it.
        QList<float> averages;
        for (const ListingId &id : peers.store.listingIds(ListingDatastore::Today))
            averages << peers.store.getValue(id, F::e10SMA).toFloat();
        std::sort(averages.begin(), averages.end());
        // The middle of the sorted averages, for example the fifth of nine, so that the bound
        // keeps some listings and drops others whatever prices the market holds.
        const float bound = averages.at(averages.size() / 2);
        data.setSmaFrom(QString::number(double(bound), 'f', 2));
        // The filter works with the text, which is rounded to two decimals, so the expectation
        // must use the same number. A bound of 12.346 becomes 12.35, and a listing with exactly
        // that average no longer passes.
        const float shownBound = data.getSmaFrom().toFloat();

        type(sma, QStringLiteral("7 Days"));
        QVERIFY(!sma->property("valid").toBool());
        QCOMPARE(sma->property("text").toString(), QStringLiteral("7 Days"));
        QCOMPARE(data.getSmaDays(), QStringLiteral(" 5  Days"));
        // The refused count must not have reached the filter, so the rows are those of the 5-day
        // average. That there are any shows the filter was not built on a field that does not
        // exist.
        model.applySecondaryFilter(&data);
        QVERIFY(model.rowCount() > 0);
        QCOMPARE(rows(), atLeast(F::e5SMA, shownBound));

        type(sma, QStringLiteral("10 days"));
        QCOMPARE(data.getSmaDays(), QStringLiteral("10 Days"));
        QTRY_COMPARE(sma->property("text").toString(), QStringLiteral("10 Days"));
        QVERIFY(sma->property("valid").toBool());
        // The secondary filter is dropped and the run repeated to get the whole result back.
        // Applied on what the 5-day average left, the 10-day one could lack listings it should
        // show.
        model.clearSecondaryFilter();
        runAll();
        QCOMPARE(rows(), all);
        model.applySecondaryFilter(&data);
        QVERIFY(model.rowCount() > 0);
        QCOMPARE(rows(), atLeast(F::e10SMA, shownBound));

        // Other spellings of counts that exist; counts of one average only.
        const QList<std::tuple<QQuickItem *, QString, QString>> cases{
            {sma, QStringLiteral("  20DAYS "), QStringLiteral("20 Days")},
            {sma, QStringLiteral("60"), QStringLiteral("60 Days")},
            {adv, QStringLiteral("2 day"), QStringLiteral("2 Days")},
            {adr, QStringLiteral("30  Days"), QStringLiteral("30 Days")},
        };
        for (const auto &entry : cases) {
            // Each entry is typed into its field and must come back in the stored spelling: a bare
            // "60" gains the word, "2 day" becomes plural, and extra blanks go.
            type(std::get<0>(entry), std::get<1>(entry));
            QCOMPARE(std::get<0>(entry)->property("text").toString(), std::get<2>(entry));
        }
        // Two days was just accepted for another average, but there is no such count for this one.
        // The 60 days from the list above must therefore stay.
        type(sma, QStringLiteral("2 Days"));
        QVERIFY(!sma->property("valid").toBool());
        QCOMPARE(data.getSmaDays(), QStringLiteral("60 Days"));
        type(adr, QStringLiteral("ten days"));
        QCOMPARE(data.getAdrDays(), QStringLiteral("30 Days"));

        // A stored text that names no field shows marked.
        data.setAdvDays(QStringLiteral("7 Days"));
        // Set from code, the text skips the check made on typing, so the object holds it as given.
        // The field has to judge what it shows, not only what is typed into it.
        QTRY_COMPARE(adv->property("text").toString(), QStringLiteral("7 Days"));
        QVERIFY(!adv->property("valid").toBool());
        model.removeFilter();
    }

    // A catalyst's AND/OR can be chosen only while it is ticked; ticked,
    // the choice reaches the builder.
    void catalystLogicOnlyForTickedCatalysts()
    {
        FilterBuilderModel model;
        auto view = openBuilder(model);
        QVERIFY(view);
        const QString news = F::getFieldName(F::eNewsCount, 0);
        QQuickItem *check = findAnyItem(view->rootObject(), QStringLiteral("catalyst_") + news);
        QQuickItem *logic = findAnyItem(view->rootObject(), QStringLiteral("catalystLogic_") + news);
        QVERIFY(check && logic);
        QVERIFY(!check->property("checked").toBool());
        QVERIFY(!logic->property("enabled").toBool());

        // The point lies 12 pixels from the left edge, at half height, and is turned into window
        // coordinates, which mouseClick() expects. It is used again below to untick.
        const QPointF centre = check->mapToScene(QPointF(12, check->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QTRY_VERIFY(check->property("checked").toBool());
        QCOMPARE(model.getNews(), QStringList{news});
        QTRY_VERIFY(logic->property("enabled").toBool());
        // The signal is raised as if the user had picked the second entry, OR. It does not move
        // the box's own selection, so what is checked is that the index reaches the model.
        QVERIFY(QMetaObject::invokeMethod(logic, "activated", Q_ARG(int, 1)));
        QCOMPARE(model.catalystLogicOperation(news), 1);

        // Unticked again: the box is off, and the catalyst gone.
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QTRY_VERIFY(!check->property("checked").toBool());
        QVERIFY(model.getNews().isEmpty());
        QTRY_VERIFY(!logic->property("enabled").toBool());
    }

    void filterBuilderEditsAndRuns()
    {
        PeerMarket peers;
        FilterBuilderModel model;
        auto view = openBuilder(model);
        QVERIFY(view);
        QObject *builder = view->rootObject()->findChild<QObject *>(QStringLiteral("builder"));
        QVERIFY(builder);

        // The tab hands over the saved filters and a filter to load.
        FilterList saved;
        FilterResultItem last(QStringLiteral("Last"));
        last.setCompareType(FilterResultItem::Value);
        last.setOperator(3);
        last.setValue(5);
        // Volume goes in with nothing chosen, so loading is also tried on an unfinished condition.
        // Only two markets are named, which lets the test see one box ticked and another not.
        saved.conditions << last << FilterResultItem(QStringLiteral("Volume"));
        saved.markets = {F::NASDAQ, F::NYSE};
        const QString xml = getXMLFromFilterList(saved);
        // Adds the filter to the builder's saved list under its name. The conditions are put into
        // the model by loadFilter afterwards, which is why the rows are counted only then.
        QVERIFY(QMetaObject::invokeMethod(builder, "addFilter", Q_ARG(QVariant, QStringLiteral("Movers")),
                                          Q_ARG(QVariant, xml), Q_ARG(QVariant, false)));
        QVERIFY(QMetaObject::invokeMethod(builder, "loadFilter", Q_ARG(QVariant, xml)));
        QCOMPARE(model.rowCount(), 2);
        // The second row is waited for, so that the items of the rows can be looked up without
        // waiting again.
        QTRY_VERIFY(findAnyItem(view->rootObject(), QStringLiteral("condition_1")));
        QQuickItem *name0 = findAnyItem(view->rootObject(), QStringLiteral("conditionName_0"));
        QQuickItem *operator0 = findAnyItem(view->rootObject(), QStringLiteral("operator_0"));
        QQuickItem *nasdaq = findAnyItem(view->rootObject(), QStringLiteral("market_") + QString::number(F::NASDAQ));
        QQuickItem *amex = findAnyItem(view->rootObject(), QStringLiteral("market_") + QString::number(F::AMEX));
        QVERIFY(name0 && operator0);
        QVERIFY(nasdaq && amex);
        QCOMPARE(name0->property("text").toString(), QStringLiteral("Last"));
        QCOMPARE(operator0->property("currentIndex").toInt(), 3);
        QVERIFY(nasdaq->property("checked").toBool());
        QVERIFY(!amex->property("checked").toBool());

        QVariant strings;
        QVERIFY(QMetaObject::invokeMethod(builder, "getFilterStrings", Q_RETURN_ARG(QVariant, strings)));
        // A saved filter goes back to the tab as its name, a bar and the XML, and the XML must be
        // the very text that was handed in.
        QCOMPARE(strings.toStringList(), QStringList{QStringLiteral("Movers|") + xml});

        // A removed row goes out as the signal only; a builder on its own
        // edits its model too.
        QSignalSpy removed(builder, SIGNAL(removeCondition(int)));
        QMetaObject::invokeMethod(findAnyItem(view->rootObject(), QStringLiteral("remove_1")), "clicked");
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().at(0).toInt(), 1);
        QCOMPARE(model.rowCount(), 2);
        // From here the builder acts on its own. The same click still sends the signal, so the spy
        // counts two, but now the model loses its row as well.
        builder->setProperty("standalone", true);
        QMetaObject::invokeMethod(findAnyItem(view->rootObject(), QStringLiteral("remove_1")), "clicked");
        QCOMPARE(removed.count(), 2);
        QCOMPARE(model.rowCount(), 1);

        // Run hands the name and the filter's XML to the tab.
        QSignalSpy run(builder, SIGNAL(runFilter(QString, QString)));
        findAnyItem(view->rootObject(), QStringLiteral("filterName"))->setProperty("text", QStringLiteral("Movers"));
        QMetaObject::invokeMethod(findAnyItem(view->rootObject(), QStringLiteral("runButton")), "clicked");
        QCOMPARE(run.count(), 1);
        QCOMPARE(run.first().at(0).toString(), QStringLiteral("Movers"));
        // The XML comes from the model as it is now, without the removed Volume condition, and not
        // from the text that was loaded.
        QCOMPARE(run.first().at(1).toString(), model.getFilterConditionXML());

        const QImage shot = grab(view.get());
        QVERIFY(isNotBlank(shot));
        keepShot(shot, QStringLiteral("filterbuilder.png"));

        // The signals of the builder are declared in QML and have no C++ member to point at, so
        // the spies name them by their text signature.
        QSignalSpy closed(builder, SIGNAL(closed()));
        QMetaObject::invokeMethod(findAnyItem(view->rootObject(), QStringLiteral("closeButton")), "clicked");
        QCOMPARE(closed.count(), 1);
    }
};

// The builder's file dialogs are widget dialogs under an application.
QTEST_MAIN(TestScreenerViews)
#include "tst_screenerviews.moc"
