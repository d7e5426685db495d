// The chart indicator model: rows, panes and renderers per type, the undo
// commands through the chart controller, and the computation of each row.

#include <chartcontroller.h>
#include <chartextensiondata.h>
#include <chartextensioninterface.h>
#include <chartspace.h>
#include <chartwidget.h>
#include <ichimokuprocessor.h>
#include <ichimokurenderer.h>
#include <linerenderer.h>
#include <listingdatastore.h>
#include <listingfieldids.h>
#include <marketdata.h>
#include <objectfactory.h>
#include <profile.h>
#include <requestdispatcher.h>
#include <settings.h>
#include <ta_wma2.h>
#include <tidatamodel.h>
#include <utilities.h>

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

#include "../feeds/logcapture.h"
#include "../charts/chartwidgettestaccess.h"

namespace {

// The charts file that init() deletes and chartsFile() reads is named after this address, with its
// dots and its at sign turned into underscores, so a change here must be carried into both of
// those paths.
const QString kEmail = QStringLiteral("indicator.model@example.com");

// Drops the requests it is asked to send, so bars reach a chart only through
// ChartWidgetTestAccess::deliver() and a test is not disturbed by a late answer.
class StoreDispatcher : public RequestDispatcher
{
public:
    StoreDispatcher()
        : store(nullptr)
    {
        // The controller keeps indicators and drawings under the symbol, not the listing id, so
        // listing 1 needs a symbol before a chart shows it. The tests ask the controller for this
        // same ABC.
        store.setValues({{ListingFieldIds::eSymbol, QStringLiteral("ABC")}}, ListingId(1), ListingDatastore::Today);
    }
    void sendRequest(MarketDataRequest *) override {}
    // The getter is const but hands out a pointer to a mutable store. The store is held by value
    // here, hence the cast.
    ListingDatastore *listingDatastore() const override { return const_cast<ListingDatastore *>(&store); }
    // Qt numbers Monday as 1 and Sunday as 7, so Saturdays and Sundays are closed. Holidays are
    // not modelled.
    bool isMarketClosed(const QDate &date) const override { return date.dayOfWeek() > 5; }

    ListingDatastore store;
};

// 300 one-minute bars of a wandering price, with volume.
HistoricalPriceData bars(int count = 300, bool flat = false)
{
    HistoricalPriceData data;
    // A Tuesday, so isMarketClosed() is false for it. The default 300 bars run from 9:30 to 14:29
    // and stay within one day.
    const qint64 start = MarketData::marketTimeToMSecs(QDate(2017, 3, 14), QTime(9, 30));
    for (int i = 0; i < count; ++i) {
        // The closes lie between 8 and 12.3: 10, plus or minus 2 from the sine, plus at most 0.3
        // from the remainder. recomputedOnDataChanged() relies on this range. A flat series has
        // open, high, low and close all at 10, which leaves a retracement no range to divide.
        const float c = flat ? 10.0f : 10.0f + 2.0f * std::sin(float(i) / 9.0f) + float(i % 7) * 0.05f;
        data.time.append(start + qint64(i) * 60000);
        data.open.append(flat ? c : c - 0.1f);
        data.close.append(c);
        data.high.append(flat ? c : c + 0.3f);
        data.low.append(flat ? c : c - 0.4f);
        data.volume.append(float(100 + (i * 37) % 250));
    }
    return data;
}

// One chart on listing 1 with its controller and indicator model. Members are destroyed in reverse
// order, so the model goes before the chart it was given, and the chart before the controller and
// dispatcher it was given. Keep that order when adding members.
struct Fixture
{
    StoreDispatcher dispatcher;
    ChartController controller;
    ChartWidget chart;
    TIDataModel model;

    // The model is connected and given its chart before the bars are delivered, so it is in place
    // when the data arrives. With withProvider false the chart gets no dispatcher and so has no
    // way to the store that knows the symbol.
    explicit Fixture(const HistoricalPriceData &data = bars(), bool withProvider = true)
    {
        chart.setSize(QSizeF(800, 900));
        if (withProvider)
            chart.setMarketDataProvider(&dispatcher);
        chart.setListingId(ListingId(1), true);
        chart.setShowExtendedHours(true);
        chart.setChartController(&controller);
        connectModel(model, chart);
        ChartWidgetTestAccess::deliver(chart, data, 0, MarketDataRequest::NoError);
    }
    // Rows are driven by the controller's signals: a model's request goes to the controller, whose
    // announcement then reaches the models connected here. This is why one add shows up in two
    // models of the same symbol. qOverload picks the slot taking a symbol and a storage from the
    // overloads that the views call.
    void connectModel(TIDataModel &m, ChartWidget &c)
    {
        QObject::connect(&controller, &ChartController::indicatorAdded, &m,
                         qOverload<QString, TIDataStoragePtr>(&TIDataModel::addIndicator));
        QObject::connect(&controller, &ChartController::indicatorRemoved, &m,
                         qOverload<QString, TIDataStoragePtr>(&TIDataModel::removeIndicator));
        m.setChart(&c);
    }
    // Another chart on the fixture's listing, sharing its controller, with
    // its own indicator model.
    void openAnother(ChartWidget &c, TIDataModel &m)
    {
        // No bars are delivered to this chart. The tests that use it look at rows, panes and
        // drawings, not at computed lines.
        c.setSize(QSizeF(800, 900));
        c.setMarketDataProvider(&dispatcher);
        c.setListingId(ListingId(1), true);
        c.setChartController(&controller);
        connectModel(m, c);
    }
    // RSI (pane 2), MPA (on the price pane), MACD (pane 3), SO (pane 4).
    void addPanedIndicators()
    {
        // Row and pane numbers differ, because panes 0 and 1 exist before any indicator and MPA
        // opens none. The rows are RSI 0, MPA 1, MACD 2 and SO 3, so removeIndicator(2) takes MACD
        // and with it pane 3.
        model.addIndicator(TI::RSI, 1, 14, 0, 0);
        model.addIndicator(TI::MPA, 1, 20, 0, 0);
        model.addIndicator(TI::MACD, 3, 12, 26, 9);
        model.addIndicator(TI::SO, 3, 14, 3, 3);
    }
    // Null when the row's renderer is not a LineRenderer. The Ichimoku rows are therefore read
    // through a cast of their own in ichimokuSizes().
    LineRenderer *line(int row) { return qobject_cast<LineRenderer *>(model.rendererForTest(row)); }
    QStringList names() const
    {
        QStringList out;
        for (const TIDataStoragePtr &s : model.getAllIndicators())
            out << s->getName();
        return out;
    }
};

} // namespace

// A drawing that only stays on the pane its store names. Outside the
// unnamed namespace: the factory knows it by its meta-object's class name.
class PaneMark : public ChartExtensionInterface
{
    Q_OBJECT
public:
    explicit PaneMark(QObject *parent = nullptr)
        : ChartExtensionInterface(parent)
    {
    }
    // Remembers the pane the chart put the drawing on. The drawing tests compare this pointer with
    // getChartSpace(n), which shows the real placement and not merely the stored number.
    void init(ChartToolManager *, ChartSpace *pane) override { owner = pane; }
    void paint(QPainter *, const TransformInfo &) override {}
    void updateInfo(QMouseEvent *, ChartSpace *) override {}
    float getMinX() override { return 0; }
    float getMaxX() override { return 0; }
    ChartExtensionDataPtr getDataStorage() const override { return storage; }
    void setDataStorage(ChartExtensionDataPtr data) override { storage = data; }
    ExtensionLayer getLayer() override { return FrontLayer; }
    ChartSpace *getOwner() override { return owner; }
    Timeline *getTimeline() override { return nullptr; }
    bool isVisible() const override { return true; }
    void setVisible(bool) override {}
    void setSelectionState(SelectionState) override {}

    ChartSpace *owner = nullptr;
    ChartExtensionDataPtr storage;
};

namespace {

// A stored drawing for the given pane number. The tests also pass -1, which belongs to no single
// pane, and 9, a pane that does not exist, to see that both numbers survive the renumbering of the
// others.
ChartExtensionDataPtr markOn(int pane)
{
    ChartExtensionDataPtr data(new ChartExtensionData);
    // Must match the class name that initTestCase() registers with the factory, since the chart
    // creates the drawing object from this text.
    data->m_class = "PaneMark";
    data->setChartSpaceIndex(pane);
    return data;
}

// What the controller writes now.
QByteArray chartsFile(ChartController &controller)
{
    // Saves first, so the bytes read are the controller's present state and not an earlier save.
    // An unreadable file gives an empty array. Two of those would compare equal, so a caller
    // comparing two reads has to check for emptiness first.
    controller.saveAll(false);
    QFile file(Utilities::getSaveLocation() + QStringLiteral("/indicator_model_example_com_charts.xml"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QColor rgb(int r, int g, int b)
{
    return QColor(r, g, b);
}

// A plain reference for the moving average test. The first result belongs to bar period - 1, so n
// values give n - period + 1 results: 300 closes with period 20 give 281. Fewer values than the
// period give an empty vector.
std::vector<double> smaOf(const std::vector<float> &values, int period)
{
    std::vector<double> out;
    for (size_t i = size_t(period) - 1; i < values.size(); ++i) {
        // The window is summed afresh for each bar, so no rounding error is carried along the
        // series as it would be with a running sum.
        double sum = 0;
        for (size_t k = i + 1 - size_t(period); k <= i; ++k)
            sum += values[k];
        out.push_back(sum / period);
    }
    return out;
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. Each test builds its own
// Fixture, but the profile, the settings, the captured log and the charts file on disk are shared
// by the whole process. init() resets the last two.
class TestTIDataModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LogCapture::install();
        // Set before the first controller exists, because the name of the charts file follows from
        // the profile.
        Profile::instance()->setEmail(kEmail);
        // Registered under the alias, since that is the spelling the signal and slot signatures
        // carry, as metaObjectInOrder() shows.
        qRegisterMetaType<TIDataStoragePtr>("TIDataStoragePtr");
        qRegisterMetaType<ChartExtensionDataPtr>("ChartExtensionDataPtr");
        // The bars as delivered, without empty candles between them.
        Settings(Utilities::getMainSettingsFilePath()).setValue(chartShowEmptyCandles, false);
        // Without this the factory could not turn the class name stored by markOn() into a
        // PaneMark, and getExtension() would have nothing to return.
        ObjectFactory::registerClass<PaneMark>();
    }

    // Runs before each test function and again before each of its data rows. A charts file left by
    // the previous run would otherwise put that run's indicators and drawings into the next
    // controller.
    void init()
    {
        QFile::remove(Utilities::getSaveLocation() + QStringLiteral("/indicator_model_example_com_charts.xml"));
        LogCapture::clear();
    }

    void metaObjectInOrder()
    {
        // Starts at methodOffset(), so inherited methods are left out. The list pins the signals,
        // slots and invokable methods with their exact signatures, which views and string-based
        // connections look up by name. Adding, renaming or reordering one fails here.
        const QMetaObject &meta = TIDataModel::staticMetaObject;
        QStringList methods;
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            methods << QString::fromLatin1(meta.method(i).methodSignature());
        QCOMPARE(methods,
                 QStringList({"notifyEmpty()", "addIndicator(QString,TIDataStoragePtr)",
                              "removeIndicator(QString,TIDataStoragePtr)", "updateData()", "onTiDataUpdated()",
                              "setActive(int,bool)", "setColor(int,int,QColor)", "setDisplayTag(int,bool)",
                              "addIndicator(TI::Type,int,double,double,double)", "removeIndicator(int)",
                              "removeLastIndicator()", "removeOneIndicator(TI::Type)", "clear()", "isEmpty()",
                              "containsIndicator(TI::Type)", "isTypeOf(int,TI::Type)"}));
        // The roles count from Qt::UserRole + 1, which is 257. Views find them by these names, so
        // both number and name are fixed.
        QCOMPARE(TIDataModel().roleNames(), (QHash<int, QByteArray>{
                                                {257, "name"}, {258, "color"}, {259, "active"}, {260, "displayTag"}}));
    }

    void duplicates_data()
    {
        QTest::addColumn<int>("numParams");
        QTest::addColumn<double>("param0");
        QTest::addColumn<bool>("added");
        QTest::newRow("same period") << 1 << 20.0 << false;
        QTest::newRow("other period") << 1 << 50.0 << true;
        QTest::newRow("no parameters: the type alone") << 0 << 50.0 << false;
    }

    void duplicates()
    {
        QFETCH(int, numParams);
        QFETCH(double, param0);
        QFETCH(bool, added);
        Fixture f;
        f.model.addIndicator(TI::MPA, 1, 20, 0, 0);
        // The parameter count of the new request decides how much is compared. With a count of 1
        // the period matters, so 50 is new beside 20. With a count of 0 the period is ignored and
        // the second MPA is a duplicate even though it passes 50.
        f.model.addIndicator(TI::MPA, numParams, param0, 0, 0);
        QCOMPARE(f.model.rowCount(), added ? 2 : 1);
        // A duplicate does not move the colour counter.
        f.model.addIndicator(TI::EMA, 1, 9, 0, 0);
        // If the second MPA was refused, EMA is the second indicator and takes colour 1. If it was
        // added, the two MPAs hold colours 0 and 1 and EMA takes colour 2.
        QCOMPARE(f.model.getAllIndicators().last()->getColor(0), TIDataModel::defaultColor(added ? 2 : 1));
    }

    void colourSequence()
    {
        Fixture f;
        f.model.addIndicator(TI::MPA, 1, 20, 0, 0);
        f.model.addIndicator(TI::ICH, 3, 9, 26, 52);
        f.model.addIndicator(TI::MPA, 1, 50, 0, 0);
        const auto all = f.model.getAllIndicators();
        QCOMPARE(all.at(0)->getColor(0), rgb(119, 85, 17));
        // Ichimoku gets a fixed set of five colours, one for each of its five streams, instead of
        // a single colour from the default sequence.
        QCOMPARE(all.at(1)->getColors(),
                 QVector<QColor>({QColor(Qt::blue), QColor(Qt::red), QColor(Qt::green), QColor(Qt::red),
                                  QColor(Qt::green)}));
        QCOMPARE(all.at(2)->getColor(0), rgb(238, 170, 34));
        QCOMPARE(TIDataModel::defaultColor(13), rgb(134, 166, 238));
        // The default sequence has 14 colours and wraps round: index 14 gives the colour of index
        // 0 again, the one the first MPA received above.
        QCOMPARE(TIDataModel::defaultColor(14), rgb(119, 85, 17));
        QCOMPARE(f.names(), QStringList({"MPA(20)", "ICH(9,26,52)", "MPA(50)"}));
        QCOMPARE(f.model.data(f.model.index(0), TIDataModel::DisplayTagRole), QVariant(true));
        // There are three rows, so index(5) is not valid. The model answers with false rather than
        // with an empty variant.
        QCOMPARE(f.model.data(f.model.index(5), TIDataModel::NameRole), QVariant(false));
    }

    void refusedRequests()
    {
        Fixture f;
        // A type number the model does not know adds no row and logs one warning that names the
        // number.
        f.model.addIndicator(TI::Type(16), 1, 5, 0, 0);
        QCOMPARE(f.model.rowCount(), 0);
        QCOMPARE(LogCapture::texts(QtWarningMsg).filter(QStringLiteral("indicator type 16")).size(), 1);
        f.model.addIndicator(TI::SAR, 2, 0.02, 0.2, 0);
        QCOMPARE(f.names(), QStringList({"SAR(0.02,0.2)"}));
        // SAR holds a single colour, so both -1 and 5 fall outside its list. Each attempt must log
        // a warning and leave the list at the same length and value, not grow it.
        const QColor before = f.model.getAllIndicators().at(0)->getColor(0);
        for (int index : {-1, 5})
            f.model.setColor(0, index, Qt::magenta);
        QCOMPARE(LogCapture::texts(QtWarningMsg).filter(QStringLiteral("colour index")).size(), 2);
        QCOMPARE(f.model.getAllIndicators().at(0)->getColors(), QVector<QColor>({before}));
        // A valid index reaches the renderer straight away, with no recomputation asked for by the
        // test.
        f.model.setColor(0, 0, Qt::magenta);
        QCOMPARE(f.line(0)->colorForTest(), QColor(Qt::magenta));
    }

    void panePerType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("pane"); // -1: a pane of its own
        for (int t : {TI::MPA, TI::EMA, TI::BB, TI::VWAP, TI::PP, TI::PDC, TI::FR, TI::SAR, TI::ICH})
            QTest::newRow(TI_TYPE_TO_STR[t]) << t << 0;
        // MVA is drawn on pane 1, the second of the two panes a chart starts with.
        QTest::newRow("MVA") << int(TI::MVA) << 1;
        for (int t : {TI::RSI, TI::MACD, TI::MM, TI::SO, TI::SSO, TI::PPO})
            QTest::newRow(TI_TYPE_TO_STR[t]) << t << -1;
    }

    void panePerType()
    {
        QFETCH(int, type);
        QFETCH(int, pane);
        Fixture f;
        // The same three numbers are used for all types, because this test is about where a row is
        // drawn and not about what it computes.
        f.model.addIndicator(TI::Type(type), 3, 14, 12, 9);
        QCOMPARE(f.model.rowCount(), 1);
        ChartSpace *space = f.model.paneForTest(0);
        if (pane >= 0) {
            QCOMPARE(space, f.chart.getChartSpace(pane));
            // Pane 2 is the first number a new pane would get, so its absence shows that the
            // indicator was put on an existing pane.
            QCOMPARE(f.chart.getChartSpace(2), nullptr);
        } else {
            QCOMPARE(space, f.chart.getChartSpace(2));
            QCOMPARE(space->name(), f.model.getAllIndicators().at(0)->getName());
            // Among the types with a pane of their own, RSI alone has a fixed value range. The
            // others scale to their data.
            QCOMPARE(bool(space->flags() & ChartSpace::FixedValueRange), type == TI::RSI);
        }
        QVERIFY(space->renderersForTest().contains(f.model.rendererForTest(0)));
        QCOMPARE(qobject_cast<IchimokuRenderer *>(f.model.rendererForTest(0)) != nullptr, type == TI::ICH);

        f.model.removeIndicator(0);
        QCOMPARE(f.model.rowCount(), 0);
        // Removing the row must also remove the pane made for it and take it out of the layout,
        // leaving the two panes the chart started with. For types drawn on an existing pane this
        // checks that the shared pane is not taken away.
        QCOMPARE(f.chart.getChartSpace(2), nullptr);
        QCOMPARE(ChartWidgetTestAccess::laidOutSpaces(f.chart).size(), 2);
    }

    void undoneRemovalComesBackLast()
    {
        Fixture f;
        f.model.addIndicator(TI::MPA, 1, 20, 0, 0);
        f.model.addIndicator(TI::EMA, 1, 9, 0, 0);
        f.model.addIndicator(TI::RSI, 1, 14, 0, 0);
        f.model.removeIndicator(0);
        QCOMPARE(f.names(), QStringList({"EMA(9)", "RSI(14)"}));
        // An undone removal appends the indicator instead of putting it back at its old row: MPA
        // was row 0 and returns as row 2. The pane tests below build on this order.
        f.chart.undo();
        QCOMPARE(f.names(), QStringList({"EMA(9)", "RSI(14)", "MPA(20)"}));
        // clear() is one step however many rows it removes, so a single undo brings back all three
        // in the order they had.
        f.model.clear();
        QCOMPARE(f.model.rowCount(), 0);
        QCOMPARE(f.chart.getChartSpace(2), nullptr);
        f.chart.undo();
        QCOMPARE(f.names(), QStringList({"EMA(9)", "RSI(14)", "MPA(20)"}));
        // From EMA, RSI, MPA the first call takes RSI out by its type and the second takes the
        // last row, MPA, which leaves EMA.
        f.model.removeOneIndicator(TI::RSI);
        f.model.removeLastIndicator();
        QCOMPARE(f.names(), QStringList({"EMA(9)"}));
    }

    void setIndicatorsAndUndo()
    {
        Fixture f;
        f.model.addIndicator(TI::MPA, 1, 20, 0, 0);
        TIDataStoragePtr rsi(new TIDataStorage);
        rsi->setType(TI::RSI);
        rsi->setName(QStringLiteral("RSI(14)"));
        rsi->setParam0(14);
        rsi->setActive(true);
        // Replacing the set counts as one step: the undo below removes RSI and restores MPA
        // together.
        f.model.setIndicators({rsi});
        QCOMPARE(f.names(), QStringList({"RSI(14)"}));
        f.chart.undo();
        QCOMPARE(f.names(), QStringList({"MPA(20)"}));
        f.model.setIndicators({});
        QCOMPARE(f.model.rowCount(), 0);
        f.model.addIndicator(TI::MPA, 1, 5, 0, 0);
        f.model.clearIndicators(); // rows only; the stored list stays
        QCOMPARE(f.model.rowCount(), 0);
        // The second argument decides whether the list is taken. With false it is merely read.
        // With true the rows also leave the models of the symbol, which is how a chart opens in
        // applyingIndicatorsPushesNoStep().
        QCOMPARE(f.controller.getIndicators(QStringLiteral("ABC"), false).size(), 1);
    }

    void applyingIndicatorsPushesNoStep()
    {
        // A chart opens as the tab opens it: the symbol's list is taken (its
        // rows leave every model of the symbol) and applied again.
        Fixture f;
        f.model.addIndicator(TI::MPA, 1, 20, 0, 0); // the user's one step
        const QVector<TIDataStoragePtr> list = f.controller.getIndicators(QStringLiteral("ABC"), true);
        QCOMPARE(f.model.rowCount(), 0);
        f.model.applyIndicators(list);
        QCOMPARE(f.names(), QStringList({"MPA(20)"}));
        // The list is compared item by item as pointers, so applying must put back the very same
        // storages and not copies of them.
        QCOMPARE(f.controller.getIndicators(QStringLiteral("ABC"), false), list);
        // The first undo is the user's add, not the opening.
        f.chart.undo();
        QCOMPARE(f.model.rowCount(), 0);
        f.chart.redo();
        QCOMPARE(f.names(), QStringList({"MPA(20)"}));
        f.chart.undo();
        f.chart.undo(); // nothing before the add
        QCOMPARE(f.model.rowCount(), 0);
        // Without a chart, or for an empty symbol, nothing is applied.
        TIDataModel loose;
        loose.applyIndicators(list);
        QCOMPARE(loose.rowCount(), 0);
    }

    void commandsActOnTheSymbolOfTheirStack_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("add") << QStringLiteral("add");
        QTest::newRow("remove") << QStringLiteral("remove");
        QTest::newRow("replace the set") << QStringLiteral("set");
        QTest::newRow("clear") << QStringLiteral("clear");
    }

    void commandsActOnTheSymbolOfTheirStack()
    {
        // Chart A makes the step on ABC and then shows XYZ, as a tab switches
        // its listing; chart B, still on ABC, undoes and redoes the step.
        QFETCH(QString, step);
        Fixture f;
        // A second symbol in the same store lets chart A move away from ABC while chart B stays on
        // it.
        f.dispatcher.store.setValues({{ListingFieldIds::eSymbol, QStringLiteral("XYZ")}}, ListingId(2),
                                     ListingDatastore::Today);
        ChartWidget b;
        TIDataModel bModel;
        f.openAnother(b, bModel);
        f.model.addIndicator(TI::MPA, 1, 20, 0, 0);
        if (step == QLatin1String("add")) {
            f.model.addIndicator(TI::RSI, 1, 14, 0, 0);
        } else if (step == QLatin1String("remove")) {
            f.model.removeIndicator(0);
        } else if (step == QLatin1String("set")) {
            TIDataStoragePtr ema(new TIDataStorage);
            ema->setType(TI::EMA);
            ema->setName(QStringLiteral("EMA(9)"));
            f.model.setIndicators({ema});
        } else {
            f.model.clear();
        }
        // The order of a tab switch matters: the rows are dropped while the chart still shows ABC,
        // then the listing changes, then the list of XYZ is applied. clearIndicators() leaves
        // ABC's stored list alone, so chart B keeps its rows.
        f.model.clearIndicators();
        f.chart.setListingId(ListingId(2), true);
        f.model.applyIndicators(f.controller.getIndicators(QStringLiteral("XYZ"), true));
        // Saved after both the step and the switch. An undo followed by a redo must lead back to
        // exactly these bytes, which would fail if either command had written to the list of XYZ.
        const QByteArray file = chartsFile(f.controller);
        QVERIFY(!file.isEmpty());
        QStringList abc;
        for (const TIDataStoragePtr &s : bModel.getAllIndicators())
            abc << s->getName();
        const QStringList xyz = f.names();

        // Chart B undoes a step that it did not make itself, because the steps belong to the
        // symbol and not to the chart.
        b.undo();
        QStringList undone;
        for (const TIDataStoragePtr &s : bModel.getAllIndicators())
            undone << s->getName();
        // Checked first, since an undo that did nothing would let the comparison after the redo
        // pass without proving anything.
        QVERIFY(undone != abc);
        QCOMPARE(f.names(), xyz);
        b.redo();
        QStringList redone;
        for (const TIDataStoragePtr &s : bModel.getAllIndicators())
            redone << s->getName();
        QCOMPARE(redone, abc);
        QCOMPARE(f.names(), xyz);
        QCOMPARE(chartsFile(f.controller), file);
    }

    void twoModelsPerSymbol()
    {
        Fixture f;
        ChartWidget second;
        TIDataModel other;
        f.openAnother(second, other);
        // The row is added through one model and removed through the other. Each model makes its
        // own pane in its own chart, and both follow the shared controller.
        other.addIndicator(TI::RSI, 1, 14, 0, 0);
        QCOMPARE(f.model.rowCount(), 1);
        QCOMPARE(other.rowCount(), 1);
        QVERIFY(f.chart.getChartSpace(2));
        QVERIFY(second.getChartSpace(2));
        f.model.removeIndicator(0);
        QCOMPARE(other.rowCount(), 0);
    }

    // Drawings are stored by pane number for every chart of the symbol: a
    // removed pane's drawings go with it, later ones move down with their
    // panes (once, however many charts show the symbol), and an undo brings
    // them back on the pane the indicator then has.
    void drawingsFollowTheirIndicatorPanes()
    {
        const QString abc = QStringLiteral("ABC");
        Fixture f;
        ChartWidget second;
        TIDataModel other;
        f.openAnother(second, other);
        f.addPanedIndicators();
        const TIDataStoragePtr macd = f.model.getAllIndicators().at(2);
        const ChartExtensionDataPtr onPrice = markOn(0), onEvery = markOn(-1), onRsi = markOn(2),
                                    onMacd = markOn(3), onSo = markOn(4), waiting = markOn(9);
        for (const ChartExtensionDataPtr &d : {onPrice, onEvery, onRsi, onMacd, onSo, waiting})
            f.controller.addExtension(abc, d);
        const auto ownerIn = [](ChartWidget &chart, const ChartExtensionDataPtr &d) {
            auto *mark = qobject_cast<PaneMark *>(chart.getExtension(d));
            return mark ? mark->owner : nullptr;
        };
        // Lists the pane numbers in the controller's stored order. The expected lists below
        // therefore check the order as well: a drawing that returns with an undo is appended at
        // the end.
        const auto panes = [&] {
            QVector<int> out;
            for (const ChartExtensionDataPtr &d : f.controller.getExtensions(abc))
                out << d->getChartSpaceIndex();
            return out;
        };
        QCOMPARE(ownerIn(second, onSo), second.getChartSpace(4));

        f.model.removeIndicator(2); // MACD
        // MACD's drawing on pane 3 is gone and SO's moves from 4 to 3. A second shift for the
        // second chart would have made it 2. The 9 stays although it is above the removed pane,
        // since no pane stands behind it.
        QCOMPARE(panes(), QVector<int>({0, -1, 2, 3, 9}));
        QVERIFY(!f.controller.getExtensions(abc).contains(onMacd));
        for (ChartWidget *chart : {&f.chart, &second}) {
            QCOMPARE(chart->getExtension(onMacd), nullptr);
            QCOMPARE(ownerIn(*chart, onSo), chart->getChartSpace(3));
            QCOMPARE(ownerIn(*chart, onRsi), chart->getChartSpace(2));
        }

        // A chart opened on the symbol (a duplicated tab, a restart) builds
        // its panes from the list and finds each drawing on its pane; the
        // open charts rebuild theirs without losing any.
        ChartWidget third;
        TIDataModel thirdModel;
        f.openAnother(third, thirdModel);
        // Taking the list makes the rows leave the two open charts as well, and applying it brings
        // them back. This passing removal of panes must not be treated as the user's removal, or
        // the drawings would be deleted or renumbered.
        thirdModel.applyIndicators(f.controller.getIndicators(abc, true));
        QCOMPARE(panes(), QVector<int>({0, -1, 2, 3, 9}));
        for (ChartWidget *chart : {&f.chart, &second, &third}) {
            QCOMPARE(ownerIn(*chart, onSo), chart->getChartSpace(3));
            QCOMPARE(ownerIn(*chart, onRsi), chart->getChartSpace(2));
            QCOMPARE(chart->getChartSpace(4), nullptr);
        }

        // Undone, MACD comes back last, with its drawing on its new pane.
        f.chart.undo();
        // MACD now follows SO, so SO keeps pane 3 and MACD gets pane 4. Its drawing returns with
        // 4, not with the 3 it had when it was removed.
        QCOMPARE(f.names(), QStringList({"RSI(14)", "MPA(20)", "SO(14,3,3)", "MACD(12,26,9)"}));
        QCOMPARE(panes(), QVector<int>({0, -1, 2, 3, 9, 4}));
        for (ChartWidget *chart : {&f.chart, &second, &third}) {
            QCOMPARE(ownerIn(*chart, onMacd), chart->getChartSpace(4));
            QCOMPARE(ownerIn(*chart, onSo), chart->getChartSpace(3));
        }
        f.chart.redo();
        QCOMPARE(panes(), QVector<int>({0, -1, 2, 3, 9}));
        f.chart.undo();

        // Clearing takes every indicator pane's drawings; undone, each is
        // back on its indicator's pane.
        f.model.clear();
        // What stays is the drawing on the price pane, the one with -1 and the one waiting for
        // pane 9, as none of them belongs to an indicator's pane.
        QCOMPARE(panes(), QVector<int>({0, -1, 9}));
        QCOMPARE(ownerIn(second, onPrice), second.getChartSpace(0));
        f.chart.undo();
        QCOMPARE(panes(), QVector<int>({0, -1, 9, 2, 3, 4}));
        QCOMPARE(ownerIn(second, onRsi), second.getChartSpace(2));
        QCOMPARE(ownerIn(second, onSo), second.getChartSpace(3));
        QCOMPARE(ownerIn(second, onMacd), second.getChartSpace(4));

        // The file holds the numbers as they stand.
        const QByteArray file = chartsFile(f.controller);
        // All six drawings are in the file again. The single 4 is MACD's and the single 9 is the
        // waiting one.
        QCOMPARE(file.count("class=\"PaneMark\""), 6);
        QCOMPARE(file.count("spaceIndex=\"4\""), 1);
        QCOMPARE(file.count("spaceIndex=\"9\""), 1);
    }

    // Replacing the set (a saved default set applied to the symbol) keeps
    // the drawings of the indicators it keeps, on the pane each gets in the
    // new list; those of the indicators it drops go with them. Undo and redo
    // come back to each state, in every chart of the symbol and after a
    // restart.
    void drawingsFollowTheirIndicatorsWhenTheSetIsReplaced()
    {
        const QString abc = QStringLiteral("ABC");
        Fixture f;
        ChartWidget second;
        TIDataModel other;
        f.openAnother(second, other);
        f.addPanedIndicators();
        const QVector<TIDataStoragePtr> before = f.model.getAllIndicators();
        const ChartExtensionDataPtr onPrice = markOn(0), onRsi = markOn(2), onMacd = markOn(3), onSo = markOn(4),
                                    waiting = markOn(9);
        for (const ChartExtensionDataPtr &d : {onPrice, onRsi, onMacd, onSo, waiting})
            f.controller.addExtension(abc, d);

        // The new set: SO as a copy of equal settings, a momentum pane that
        // is new, and the very MACD item; RSI leaves.
        TIDataStoragePtr so(new TIDataStorage);
        // A different object with equal settings. Its drawing has to follow all the same, so
        // indicators of the old and new set are matched by what they are and not just by pointer.
        so->copyFrom(before.at(3).data());
        so->setColor(0, Qt::magenta); // a colour is no reason to lose a drawing
        TIDataStoragePtr mm(new TIDataStorage);
        mm->setType(TI::MM);
        mm->setName(QStringLiteral("MM(10)"));
        mm->setParam0(10);
        mm->setActive(true);
        // All three open a pane of their own, so the new set has SO on 2, MM on 3 and MACD on 4.
        // SO and MACD both change places and RSI has no successor.
        const QVector<TIDataStoragePtr> next = {so, mm, before.at(2)};

        const auto ownerIn = [](ChartWidget &chart, const ChartExtensionDataPtr &d) {
            auto *mark = qobject_cast<PaneMark *>(chart.getExtension(d));
            return mark ? mark->owner : nullptr;
        };
        const auto panes = [&](ChartController &controller) {
            QVector<int> out;
            for (const ChartExtensionDataPtr &d : controller.getExtensions(abc))
                out << d->getChartSpaceIndex();
            return out;
        };
        // What each chart must show after the replacement. The waiting drawing is still stored but
        // has no pane 9 to stand on, so the chart holds no object for it.
        const auto replaced = [&](ChartWidget &chart) {
            QCOMPARE(ownerIn(chart, onPrice), chart.getChartSpace(0));
            QCOMPARE(ownerIn(chart, onSo), chart.getChartSpace(2));
            QCOMPARE(ownerIn(chart, onMacd), chart.getChartSpace(4));
            QCOMPARE(chart.getExtension(onRsi), nullptr);
            QCOMPARE(chart.getExtension(waiting), nullptr);
            QCOMPARE(chart.getChartSpace(4)->name(), QStringLiteral("MACD(12,26,9)"));
        };
        const auto original = [&](ChartWidget &chart) {
            QCOMPARE(ownerIn(chart, onRsi), chart.getChartSpace(2));
            QCOMPARE(ownerIn(chart, onMacd), chart.getChartSpace(3));
            QCOMPARE(ownerIn(chart, onSo), chart.getChartSpace(4));
            QCOMPARE(chart.getChartSpace(2)->name(), QStringLiteral("RSI(14)"));
        };

        f.model.setIndicators(next);
        QCOMPARE(f.names(), QStringList({"SO(14,3,3)", "MM(10)", "MACD(12,26,9)"}));
        // In stored order: price 0, MACD from 3 to 4, SO from 4 to 2, and the waiting 9. The two
        // moves cross, so changing the numbers one after another without keeping the old ones
        // apart would mix up the drawings.
        QCOMPARE(panes(f.controller), QVector<int>({0, 4, 2, 9}));
        replaced(f.chart);
        replaced(second);

        f.chart.undo();
        // Unlike an undone removal, this brings the indicators back in their original order. RSI
        // is on pane 2 again, while its drawing comes last in the stored list because it was added
        // back.
        QCOMPARE(f.names(), QStringList({"RSI(14)", "MPA(20)", "MACD(12,26,9)", "SO(14,3,3)"}));
        QCOMPARE(panes(f.controller), QVector<int>({0, 3, 4, 9, 2}));
        original(f.chart);
        original(second);

        // The redo comes from the chart that did not make the change, and both charts have to
        // follow.
        second.redo();
        QCOMPARE(panes(f.controller), QVector<int>({0, 4, 2, 9}));
        replaced(f.chart);
        replaced(second);

        // A restart builds the panes from the stored list and finds each
        // drawing on its indicator's pane.
        chartsFile(f.controller);
        // Created after the save above, because a new controller takes its drawings and indicators
        // from the file. It shares nothing else with the first one but the profile.
        ChartController restarted;
        QCOMPARE(panes(restarted), QVector<int>({0, 4, 2, 9}));
        ChartWidget third;
        third.setSize(QSizeF(800, 900));
        third.setMarketDataProvider(&f.dispatcher);
        third.setListingId(ListingId(1), true);
        third.setChartController(&restarted);
        TIDataModel thirdModel;
        QObject::connect(&restarted, &ChartController::indicatorAdded, &thirdModel,
                         qOverload<QString, TIDataStoragePtr>(&TIDataModel::addIndicator));
        thirdModel.setChart(&third);
        thirdModel.applyIndicators(restarted.getIndicators(abc, true));
        QCOMPARE(thirdModel.rowCount(), 3);
        QCOMPARE(third.getChartSpace(2)->name(), QStringLiteral("SO(14,3,3)"));
        QCOMPARE(third.getChartSpace(4)->name(), QStringLiteral("MACD(12,26,9)"));
        QVector<ChartSpace *> owners;
        for (const ChartExtensionDataPtr &d : restarted.getExtensions(abc))
            owners << ownerIn(third, d);
        // In stored order: the price drawing, MACD's on pane 4, SO's on pane 2, and the waiting
        // one, which has no object and so gives null.
        QCOMPARE(owners, QVector<ChartSpace *>({third.getChartSpace(0), third.getChartSpace(4),
                                                third.getChartSpace(2), nullptr}));
    }

    // A removal made in a chart that has since shown another symbol, undone
    // and redone from another chart of the symbol: the drawing comes back on
    // the pane its indicator gets (the last), and goes again with it.
    void drawingsFollowAStepUndoneInAnotherChart_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("remove") << QStringLiteral("remove");
        QTest::newRow("clear") << QStringLiteral("clear");
        QTest::newRow("replace the set") << QStringLiteral("set");
    }

    void drawingsFollowAStepUndoneInAnotherChart()
    {
        QFETCH(QString, step);
        const QString abc = QStringLiteral("ABC");
        Fixture f;
        f.dispatcher.store.setValues({{ListingFieldIds::eSymbol, QStringLiteral("XYZ")}}, ListingId(2),
                                     ListingDatastore::Today);
        ChartWidget b;
        TIDataModel bModel;
        f.openAnother(b, bModel);
        f.model.addIndicator(TI::RSI, 1, 14, 0, 0);   // pane 2
        f.model.addIndicator(TI::MACD, 3, 12, 26, 9); // pane 3
        f.model.addIndicator(TI::SO, 3, 14, 3, 3);    // pane 4
        // Kept so that the replaced set can be built from the same storages in another order.
        const QVector<TIDataStoragePtr> before = f.model.getAllIndicators();
        const ChartExtensionDataPtr onRsi = markOn(2), onMacd = markOn(3), onSo = markOn(4);
        for (const ChartExtensionDataPtr &d : {onRsi, onMacd, onSo})
            f.controller.addExtension(abc, d);
        const auto ownerIn = [](ChartWidget &chart, const ChartExtensionDataPtr &d) {
            auto *mark = qobject_cast<PaneMark *>(chart.getExtension(d));
            return mark ? mark->owner : nullptr;
        };
        // Reads the stored number, or -2 for a drawing the controller no longer holds. -1 could
        // not serve for that, since it is a number a drawing may carry.
        const auto paneOf = [&](const ChartExtensionDataPtr &d) {
            return f.controller.getExtensions(abc).contains(d) ? d->getChartSpaceIndex() : -2;
        };

        if (step == QLatin1String("remove"))
            f.model.removeIndicator(0);
        else if (step == QLatin1String("clear"))
            f.model.clear();
        else
            f.model.setIndicators({before.at(2), before.at(1)}); // SO, MACD
        const QVector<int> done = {paneOf(onRsi), paneOf(onMacd), paneOf(onSo)};
        // In the order RSI, MACD, SO. Removing RSI moves the others from 3 and 4 to 2 and 3.
        // Clearing takes all three. In the replaced set SO comes first and gets pane 2, MACD gets
        // 3, and RSI's drawing goes.
        const QVector<int> expected = step == QLatin1String("remove") ? QVector<int>({-2, 2, 3})
                                    : step == QLatin1String("clear")  ? QVector<int>({-2, -2, -2})
                                                                      : QVector<int>({-2, 3, 2});
        QCOMPARE(done, expected);

        // Chart A leaves the symbol before the undo, so bringing the drawings back cannot depend
        // on the chart that made the step still showing it.
        f.model.clearIndicators();
        f.chart.setListingId(ListingId(2), true);
        f.model.applyIndicators(f.controller.getIndicators(QStringLiteral("XYZ"), true));

        b.undo();
        QStringList names;
        for (const TIDataStoragePtr &s : bModel.getAllIndicators())
            names << s->getName();
        // The exact numbers depend on the step: after an undone removal RSI is last on pane 4,
        // after an undone replacement it is back on pane 2. The loop therefore asks for any
        // indicator pane, and the names below tell whether it is the right one.
        for (const ChartExtensionDataPtr &d : {onRsi, onMacd, onSo}) {
            const int pane = paneOf(d);
            QVERIFY2(pane >= 2, qPrintable(names.join(',')));
            QVERIFY(b.getChartSpace(pane));
            QCOMPARE(ownerIn(b, d), b.getChartSpace(pane));
        }
        // Each drawing is on its own indicator's pane.
        QCOMPARE(b.getChartSpace(paneOf(onRsi))->name(), QStringLiteral("RSI(14)"));
        QCOMPARE(b.getChartSpace(paneOf(onMacd))->name(), QStringLiteral("MACD(12,26,9)"));
        QCOMPARE(b.getChartSpace(paneOf(onSo))->name(), QStringLiteral("SO(14,3,3)"));

        b.redo();
        QCOMPARE(QVector<int>({paneOf(onRsi), paneOf(onMacd), paneOf(onSo)}), expected);
        QCOMPARE(b.getExtension(onRsi), nullptr);
        for (const ChartExtensionDataPtr &d : {onMacd, onSo}) {
            // After a clear both are gone and paneOf() gives -2, which is no pane to compare with.
            if (paneOf(d) >= 2)
                QCOMPARE(ownerIn(b, d), b.getChartSpace(paneOf(d)));
        }
    }

    void notifyEmptyOnEveryRow()
    {
        Fixture f;
        QSignalSpy spy(&f.model, &TIDataModel::notifyEmpty);
        f.model.addIndicator(TI::MPA, 1, 20, 0, 0);
        f.model.addIndicator(TI::MPA, 1, 30, 0, 0);
        f.model.addIndicator(TI::MPA, 1, 40, 0, 0);
        // The signal fires for each row added or removed, not just when the model becomes empty or
        // stops being so. The removal below still leaves two rows and is announced too, so a
        // receiver has to ask isEmpty() itself.
        QCOMPARE(spy.count(), 3);
        f.model.removeIndicator(1);
        QCOMPARE(spy.count(), 4);
        QVERIFY(!f.model.isEmpty());
    }

    void inactiveRows()
    {
        Fixture f;
        f.model.addIndicator(TI::PP, 0, 0, 0, 0);
        f.model.addIndicator(TI::RSI, 1, 14, 0, 0);
        ChartSpace *price = f.chart.getChartSpace(0);
        ChartSpace *rsiPane = f.chart.getChartSpace(2);
        QVERIFY(!f.chart.getOverflow());
        // PP is drawn on the price pane, which others share: switching it off takes its renderer
        // away but leaves the pane in the layout.
        f.model.setActive(0, false);
        QVERIFY(!price->renderersForTest().contains(f.model.rendererForTest(0)));
        QVERIFY(ChartWidgetTestAccess::laidOutSpaces(f.chart).contains(price));
        QVERIFY(!f.chart.getOverflow());
        // RSI has its pane to itself, so here the whole pane is hidden and leaves the layout, and
        // getOverflow() turns true. Switching it on again restores both pane and renderer.
        f.model.setActive(1, false);
        QVERIFY(!rsiPane->visible());
        QVERIFY(!ChartWidgetTestAccess::laidOutSpaces(f.chart).contains(rsiPane));
        QVERIFY(f.chart.getOverflow());
        f.model.setActive(1, true);
        QVERIFY(ChartWidgetTestAccess::laidOutSpaces(f.chart).contains(rsiPane));
        QVERIFY(rsiPane->renderersForTest().contains(f.model.rendererForTest(1)));
        // The display tag only for types that have one.
        f.model.setDisplayTag(1, true);
        // RSI has no display tag, so the request is dropped. The storage is checked as well as the
        // role, because a flag set there would outlive the row.
        QCOMPARE(f.model.data(f.model.index(1), TIDataModel::DisplayTagRole), QVariant(false));
        QVERIFY(!f.model.getAllIndicators().at(1)->displayTag());
    }

    void destroyingTheModelDropsItsPanes()
    {
        Fixture f;
        // Held by pointer so that the model can be destroyed while the chart lives on.
        auto model = std::make_unique<TIDataModel>();
        f.connectModel(*model, f.chart);
        model->addIndicator(TI::RSI, 1, 14, 0, 0);
        // Both models hear the controller and both make a pane in the same chart: the fixture's
        // model, connected first, gets pane 2 and this one pane 3.
        QCOMPARE(f.chart.getChartSpace(3), model->paneForTest(0));
        QPointer<ChartSpace> pane = model->paneForTest(0);
        model.reset();
        // The QPointer turns null when the pane is deleted. That must have happened by the time
        // the destructor returns, not on a later pass of the event loop.
        QVERIFY(pane.isNull());
        QCOMPARE(f.chart.getChartSpace(3), nullptr);
        QVERIFY(f.chart.getChartSpace(2)); // the other model's
    }

    // ---- Computation

    void movingAveragePeriodTruncated()
    {
        Fixture f;
        // The period arrives as a double and is cut, not rounded: 20.9 means 20. The first value
        // then stands at bar 19. Rounding to 21 would move the offset to 20 and shorten the stream
        // by one.
        f.model.addIndicator(TI::MPA, 1, 20.9, 0, 0);
        const std::vector<double> expected = smaOf(f.chart.closeStream(), 20);
        const std::vector<double> &stream = f.line(0)->streamForTest(0);
        QCOMPARE(f.line(0)->offsetForTest(), 19);
        QCOMPARE(stream.size(), expected.size());
        for (size_t i = 0; i < stream.size(); ++i)
            QVERIFY(std::fabs(stream[i] - expected[i]) < 1e-4);
    }

    void macdParameterOrder()
    {
        Fixture f;
        // The model takes slow, fast, signal, whereas TA-Lib takes fast, slow, signal. The
        // reference call below therefore passes 12 before 26. Swapping the two would flip the sign
        // of the line.
        f.model.addIndicator(TI::MACD, 3, 26, 12, 9);
        const std::vector<float> &close = f.chart.closeStream();
        const int e = int(close.size()) - 1;
        // Sized for the whole input, although TA-Lib fills just the first count entries. Entry 0
        // belongs to bar begin, so the renderer's offset has to equal begin for the line to sit
        // under its bars.
        std::vector<double> macd(close.size()), signal(close.size()), hist(close.size());
        int begin = 0;
        int count = 0;
        QCOMPARE(TA_S_MACD(0, e, close.data(), 12, 26, 9, &begin, &count, macd.data(), signal.data(), hist.data()),
                 TA_SUCCESS);
        QCOMPARE(f.line(0)->offsetForTest(), begin);
        QCOMPARE(f.line(0)->streamForTest(0).size(), size_t(count));
        QCOMPARE(f.line(0)->streamForTest(1)[5], signal[5]);
        QCOMPARE(f.line(0)->streamForTest(2)[7], hist[7]);
        // Stream 2 is the histogram and is drawn as bars.
        QCOMPARE(f.line(0)->styleForTest(2), Bars);

        // The percentage oscillator takes its periods in the same order:
        // (slow, fast) gives a positive value where the fast average is above.
        f.model.addIndicator(TI::PPO, 2, 26, 12, 0);
        std::vector<double> ppo(close.size());
        QCOMPARE(TA_S_PPO(0, e, close.data(), 12, 26, TA_MAType_SMA, &begin, &count, ppo.data()), TA_SUCCESS);
        QCOMPARE(f.line(1)->streamForTest(0).size(), size_t(count));
        QCOMPARE(f.line(1)->streamForTest(0)[10], ppo[10]);
    }

    void pivotPoints()
    {
        Fixture f;
        // The previous close is a field of today's values, while the high and low are read from
        // the previous day's, so the two calls fill different sets.
        f.dispatcher.store.setValues({{ListingFieldIds::ePrevDayClose, 10.0f}}, ListingId(1), ListingDatastore::Today);
        f.dispatcher.store.setValues({{ListingFieldIds::eHigh, 12.0f}, {ListingFieldIds::eLow, 8.0f}}, ListingId(1),
                                     ListingDatastore::PreviousDay);
        f.model.addIndicator(TI::PP, 0, 0, 0, 0);
        QCOMPARE(f.line(0)->lineLabelsForTest(), QStringList({"P", "R1", "S1", "R2", "S2"}));
        // With high 12, low 8 and close 10 the pivot is 30 / 3 = 10. R1 is 2 * 10 - 8 = 12 and S1
        // is 2 * 10 - 12 = 8. R2 and S2 lie one range of 4 away from the pivot, at 14 and 6.
        QCOMPARE(f.line(0)->lineValuesForTest(), QList<float>({10, 12, 8, 14, 6}));
        f.model.addIndicator(TI::PDC, 0, 0, 0, 0);
        QCOMPARE(f.line(1)->lineLabelsForTest(), QStringList({"Close"}));
        QCOMPARE(f.line(1)->lineValuesForTest(), QList<float>({10}));
    }

    void pivotsNeedPreviousDayValues()
    {
        Fixture f(bars(), false);
        // Without a provider the chart has no symbol: drive the row directly.
        TIDataModel model;
        model.setChart(&f.chart);
        TIDataStoragePtr pp(new TIDataStorage);
        pp->setType(TI::PP);
        pp->setActive(true);
        // Calls the slot that the controller's signal would call, so the row is made without a
        // symbol. It must exist and be counted, yet draw no lines, as there are no previous day
        // values to work from.
        model.addIndicator(QString(), pp);
        QCOMPARE(model.rowCount(), 1);
        auto *line = qobject_cast<LineRenderer *>(model.rendererForTest(0));
        QVERIFY(line->lineLabelsForTest().isEmpty());
    }

    void retracementLabels()
    {
        Fixture f;
        f.model.addIndicator(TI::FR, 0, 0, 0, 0);
        const QStringList labels = f.line(0)->lineLabelsForTest();
        QCOMPARE(labels.size(), 7);
        // Just the start of each label is checked; whatever follows the percentage is left open.
        const QStringList starts = {"0% ", "38.2% ", "50% ", "61.8% ", "100% ", "127% ", "161% "};
        for (int i = 0; i < 7; ++i)
            QVERIFY2(labels.at(i).startsWith(starts.at(i)), qPrintable(labels.at(i)));
        const std::vector<float> &high = f.chart.maxStream();
        // The 0% line lies at the highest high of the chart's bars.
        QCOMPARE(f.line(0)->lineValuesForTest().first(), *std::max_element(high.begin(), high.end()));

        // With high equal to low the levels would all fall on one price, so no line is drawn at
        // all.
        Fixture flat(bars(300, true));
        flat.model.addIndicator(TI::FR, 0, 0, 0, 0);
        QVERIFY(flat.line(0)->lineLabelsForTest().isEmpty());
    }

    void wma2()
    {
        const float price[] = {1, 2, 3, 4, 5, 6};
        const float volume[] = {1, 1, 2, 2, 0, 0};
        const float none[] = {0, 0, 0};
        double out[40] = {};
        int begin = -1;
        int count = -1;
        // An average of price weighted by volume. With period 1 it gives back the price itself
        // wherever there was volume: at index 3 it is 4 * 2 / 2 = 4.
        QCOMPARE(TA_S_WMA2(0, 5, price, volume, 1, &begin, &count, out), TA_SUCCESS);
        QCOMPARE(begin, 0);
        QCOMPARE(count, 6);
        QCOMPARE(out[3], 4.0);
        QCOMPARE(TA_S_WMA2(0, 5, price, volume, 2, &begin, &count, out), TA_SUCCESS);
        QCOMPARE(begin, 1);
        // The first window holds prices 1 and 2 with volume 1 each: 3 / 2 = 1.5. The next holds 2
        // with volume 1 and 3 with volume 2: (2 + 6) / 3.
        QCOMPARE(out[0], 1.5);
        QCOMPARE(out[1], (2.0 + 6.0) / 3.0);
        QCOMPARE(out[3], 4.0); // bars 4 (volume 2) and 5 (volume 0)
        // Both bars of the last window have no volume, so there is no weight to divide by. The
        // result is NaN while the call still reports success, and a caller has to expect it.
        QVERIFY(std::isnan(out[4]));
        QCOMPARE(TA_S_WMA2(0, 2, none, none, 3, &begin, &count, out), TA_SUCCESS);
        QVERIFY(std::isnan(out[0]));
        std::vector<float> many(40, 1.0f);
        QCOMPARE(TA_S_WMA2(0, 39, many.data(), many.data(), 30, &begin, &count, out), TA_SUCCESS);
        // The first full window of 30 ends at index 29, which leaves 40 - 29 = 11 values.
        QCOMPARE(begin, 29);
        QCOMPARE(count, 11);
        // A negative start, an end before the start and a period of 0 each have their own code.
        // The lookback is the period less one, -1 for a period that is not allowed, and 29 for the
        // default, which therefore stands for 30 bars.
        QCOMPARE(TA_S_WMA2(-1, 5, price, volume, 2, &begin, &count, out), TA_OUT_OF_RANGE_START_INDEX);
        QCOMPARE(TA_S_WMA2(3, 2, price, volume, 2, &begin, &count, out), TA_OUT_OF_RANGE_END_INDEX);
        QCOMPARE(TA_S_WMA2(0, 5, price, volume, 0, &begin, &count, out), TA_BAD_PARAM);
        QCOMPARE(TA_WMA2_Lookback(0), -1);
        QCOMPARE(TA_WMA2_Lookback(100000), 99999);
        QCOMPARE(TA_WMA2_Lookback(TA_INTEGER_DEFAULT), 29);
    }

    void ichimokuSizes()
    {
        const HistoricalPriceData data = bars(61);
        const std::vector<float> high(data.high.begin(), data.high.end());
        const std::vector<float> low(data.low.begin(), data.low.end());
        const std::vector<float> close(data.close.begin(), data.close.end());
        std::vector<double> conversion, base, spanA, spanB, lagging;
        IchimokuProcessor::calculate(0, 60, high, low, close, 9, 26, 52, conversion, base, spanA, spanB, lagging);
        // With 61 bars the end index is 60, and the sizes follow from that index: 60 for the two
        // lines, 60 + 26 = 86 for the spans moved forward and 60 - 26 = 34 for the lagging line.
        QCOMPARE(conversion.size(), size_t(60));
        QCOMPARE(base.size(), size_t(60));
        QCOMPARE(spanA.size(), size_t(86));
        QCOMPARE(spanB.size(), size_t(86));
        QCOMPARE(lagging.size(), size_t(34));
        QCOMPARE(lagging[0], double(close[26]));
        // The spans are moved forward by 26 places, so entry 30 is the mean of conversion and base
        // at entry 4.
        QCOMPARE(spanA[30], (conversion[4] + base[4]) * 0.5);

        // Through the model: a displacement below one bar draws nothing.
        Fixture f;
        f.model.addIndicator(TI::ICH, 3, 9, 0, 52);
        auto *renderer = qobject_cast<IchimokuRenderer *>(f.model.rendererForTest(0));
        // Either no streams or an empty first one counts as drawing nothing.
        QVERIFY(renderer->streamsForTest().isEmpty() || renderer->streamsForTest().at(0).empty());
        f.model.addIndicator(TI::ICH, 3, 9, 26, 52);
        renderer = qobject_cast<IchimokuRenderer *>(f.model.rendererForTest(1));
        QCOMPARE(renderer->streamsForTest().size(), 5);
        // The chart holds 300 bars, so the end index is 299 and the span reaches 26 places
        // further, to 325 entries.
        QCOMPARE(renderer->streamsForTest().at(2).size(), size_t(299 + 26));
    }

    void taLibErrorDrawsNothing()
    {
        Fixture f;
        f.model.addIndicator(TI::RSI, 1, 1, 0, 0); // below RSI's smallest period
        // The row is kept although TA-Lib refuses the period. Its stream has to be empty, so that
        // no unfilled buffer is drawn.
        QVERIFY(f.line(0)->streamForTest(0).empty());
        f.model.addIndicator(TI::RSI, 1, 14, 0, 0);
        // RSI works on price changes: 14 of them need 15 bars, so the first 14 bars have no value.
        // The failed row before it does not disturb this one.
        QCOMPARE(f.line(1)->streamForTest(0).size(), size_t(300 - 14));
    }

    void recomputedOnDataChanged()
    {
        Fixture f;
        f.model.addIndicator(TI::MPA, 1, 10, 0, 0);
        const size_t before = f.line(0)->streamForTest(0).size();
        // One minute after the newest bar, so the trade opens a new bar and the average gains one
        // value instead of changing its last.
        f.chart.onTradeOccured(ListingId(1), 99.0f, 10, f.chart.timeStream().back() + 60000);
        QCOMPARE(f.line(0)->streamForTest(0).size(), before + 1);
        // The last ten closes are nine of at least 8 and the trade at 99, so the average is at
        // least 171 / 10 = 17.1. Without the trade it could not exceed 12.3, which makes 15 a
        // clear divide.
        QVERIFY(f.line(0)->streamForTest(0).back() > 15);
    }
};

QTEST_MAIN(TestTIDataModel)
#include "tst_tidatamodel.moc"
