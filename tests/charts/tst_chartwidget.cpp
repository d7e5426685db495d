// The chart view: the shown bars derived from history, live bars from trades
// and the update timer, pane layout, zoom, the QML contract, hosted drawings,
// and history loaded through the local quote proxy with its fault switches.

#include "../webrequests/historytestsupport.h"

#include <chartcontroller.h>
#include <chartextensiondata.h>
#include <chartextensioninterface.h>
#include <chartspace.h>
#include <charttimeaxis.h>
#include <chartwidget.h>
#include <deleteextensionscommand.h>
#include <objectfactory.h>
#include <profile.h>
#include <settings.h>
#include <timeline.h>
#include <transforminfo.h>

#include <QElapsedTimer>
#include <QHoverEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QSignalSpy>
#include <QUndoCommand>

#include "../core/serialmessagehandler.h"

#include <algorithm>
#include <memory>

#include "chartwidgettestaccess.h"

using namespace HistoryTest;

// A drawing that records on which panes it was painted.
class TestDrawing : public ChartExtensionInterface
{
    Q_OBJECT
public:
    explicit TestDrawing(QObject *parent = nullptr)
        : ChartExtensionInterface(parent)
    {
    }
    // Keeps the pane handed over when the chart creates the drawing, so a test can compare it with
    // the pane it expects. The pointer is borrowed: the tests free the panes they created
    // themselves.
    void init(ChartToolManager *, ChartSpace *pane) override { owner = pane; }
    // Stores the address of the transform, not its values. Each pane has its own TransformInfo, so
    // comparing addresses with pane->getTransformInfo() tells which pane did the painting. The
    // addresses are compared but not read through here.
    void paint(QPainter *, const TransformInfo &info) override { paintedWith.append(&info); }
    void updateInfo(QMouseEvent *, ChartSpace *) override {}
    float getMinX() override { return 0; }
    float getMaxX() override { return 0; }
    // The store given by setDataStorage comes back unchanged, so the drawing and its stored data
    // stay paired by the same pointer.
    ChartExtensionDataPtr getDataStorage() const override { return storage; }
    void setDataStorage(ChartExtensionDataPtr data) override { storage = data; }
    ExtensionLayer getLayer() override { return FrontLayer; }
    ChartSpace *getOwner() override { return owner; }
    Timeline *getTimeline() override { return nullptr; }
    bool isVisible() const override { return true; }
    void setVisible(bool) override {}
    void setSelectionState(SelectionState) override {}

    // Null until init runs, so a drawing that was created but not attached to a pane fails the
    // owner comparisons.
    ChartSpace *owner = nullptr;
    ChartExtensionDataPtr storage;
    // One entry per paint call, with duplicates kept: the size counts paints, so a drawing painted
    // twice on its own pane fails the list comparison as well.
    QList<const TransformInfo *> paintedWith;
};

namespace {

// The drawings file that init() removes carries this address with its dots and at sign turned into
// underscores. Change both together, or drawings saved by one test can turn up in the next.
const QString kEmail = QStringLiteral("chart.view@example.com");
// Four fixed days around one weekend. init() pins the clock to Tuesday noon, so Friday and Monday
// are finished sessions and Tuesday is the running one.
const QDate kFriday(2017, 3, 17);
const QDate kSaturday(2017, 3, 18);
const QDate kMonday(2017, 3, 20);
const QDate kTuesday(2017, 3, 21);

// One bar of test history, in New York wall-clock time. It carries only a close, because barsAt
// gives the bars of a call a common open and derives the high and the low.
struct RawBar
{
    QDate date;
    QTime time;
    float close;
};

// Turns the bars into the parallel lists a history answer has; each list gets one entry per bar,
// so equal indexes belong together. With the default open of 10, a close of 5 gives a high of 11,
// a low of 4 and a volume of 100.
HistoricalPriceData barsAt(const QVector<RawBar> &bars, float open = 10)
{
    HistoricalPriceData data;
    for (const RawBar &bar : bars) {
        data.time.append(nyMs(bar.date, bar.time));
        data.open.append(open);
        data.close.append(bar.close);
        // The wick reaches one beyond the body at both ends, so high and low differ from open and
        // close in every bar. A test can then tell the four price streams apart.
        data.high.append(std::max(open, bar.close) + 1);
        data.low.append(std::min(open, bar.close) - 1);
        data.volume.append(100);
    }
    return data;
}

// Every minute of [from, to) on a day.
HistoricalPriceData minuteBars(const QDate &date, const QTime &from, const QTime &to, int minutes = 1)
{
    QVector<RawBar> bars;
    // The end is exclusive. QTime wraps at midnight, and t >= from ends the loop when it does. A
    // minute is 60000 ms, which is 3 modulo 7, so closes run through 10 to 16 in a fixed order:
    // 9:30 closes at 12, 9:31 at 15, 9:32 at 11, 9:33 at 14, 9:34 at 10.
    for (QTime t = from; t < to && t >= from; t = t.addSecs(60 * minutes))
        bars.append({date, t, 10.0f + float(t.msecsSinceStartOfDay() % 7)});
    return barsAt(bars);
}

// Writes to the settings file only and tells no chart. Call it before chartWith, or call
// updateTheme() afterwards to have a chart that is already built take up the new value.
void setSetting(const QString &key, const QVariant &value)
{
    Settings settings(Utilities::getMainSettingsFilePath());
    settings.setValue(key, value);
}

// Formats the shown bars as New York weekday, hour and minute. The date is left out, so bars a
// whole number of weeks apart look the same; use nyMs with countAt where the date matters.
QStringList timesOf(ChartWidget &chart)
{
    QStringList out;
    for (qint64 t : chart.timeStream())
        out << QDateTime::fromMSecsSinceEpoch(t, newYork()).toString(QStringLiteral("ddd hh:mm"));
    return out;
}

// Lists the methods of one kind and access in the order of the meta-object, with normalized
// signatures. A method whose last parameter has a default value appears once more without that
// parameter, so adding a default changes these lists too.
QStringList methodNames(const QMetaObject &meta, QMetaMethod::MethodType type, QMetaMethod::Access access)
{
    QStringList out;
    // Starting at methodOffset() leaves out what the base classes declare, so a change in Qt's own
    // item classes does not break the comparison.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod m = meta.method(i);
        if (m.methodType() == type && m.access() == access)
            out << QString::fromLatin1(m.methodSignature());
    }
    return out;
}

} // namespace

// Lets a fault be held in a QVariant, as a test data column needs. The macro has to stand at
// global scope, hence its place after the anonymous namespace is closed.
Q_DECLARE_METATYPE(QuoteProxyServer::Fault)

class TestChartWidget : public QObject
{
    Q_OBJECT

    QuoteProxyServer m_server;
    // Made anew for each test row. The chart holds a plain pointer to it, so it is declared before
    // the chart and thus destroyed after it; cleanup() keeps the same order.
    std::unique_ptr<Dispatcher> m_dispatcher;
    // Owns the chart that chartWith returned last. A second call in the same test destroys the
    // earlier chart and leaves references to it dangling.
    std::unique_ptr<ChartWidget> m_chart;

    // A chart of listing 1 ("ABC") on the test's dispatcher, sized as a tab
    // shows it, with the history of `data` delivered as a request would.
    ChartWidget &chartWith(const HistoricalPriceData &data, int resolution = 0, bool extended = false)
    {
        // The order matters: the provider must be known before the listing is set. The true passed
        // to the setters stores the value without starting a request; tests that want a real load
        // pass false or call sendHistoricalRequest.
        m_chart = std::make_unique<ChartWidget>();
        m_chart->setSize(QSizeF(800, 600));
        m_chart->setMarketDataProvider(m_dispatcher.get());
        m_chart->setListingId(ListingId(1), true);
        m_chart->setResolutionID(resolution, true);
        m_chart->setShowExtendedHours(extended);
        // Hands the bars over as a finished, successful answer, so the chart is filled when this
        // returns and the proxy server is not involved.
        ChartWidgetTestAccess::deliver(*m_chart, data, 0, MarketDataRequest::NoError);
        return *m_chart;
    }

    // Compares exact milliseconds. Tests use it to show that a candle is there once, neither
    // missing nor doubled.
    int countAt(ChartWidget &chart, qint64 time)
    {
        return int(std::count(chart.timeStream().begin(), chart.timeStream().end(), time));
    }
    // Gives the position of the bar that starts exactly at this time, or -1. Check for -1 before
    // converting to size_t, where it would become a huge index.
    int indexAt(ChartWidget &chart, qint64 time)
    {
        const auto &times = chart.timeStream();
        const auto it = std::find(times.begin(), times.end(), time);
        return it == times.end() ? -1 : int(it - times.begin());
    }

private slots:
    void initTestCase()
    {
        // The message handler and the log capture come first, so that messages from the rest of
        // the setup already pass through them.
        SerialMessageHandler::install();
        LogCapture::install();
        // Registered by name because the chart's private slots addExtension and removeExtension
        // have this type in their signatures, and the meta-object system looks argument types up
        // by name.
        qRegisterMetaType<ChartExtensionDataPtr>("ChartExtensionDataPtr");
        Profile::instance()->setEmail(kEmail);
        // Drawings are created from the class name in their store. Registering the class makes
        // "TestDrawing" a known name, while "NoSuchDrawing" in a later test stays unknown on
        // purpose.
        ObjectFactory::registerClass<TestDrawing>();
        // A failed check here makes Qt Test skip the test functions altogether, so none of them
        // runs without a working proxy.
        QVERIFY(m_server.listen());
        QVERIFY(useProxy(m_server));
    }

    // Runs before every test function and before every row of a data-driven one, so each row
    // starts from the same clock, settings, server state and dispatcher.
    void init()
    {
        Clock::setNewYork(kTuesday, QTime(12, 0));
        // Settings live in a file and outlast a test. Writing the three values here keeps a test
        // that switches the zoom limit off or the empty candles on from changing the ones after
        // it.
        setSetting(chartShowEmptyCandles, false);
        setSetting(chartPreserveZoom, true);
        setSetting(chartLimitZoom, true);
        m_server.clearFaults();
        m_server.clearReceivedRequests();
        // The new dispatcher also drops holidays that an earlier row added. Listing 1 is ABC and
        // listing 2 is XYZ throughout.
        m_dispatcher = std::make_unique<Dispatcher>();
        m_dispatcher->addListing(1, QStringLiteral("ABC"));
        m_dispatcher->addListing(2, QStringLiteral("XYZ"));
        // Removed so that a ChartController made by a test starts without drawings stored by an
        // earlier one.
        QFile::remove(Utilities::getSaveLocation() + QStringLiteral("/chart_view_example_com_charts.xml"));
        LogCapture::clear();
    }

    void cleanup()
    {
        // The chart goes first: it still points to the dispatcher, and answers held back by a
        // stall fault are released next and should find no chart to reach.
        m_chart.reset();
        m_server.releaseStalled();
        // The server is shared by the whole class, so vendor methods set by one test would still
        // answer in the next. Both are emptied here.
        m_server.setVendorMethod(HistoryFeed::INTERVALS, {});
        m_server.setVendorMethod(HistoryFeed::FULL_HISTORY, {});
        m_dispatcher.reset();
    }

    // The pinned time is static state of Clock, outside any object that a test destroys, so it has
    // to be given back explicitly.
    void cleanupTestCase() { Clock::reset(); }

    // ---- QML contract

    void metaObjectListsInOrder()
    {
        // Works on the static meta-object, so no chart is needed. Names and order are fixed here:
        // a renamed, moved or added property, signal or slot fails the test and shows that the
        // interface QML binds to has changed.
        const QMetaObject &meta = ChartWidget::staticMetaObject;
        QStringList properties;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            properties << QString::fromLatin1(meta.property(i).name());
        QCOMPARE(properties,
                 QStringList({"showExtendedHours", "messageVisible", "userMessage", "overflow", "resolutionID",
                              "timeframeID", "autoPanEnabled", "showAlerts", "showEvents", "showNews", "time", "open",
                              "close", "high", "low", "volume", "ask", "bid"}));
        QCOMPARE(methodNames(meta, QMetaMethod::Signal, QMetaMethod::Public),
                 QStringList({"themeChanged()", "dataChanged()", "notifyShowExtendedHours()", "notifyOverflow()",
                              "notifyMessageVisible()", "notifyUserMessage()", "notifyResolutionChanges()",
                              "notifyTimeframeChanges()", "notifyPropTimeChanges()", "notifyPropOpenChanges()",
                              "notifyPropCloseChanges()", "notifyPropHighChanges()", "notifyPropLowChanges()",
                              "notifyPropVolumeChanges()", "notifyPropAskChanges()", "notifyPropBidChanges()",
                              "defaultTimeframeAndResolutionSaved()", "autoPanChanged()", "showAlertsChanged()",
                              "showEventsChanged()", "showNewsChanged()"}));
        QCOMPARE(methodNames(meta, QMetaMethod::Slot, QMetaMethod::Public),
                 QStringList({"updateLayout()", "updateTheme()", "onTradeOccured(ListingId,float,int,qlonglong)"}));
        // These slots are private but still part of the meta-object, so connections made by name
        // can reach them. Renaming one would break such a connection at run time rather than at
        // compile time.
        QCOMPARE(methodNames(meta, QMetaMethod::Slot, QMetaMethod::Private),
                 QStringList({"onRangeData(HistoricalPriceData,int,MarketDataRequest::ErrorCode)",
                              "onLoadingProgressUpdates(float)", "valuesChanged(ListingId,QList<int>,QVariantList)",
                              "addExtension(QString,ChartExtensionDataPtr)",
                              "removeExtension(QString,ChartExtensionDataPtr)", "onUpdateTimer()",
                              "startUpdateTimer()"}));
        // Invokable methods only. Of the zoom overloads just zoom(bool) is on the list;
        // zoom(float, float), which tests here call from C++, is not offered to QML.
        QCOMPARE(methodNames(meta, QMetaMethod::Method, QMetaMethod::Public),
                 QStringList({"setPaintMethod(ChartWidget::PaintMethod)", "undo()", "redo()", "zoom(bool)",
                              "resetZoom()", "setShowExtendedHours(bool)", "saveDefaultTimeframeAndResolution()",
                              "resumeAutoPan()", "clearDrawings()"}));
        // An unknown name yields an invalid enumerator whose keyToValue returns -1, so a removed
        // or renamed enum fails the three comparisons below instead of crashing.
        const QMetaEnum paint = meta.enumerator(meta.indexOfEnumerator("PaintMethod"));
        QCOMPARE(paint.keyToValue("CandleRenderer"), 0);
        QCOMPARE(paint.keyToValue("LineRenderer"), 1);
        QCOMPARE(paint.keyToValue("BarRenderer"), 2);
    }

    void timeframeChoosesResolution()
    {
        ChartWidget chart;
        chart.setResolutionID(0, true);
        // With true, the timeframe is stored and the resolution stays as it was; this is how a
        // saved pair can be restored piece by piece.
        chart.setTimeframeID(7, true);
        QCOMPARE(chart.getResolutionID(), 0);
        // The same timeframe again, now with false: the resolution is chosen although the
        // timeframe ID does not change, so an early return for an equal ID would break this.
        chart.setTimeframeID(7, false);
        QCOMPARE(chart.getResolutionID(), 3);
        // 14 is not accepted, and the refused call leaves the earlier timeframe 7 in place.
        chart.setTimeframeID(14, false);
        QCOMPARE(chart.getTimeframeID(), 7);
        // Resolution 6 is not accepted while timeframe 7 is set, so 3 stays.
        chart.setResolutionID(6, false);
        QCOMPARE(chart.getResolutionID(), 3);
    }

    // ---- Shown bars

    void regularHoursOnly()
    {
        // One bar on each side of both session limits. The session is half-open: 9:30 belongs to
        // it, 16:00 does not.
        ChartWidget &chart = chartWith(barsAt({{kMonday, QTime(9, 29), 1},
                                               {kMonday, QTime(9, 30), 2},
                                               {kMonday, QTime(15, 59), 3},
                                               {kMonday, QTime(16, 0), 4}}));
        QCOMPARE(timesOf(chart), QStringList({"Mon 09:30", "Mon 15:59"}));
        // The two hidden bars come back from the history the chart kept; no request is made for
        // them.
        chart.setShowExtendedHours(true);
        QCOMPARE(chart.timeStream().size(), size_t(4));
    }

    void gapsGetEmptyCandles()
    {
        setSetting(chartShowEmptyCandles, true);
        // The real bars open at 10 and close at 5 and 6, so a filled candle at 5 in all four
        // prices shows that it copies the previous close and not the previous open.
        ChartWidget &chart = chartWith(barsAt({{kMonday, QTime(10, 0), 5}, {kMonday, QTime(10, 3), 6}}));
        const QStringList times = timesOf(chart);
        QCOMPARE(times.mid(0, 4), QStringList({"Mon 10:00", "Mon 10:01", "Mon 10:02", "Mon 10:03"}));
        for (int i : {1, 2}) {
            QCOMPARE(chart.closeStream()[size_t(i)], 5.0f);
            QCOMPARE(chart.openStream()[size_t(i)], 5.0f);
            QCOMPARE(chart.minStream()[size_t(i)], 5.0f);
            QCOMPARE(chart.maxStream()[size_t(i)], 5.0f);
            QCOMPARE(chart.volumeStream()[size_t(i)], 0.0f);
        }
        // The real bar after the gap keeps its own volume; filling must not overwrite it.
        QCOMPARE(chart.volumeStream()[3], 100.0f);
        // Minutes after the last bar up to the session's end, then its closing candle.
        QCOMPARE(times.last(), QStringLiteral("Mon 16:00"));
        // 10:00 to 15:59 are 360 minutes, and the closing candle at 16:00 makes 361. The clock
        // stands on Tuesday, so Monday is over and is filled to its end.
        QCOMPARE(times.size(), 6 * 60 + 1);
    }

    void closingCandle_data()
    {
        QTest::addColumn<bool>("extended");
        QTest::addColumn<QTime>("closing");
        QTest::newRow("regular") << false << QTime(16, 0);
        QTest::newRow("extended") << true << QTime(20, 0);
    }

    void closingCandle()
    {
        QFETCH(bool, extended);
        QFETCH(QTime, closing);
        setSetting(chartShowEmptyCandles, true);
        // Both bars lie well before either close, so the closing candle must be added by the
        // chart. It carries the last close, 8, and no volume.
        ChartWidget &chart = chartWith(barsAt({{kMonday, QTime(15, 30), 7}, {kMonday, QTime(15, 40), 8}}), 0,
                                       extended);
        QCOMPARE(chart.timeStream().back(), nyMs(kMonday, closing));
        QCOMPARE(chart.closeStream().back(), 8.0f);
        QCOMPARE(chart.volumeStream().back(), 0.0f);
        // Filling the minutes up to the end and adding the closing candle are both able to produce
        // this time; it must still appear once.
        QCOMPARE(countAt(chart, nyMs(kMonday, closing)), 1);
    }

    void saturdayGetsOneCandleAtFridayClose()
    {
        setSetting(chartShowEmptyCandles, true);
        // The weekend lies between the two bars. Friday's 15:59 bar is at index 0 and its closing
        // candle at index 1, both before the Saturday candle.
        ChartWidget &chart = chartWith(barsAt({{kFriday, QTime(15, 59), 21}, {kMonday, QTime(9, 30), 30}}));
        const qint64 saturdayEnd = nyMs(kSaturday, QTime(16, 0));
        QCOMPARE(countAt(chart, saturdayEnd), 1);
        // The count checked just above makes sure the index is not -1. The Saturday candle is
        // stamped Saturday 16:00, and only its price comes from Friday's close.
        const int i = indexAt(chart, saturdayEnd);
        QCOMPARE(chart.closeStream()[size_t(i)], 21.0f);
        QCOMPARE(chart.volumeStream()[size_t(i)], 0.0f);
        // Friday's closing candle comes first.
        QCOMPARE(indexAt(chart, nyMs(kFriday, QTime(16, 0))), 1);
    }

    void sessionAcrossDaylightSavingChange()
    {
        // 12 March 2017: New York moves from UTC-5 to UTC-4.
        const QDate friday(2017, 3, 10);
        const QDate monday(2017, 3, 13);
        QVector<RawBar> bars;
        for (const QDate &d : {friday, monday}) {
            // The same four wall-clock times on both days. 9:30 is 14:30 UTC on Friday but 13:30
            // UTC on Monday, so session limits computed with one fixed offset would show the wrong
            // bars on one of the days.
            bars << RawBar{d, QTime(9, 29), 1} << RawBar{d, QTime(9, 30), 2} << RawBar{d, QTime(15, 59), 3}
                 << RawBar{d, QTime(16, 0), 4};
        }
        ChartWidget &chart = chartWith(barsAt(bars));
        QCOMPARE(timesOf(chart), QStringList({"Fri 09:30", "Fri 15:59", "Mon 09:30", "Mon 15:59"}));

        // The chart is already built, so updateTheme() is needed to make it read the setting and
        // derive its bars again.
        setSetting(chartShowEmptyCandles, true);
        chart.updateTheme();
        // The history has a 16:00 bar of its own on both days, hidden because it is outside
        // regular hours. The closing candle at that time must still be one, not two.
        QCOMPARE(countAt(chart, nyMs(friday, QTime(16, 0))), 1);
        QCOMPARE(countAt(chart, nyMs(monday, QTime(16, 0))), 1);
        QCOMPARE(countAt(chart, nyMs(QDate(2017, 3, 11), QTime(16, 0))), 1);
    }

    // ---- Live bars

    void tradeAtBoundary_data()
    {
        QTest::addColumn<qint64>("after");
        QTest::addColumn<bool>("opens");
        QTest::newRow("at the boundary") << qint64(60000) << true;
        QTest::newRow("1 ms before") << qint64(59999) << false;
    }

    // The last bar starts at 10:59. A trade 59999 ms later still belongs to it, and one 60000 ms
    // later opens the 11:00 bar.
    void tradeAtBoundary()
    {
        QFETCH(qint64, after);
        QFETCH(bool, opens);
        ChartWidget &chart = chartWith(minuteBars(kTuesday, QTime(9, 30), QTime(11, 0)));
        const size_t before = chart.timeStream().size();
        const qint64 last = chart.timeStream().back();
        QSignalSpy changed(&chart, &ChartWidget::dataChanged);
        chart.onTradeOccured(ListingId(1), 42.5f, 300, last + after);
        // One trade gives exactly one dataChanged, whether it opens a bar or updates one.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(chart.timeStream().size(), before + (opens ? 1 : 0));
        QCOMPARE(chart.closeStream().back(), 42.5f);
        // 42.5 lies above every high of the history, which ends at 17, so the trade must raise the
        // maximum of an existing bar too.
        QCOMPARE(chart.maxStream().back(), 42.5f);
        if (opens) {
            QCOMPARE(chart.timeStream().back(), last + 60000);
            QCOMPARE(chart.volumeStream().back(), 300.0f);
            // The timeline grows together with the streams. If it lagged behind, indexes into one
            // would not fit the other.
            QCOMPARE(chart.getTimeline()->size(), before + 1);
            QCOMPARE(chart.getTimeline()->getTimes().back(), last + 60000);
        } else {
            // The 100 of the delivered bar plus the 300 of the trade: volume adds up, while the
            // close is replaced.
            QCOMPARE(chart.volumeStream().back(), 400.0f);
            QCOMPARE(chart.getTimeline()->size(), before);
        }
        // Other listings' trades change nothing.
        chart.onTradeOccured(ListingId(2), 1.0f, 1, last + 120000);
        QCOMPARE(chart.closeStream().back(), 42.5f);
    }

    void tradeOutsideShownHours_data()
    {
        QTest::addColumn<int>("resolution");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<QTime>("tradeTime");
        QTest::addColumn<bool>("taken");
        QTest::newRow("after hours, regular shown") << 0 << false << QTime(16, 5) << false;
        // 16:00 sharp is already outside the regular session, while 15:59:59 two rows below is
        // inside it.
        QTest::newRow("closing second, regular shown") << 0 << false << QTime(16, 0) << false;
        QTest::newRow("pre-market, regular shown") << 0 << false << QTime(8, 0) << false;
        QTest::newRow("last regular second") << 0 << false << QTime(15, 59, 59) << true;
        QTest::newRow("after hours, extended shown") << 0 << true << QTime(16, 5) << true;
        QTest::newRow("after hours, five minutes, regular shown") << 2 << false << QTime(17, 0) << false;
        // A daily bar covers the whole day, so the setting for extended hours does not hold back
        // an after-hours trade.
        QTest::newRow("after hours, daily") << int(ChartWidget::Daily) << false << QTime(16, 5) << true;
    }

    void tradeOutsideShownHours()
    {
        QFETCH(int, resolution);
        QFETCH(bool, extended);
        QFETCH(QTime, tradeTime);
        QFETCH(bool, taken);
        // Monday's session as history; the trade comes on Tuesday.
        ChartWidget &chart = chartWith(minuteBars(kMonday, QTime(9, 30), QTime(16, 0)), resolution, extended);
        // The history ends on Monday, so a Tuesday trade that is taken must open a bar, and the
        // expected growth is exactly one. The clock stays at noon: the time of the trade decides,
        // not the clock.
        const size_t before = chart.timeStream().size();
        const float close = chart.closeStream().back();
        QSignalSpy changed(&chart, &ChartWidget::dataChanged);
        chart.onTradeOccured(ListingId(1), 77.0f, 500, nyMs(kTuesday, tradeTime));
        QCOMPARE(chart.timeStream().size(), before + (taken ? 1 : 0));
        QCOMPARE(chart.closeStream().back(), taken ? 77.0f : close);
        // A trade that is not shown must stay silent as well; a dataChanged for it would make
        // listeners recompute for nothing.
        QCOMPARE(changed.count(), taken ? 1 : 0);
    }

    void liveBarsOutlastARebuild_data()
    {
        QTest::addColumn<bool>("toExtended");
        QTest::addColumn<bool>("toEmptyCandles");
        QTest::newRow("extended hours shown") << true << false;
        QTest::newRow("empty candles on") << false << true;
    }

    void liveBarsOutlastARebuild()
    {
        QFETCH(bool, toExtended);
        QFETCH(bool, toEmptyCandles);
        ChartWidget &chart = chartWith(minuteBars(kTuesday, QTime(9, 30), QTime(10, 0)));
        const auto trade = [&chart](float price, int volume, const QTime &t) {
            chart.onTradeOccured(ListingId(1), price, volume, nyMs(kTuesday, t));
        };
        // These four trades fall into the 10:00 bar: open 20 from the first, high 23, low 19,
        // close 21 from the last, volume 100 + 50 + 25 + 10 = 185.
        trade(20.0f, 100, QTime(10, 0, 10));
        trade(23.0f, 50, QTime(10, 0, 20));
        trade(19.0f, 25, QTime(10, 0, 40));
        trade(21.0f, 10, QTime(10, 0, 50));
        trade(22.0f, 40, QTime(10, 2, 5));
        trade(30.0f, 70, QTime(17, 0)); // after hours, not shown yet

        if (toEmptyCandles) {
            setSetting(chartShowEmptyCandles, true);
            chart.updateTheme();
        }
        // In the row for empty candles this passes false, the value already set. The rebuild of
        // that row comes from updateTheme() above.
        chart.setShowExtendedHours(toExtended);

        struct Expected
        {
            QTime time;
            float open, high, low, close, volume;
        };
        // What must come out of the rebuild, although none of it is in the delivered history. The
        // 10:02 bar has a single trade, so its four prices are equal.
        QVector<Expected> expected{{QTime(10, 0), 20, 23, 19, 21, 185}, {QTime(10, 2), 22, 22, 22, 22, 40}};
        if (toExtended)
            expected.append({QTime(17, 0), 30, 30, 30, 30, 70});
        else
            QCOMPARE(countAt(chart, nyMs(kTuesday, QTime(17, 0))), 0);
        for (const Expected &bar : expected) {
            // Bars are looked up by time and not by position, because the rebuild can place empty
            // candles between them, such as one at 10:01.
            const int i = indexAt(chart, nyMs(kTuesday, bar.time));
            QVERIFY2(i >= 0, qPrintable(bar.time.toString()));
            QCOMPARE(chart.openStream()[size_t(i)], bar.open);
            QCOMPARE(chart.maxStream()[size_t(i)], bar.high);
            QCOMPARE(chart.minStream()[size_t(i)], bar.low);
            QCOMPARE(chart.closeStream()[size_t(i)], bar.close);
            QCOMPARE(chart.volumeStream()[size_t(i)], bar.volume);
        }
        // The timeline must have been rebuilt with the streams, entry for entry.
        QCOMPARE(chart.getTimeline()->getTimes(), chart.timeStream());
    }

    void liveTradesStayWithTheirListing()
    {
        // The chart moves to another listing whose history fails twice; that
        // listing's trade stays its own at the next rebuild, and the bars of
        // the listing left do not come back under it.
        ChartWidget &chart = chartWith(minuteBars(kTuesday, QTime(9, 30), QTime(10, 0)));
        // The server holds every answer back, so the two failures delivered below are the only
        // replies the chart sees, and their order is fixed.
        serveBars(m_server, vendorFor(*m_dispatcher));
        m_server.setFault(QuoteProxyServer::Fault::Stall);
        chart.setListingId(ListingId(2), false);
        // The first failure leads to the automatic resend and the second ends the loading with the
        // error message. One failure alone would leave the chart waiting.
        ChartWidgetTestAccess::deliver(chart, {}, 0, MarketDataRequest::ConnectionError);
        ChartWidgetTestAccess::deliver(chart, {}, 0, MarketDataRequest::ConnectionError);
        QCOMPARE(chart.userMessage(), MSG_ERROR);
        chart.onTradeOccured(ListingId(2), 99.0f, 10, nyMs(kTuesday, QTime(10, 5)));
        // Just the new trade: the thirty bars of listing 1 are gone.
        QCOMPARE(chart.timeStream().size(), size_t(1));
        // Forces a rebuild from what the chart keeps behind the shown streams. Leftovers of
        // listing 1 would reappear here under listing 2.
        chart.setShowExtendedHours(true);
        QCOMPARE(chart.timeStream(), std::vector<qint64>({nyMs(kTuesday, QTime(10, 5))}));
        QCOMPARE(chart.closeStream(), std::vector<float>({99.0f}));
        QCOMPARE(chart.getTimeline()->getTimes(), chart.timeStream());
        m_server.releaseStalled();
    }

    // The tab switches the chart to another listing whose request and resend
    // both fail, with a trade before each failure: nothing of the listing
    // left is shown or searched meanwhile, and both trades stay on the
    // chart, on a timeline of their own, also through a rebuild.
    void listingSwitchWhoseLoadFailsKeepsItsTrades()
    {
        serveBars(m_server, vendorFor(*m_dispatcher));
        ChartWidget &chart = chartWith(minuteBars(kTuesday, QTime(9, 30), QTime(11, 30)));
        // 9:30 to 11:30 gives 120 minutes, so the timeline is known to be full before the switch
        // empties it.
        QCOMPARE(chart.getTimeline()->size(), size_t(120));
        m_server.setFault(QuoteProxyServer::Fault::HttpError);
        chart.setListingId(ListingId(2), false);
        // Checked before the event loop runs: the switch itself must clear bars, timeline and
        // bounds, without waiting for an answer.
        QVERIFY(chart.isLoading());
        QCOMPARE(ChartWidgetTestAccess::barCount(chart), quint64(0));
        QVERIFY(chart.getTimeline()->isEmpty());
        QDateTime first;
        QDateTime last;
        chart.getDataTimeBounds(first, last);
        QVERIFY(!first.isValid() && !last.isValid());

        chart.onTradeOccured(ListingId(2), 21.0f, 100, nyMs(kTuesday, QTime(11, 58, 10)));
        QCOMPARE(chart.closeStream(), std::vector<float>({21.0f}));
        // While loading, the timeline may stay behind the bars but must not be longer, since a
        // position found in it would then point past the end of the streams.
        QVERIFY(chart.getTimeline()->size() <= ChartWidgetTestAccess::barCount(chart));
        // The second trade comes, as trades do, from the event loop while the
        // resend is under way.
        bool resent = false;
        // Connected after the first request has already set its loading message, so the next
        // change to MSG_LOADING marks the resend. The flag keeps the second trade from being sent
        // again on later messages.
        connect(&chart, &ChartWidget::notifyUserMessage, this, [&] {
            if (resent || chart.userMessage() != MSG_LOADING)
                return;
            resent = true;
            QMetaObject::invokeMethod(
                this, [&] { chart.onTradeOccured(ListingId(2), 22.0f, 200, nyMs(kTuesday, QTime(11, 59, 20))); },
                Qt::QueuedConnection);
        });
        QVERIFY(QTest::qWaitFor([&] { return !chart.isLoading(); }, longWait));
        QVERIFY(resent);
        QCOMPARE(chart.userMessage(), MSG_ERROR);

        // The whole expected state in one check, used before and after a rebuild. The trades at
        // 11:58:10 and 11:59:20 are stamped with the start of their minutes.
        const auto bothTrades = [&chart] {
            const std::vector<qint64> times{nyMs(kTuesday, QTime(11, 58)), nyMs(kTuesday, QTime(11, 59))};
            return chart.timeStream() == times && chart.closeStream() == std::vector<float>({21.0f, 22.0f})
                && chart.volumeStream() == std::vector<float>({100.0f, 200.0f})
                && chart.getTimeline()->getTimes() == times && ChartWidgetTestAccess::barCount(chart) == 2;
        };
        QVERIFY(bothTrades());
        chart.getDataTimeBounds(first, last);
        QCOMPARE(first, MarketData::marketDateTime(nyMs(kTuesday, QTime(11, 58))));
        // The value cursor is on only while there is something to point at. A chart whose load
        // failed but which got trades must have it again.
        QVERIFY(chart.getChartSpace(0)->flags() & ChartSpace::ValueCursor);
        chart.setShowExtendedHours(true);
        QVERIFY(bothTrades());
    }

    // The history of a listing switched to shows the time range that was on
    // view before the switch, also after switching on again before it came.
    void listingSwitchKeepsTheTimeRangeOnView_data()
    {
        // In the second row the chart leaves listing 2 before any history came. The range to
        // restore is then still the one from before the first switch, and not that of an empty
        // chart.
        QTest::addColumn<QList<int>>("listings");
        QTest::newRow("one switch") << QList<int>{2};
        QTest::newRow("switched on before the history came") << QList<int>{2, 1, 2};
    }

    void listingSwitchKeepsTheTimeRangeOnView()
    {
        QFETCH(QList<int>, listings);
        ChartWidget &chart = chartWith(minuteBars(kTuesday, QTime(9, 30), QTime(11, 30)));
        // Bars 30 to 60 are 10:00 to 10:30 on this history. The view ends well before the last
        // bar, so it no longer follows new bars.
        chart.setBounds(30, 60, false);
        const qint64 t0 = chart.getTimeline()->modelToTime(30);
        const qint64 t1 = chart.getTimeline()->modelToTime(60);
        serveBars(m_server, vendorFor(*m_dispatcher));
        // Holds back the real answers, so that the history delivered below is the one the chart
        // takes.
        m_server.setFault(QuoteProxyServer::Fault::Stall);
        for (int listing : listings)
            chart.setListingId(ListingId(listing), false);
        // The other listing's history starts half an hour later.
        ChartWidgetTestAccess::deliver(chart, minuteBars(kTuesday, QTime(10, 0), QTime(11, 30)), 0,
                                       MarketDataRequest::NoError);
        float a = 0;
        float b = 0;
        ChartWidgetTestAccess::visibleRange(chart, a, b);
        QCOMPARE(chart.getTimeline()->modelToTime(a), t0);
        QCOMPARE(chart.getTimeline()->modelToTime(b), t1);
        // On the new history, which starts at 10:00, the same times are bars 0 to 30. Keeping the
        // old indexes instead would show 10:30 to 11:00.
        QCOMPARE(b - a, 30.0f);
        QVERIFY(!chart.isAutoPanEnabled());
        m_server.releaseStalled();
    }

    void tradeDuringLoading()
    {
        serveBars(m_server, vendorFor(*m_dispatcher));
        m_server.setFault(QuoteProxyServer::Fault::Stall);
        ChartWidget &chart = chartWith(minuteBars(kTuesday, QTime(9, 30), QTime(11, 0)));
        // Reloads the same listing; the request stays open because of the stall. Unlike a switch
        // to another listing, this leaves the old timeline in place.
        chart.sendHistoricalRequest(false);
        QVERIFY(chart.isLoading());
        QCOMPARE(chart.userMessage(), MSG_LOADING);
        QSignalSpy changed(&chart, &ChartWidget::dataChanged);
        const qint64 ts = nyMs(kTuesday, QTime(11, 5));
        chart.onTradeOccured(ListingId(1), 12.0f, 10, ts);
        // The shown streams were cleared for the load, so the trade is their only bar.
        QCOMPARE(chart.closeStream().size(), size_t(1));
        QCOMPARE(chart.timeStream().back(), nyMs(kTuesday, QTime(11, 5)));
        // No dataChanged while loading: the streams hold one bar and the timeline still the 90 old
        // entries, so a listener would see two that do not match.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(chart.getTimeline()->size(), size_t(90));
        m_server.releaseStalled();
    }

    void dailyBarDatedByNewYork_data()
    {
        // 21:00 in New York is 01:00 UTC of the next day. Dating the bar by UTC would put that
        // trade on Wednesday.
        QTest::addColumn<QTime>("tradeTime");
        QTest::newRow("morning") << QTime(10, 0);
        QTest::newRow("after 20:00") << QTime(21, 0);
        QTest::newRow("just after midnight") << QTime(0, 1);
    }

    void dailyBarDatedByNewYork()
    {
        QFETCH(QTime, tradeTime);
        QVector<RawBar> bars;
        // Weekdays from 1 to 20 March, each stamped at New York midnight as daily history is.
        // dayOfWeek() is 6 and 7 for Saturday and Sunday.
        for (QDate d(2017, 3, 1); d <= kMonday; d = d.addDays(1)) {
            if (d.dayOfWeek() < 6)
                bars << RawBar{d, QTime(0, 0), float(d.day())};
        }
        ChartWidget &chart = chartWith(barsAt(bars), ChartWidget::Daily);
        const size_t before = chart.timeStream().size();
        chart.onTradeOccured(ListingId(1), 50.0f, 10, nyMs(kTuesday, tradeTime));
        QCOMPARE(chart.timeStream().size(), before + 1);
        // The bar is stamped with midnight of the New York day, not with the time of the trade, so
        // later trades of that day find it.
        QCOMPARE(chart.timeStream().back(), nyMs(kTuesday, QTime(0, 0)));
        QCOMPARE(chart.getTimeline()->getTimes().back(), nyMs(kTuesday, QTime(0, 0)));
        // A later trade of the same New York day updates that bar.
        chart.onTradeOccured(ListingId(1), 51.0f, 10, nyMs(kTuesday, QTime(23, 59)));
        QCOMPARE(chart.timeStream().size(), before + 1);
        QCOMPARE(chart.closeStream().back(), 51.0f);
    }

    void updateTimerOnPinnedClock_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("holiday");
        QTest::addColumn<bool>("opens");
        // Extended hours are shown in all rows, so what decides is whether the moment lies between
        // 4:00 and 20:00 on a trading day.
        QTest::newRow("open day") << kTuesday << QTime(10, 30) << false << true;
        QTest::newRow("pre-market, extended shown") << kTuesday << QTime(5, 0) << false << true;
        QTest::newRow("night") << kTuesday << QTime(2, 0) << false << false;
        QTest::newRow("late evening") << kTuesday << QTime(21, 0) << false << false;
        QTest::newRow("saturday") << QDate(2017, 3, 25) << QTime(11, 0) << false << false;
        QTest::newRow("holiday") << kTuesday << QTime(11, 0) << true << false;
    }

    void updateTimerOnPinnedClock()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(bool, holiday);
        QFETCH(bool, opens);
        // Must happen before the chart is built and the timer runs, as both may ask the dispatcher
        // for holidays.
        if (holiday)
            m_dispatcher->holidays << date;
        Clock::setNewYork(date, time);
        ChartWidget &chart = chartWith(minuteBars(kMonday, QTime(9, 30), QTime(10, 0)), 0, true);
        const size_t before = chart.timeStream().size();
        ChartWidgetTestAccess::runUpdateTimer(chart);
        QCOMPARE(chart.timeStream().size(), before + (opens ? 1 : 0));
        if (opens) {
            QCOMPARE(chart.volumeStream().back(), 0.0f);
            // A bar opened by the timer has no trade behind it: it carries the previous close on
            // and has volume 0.
            QCOMPARE(chart.closeStream().back(), chart.closeStream()[before - 1]);
        }
    }

    void updateTimerWakingEarlyStillOpensTheBar_data()
    {
        QTest::addColumn<int>("resolution");
        QTest::addColumn<QTime>("wake");
        QTest::addColumn<QTime>("boundary");
        // A timer may fire slightly before the moment it was set for. At 10:09:59.700 the 10:10
        // bar is not due yet.
        QTest::newRow("one minute, 300 ms early") << 0 << QTime(10, 9, 59, 700) << QTime(10, 10);
        QTest::newRow("five minutes, 1 ms early") << int(ChartWidget::FiveMinutes) << QTime(10, 9, 59, 999)
                                                  << QTime(10, 10);
    }

    void updateTimerWakingEarlyStillOpensTheBar()
    {
        QFETCH(int, resolution);
        QFETCH(QTime, wake);
        QFETCH(QTime, boundary);
        const int minutes = resolution == ChartWidget::FiveMinutes ? 5 : 1;
        ChartWidget &chart =
            chartWith(minuteBars(kTuesday, QTime(9, 30), QTime(10, 10), minutes), resolution, true);
        const size_t before = chart.timeStream().size();
        Clock::setNewYork(kTuesday, wake);
        ChartWidgetTestAccess::runUpdateTimer(chart);
        // The early wake must not open a bar ahead of its time.
        QCOMPARE(chart.timeStream().size(), before);
        // The boundary passes; the bar opens now, not an interval later.
        Clock::setNewYork(kTuesday, boundary.addMSecs(5));
        // The pinned clock stands still, but the event loop runs in real time. Three seconds are
        // enough for a short repeated wait and far too short for a whole interval, so a timer set
        // to the next full interval fails here.
        QTRY_COMPARE_WITH_TIMEOUT(chart.timeStream().size(), before + 1, 3000);
        // Stamped with the boundary itself, not with 5 ms past it.
        QCOMPARE(chart.timeStream().back(), nyMs(kTuesday, boundary));
        QCOMPARE(chart.volumeStream().back(), 0.0f);
    }

    void afterHoursShadeStartsAtTheClose_data()
    {
        QTest::addColumn<int>("resolution");
        QTest::newRow("one minute") << 0;
        QTest::newRow("five minutes") << int(ChartWidget::FiveMinutes);
    }

    // Seconds before the close the running bar is the session's last one: the
    // after-hours shade begins at its right edge, the close on the time axis,
    // and the bar the close opens lies in it.
    void afterHoursShadeStartsAtTheClose()
    {
        QFETCH(int, resolution);
        const int minutes = resolution == ChartWidget::FiveMinutes ? 5 : 1;
        Clock::setNewYork(kTuesday, QTime(15, 59, 45));
        ChartWidget &chart = chartWith(minuteBars(kTuesday, QTime(15, 0), QTime(16, 0), minutes), resolution, true);
        // Reads the pane's current geometry in pixels: where the after-hours band begins, how wide
        // a bar is and where the last bar starts.
        const auto shade = [&chart](float &afterHoursStart, float &barWidth, float &lastBarLeft) {
            // Brings the pane's transform up to date first; the numbers would otherwise belong to
            // the range before the newest bar.
            chart.getChartSpace(0)->update();
            const TransformInfo *t = chart.getChartSpace(0)->getTransformInfo();
            const Timeline *timeline = chart.getTimeline();
            // The view ends on Tuesday: its band is the last one listed.
            const QVector<ChartTimeAxis::DayBands> days = ChartTimeAxis::dayBands(*timeline, *t);
            afterHoursStart = days.isEmpty() ? -1 : days.constLast().afterHoursStart;
            barWidth = t->scaleX;
            // A bar at index i covers the pixels from i * scaleX + offsetX over one scaleX, and
            // the last index is size() - 1.
            lastBarLeft = float(timeline->size() - 1) * t->scaleX + t->offsetX;
        };
        float start = 0;
        float width = 0;
        float last = 0;
        shade(start, width, last);
        // The last regular bar starts at 15:59 for one minute and at 15:55 for five.
        QCOMPARE(chart.timeStream().back(), nyMs(kTuesday, QTime(16, 0).addSecs(-60 * minutes)));
        // Allows a hundredth of a pixel, because both sides are computed in float along different
        // ways.
        QVERIFY2(qAbs(start - (last + width)) < 0.01f,
                 qPrintable(QStringLiteral("shade from %1, last bar %2..%3").arg(start).arg(last).arg(last + width)));

        Clock::setNewYork(kTuesday, QTime(16, 0));
        // At the close the timer opens the 16:00 bar. It is now the last one, so the band must
        // begin at its left edge rather than its right.
        ChartWidgetTestAccess::runUpdateTimer(chart);
        QCOMPARE(chart.timeStream().back(), nyMs(kTuesday, QTime(16, 0)));
        shade(start, width, last);
        QVERIFY2(qAbs(start - last) < 0.01f,
                 qPrintable(QStringLiteral("shade from %1, the close's bar at %2").arg(start).arg(last)));
    }

    void emptyCandlesStartTheAlignedTimer()
    {
        setSetting(chartShowEmptyCandles, true);
        ChartWidget &chart = chartWith(minuteBars(kMonday, QTime(9, 30), QTime(10, 0), 5), ChartWidget::FiveMinutes);
        // At the pinned noon the next five-minute boundary is 12:05, 300 seconds or 300000 ms
        // away.
        QCOMPARE(ChartWidgetTestAccess::updateTimerInterval(chart), 300000);
    }

    void idleListingThenTradingGetsOneBarAMinute()
    {
        // History up to 10:04, then three minutes without a trade; the chart
        // is built at 10:08:30 and the next trade comes at 10:09:10.
        setSetting(chartShowEmptyCandles, true);
        Clock::setNewYork(kTuesday, QTime(10, 8, 30));
        ChartWidget &chart = chartWith(minuteBars(kTuesday, QTime(9, 30), QTime(10, 5)));
        // The last n bars as text. It reads the chart at each call, so the same lambda serves
        // after each step.
        const auto tail = [&chart](int n) { return timesOf(chart).mid(int(chart.timeStream().size()) - n); };
        // The last real bar is 10:04. Empty candles follow up to 10:08, the minute that is running
        // when the chart is built.
        QCOMPARE(tail(5), QStringList({"Tue 10:04", "Tue 10:05", "Tue 10:06", "Tue 10:07", "Tue 10:08"}));
        for (int minute = 5; minute <= 8; ++minute)
            QCOMPARE(countAt(chart, nyMs(kTuesday, QTime(10, minute))), 1);

        Clock::setNewYork(kTuesday, QTime(10, 9, 10));
        // The trade opens the 10:09 bar, with its own 300 as the whole volume. The candle at 10:08
        // stays in place before it.
        chart.onTradeOccured(ListingId(1), 42.0f, 300, nyMs(kTuesday, QTime(10, 9, 10)));
        QCOMPARE(tail(2), QStringList({"Tue 10:08", "Tue 10:09"}));
        QCOMPARE(chart.volumeStream().back(), 300.0f);
        QCOMPARE(chart.closeStream().back(), 42.0f);
        // The timer of the next minute opens that minute's bar.
        Clock::setNewYork(kTuesday, QTime(10, 10, 0));
        ChartWidgetTestAccess::runUpdateTimer(chart);
        QCOMPARE(tail(3), QStringList({"Tue 10:08", "Tue 10:09", "Tue 10:10"}));

        const std::vector<qint64> &times = chart.timeStream();
        // With greater_equal, adjacent_find stops at the first pair that does not strictly rise,
        // so this rules out both a doubled minute and one out of order.
        QVERIFY(std::adjacent_find(times.begin(), times.end(), std::greater_equal<qint64>()) == times.end());
        QCOMPARE(chart.getTimeline()->getTimes(), times);
        QCOMPARE(ChartWidgetTestAccess::barCount(chart), quint64(times.size()));
    }

    void failedLoadsLeaveAnEmptyChartThatTradesBuildFrom()
    {
        serveBars(m_server, vendorFor(*m_dispatcher));
        ChartWidget chart;
        chart.setSize(QSizeF(800, 600));
        chart.setMarketDataProvider(m_dispatcher.get());
        chart.setListingId(ListingId(1), true);
        chart.setTimeframeID(5, true);
        chart.setResolutionID(0, true);
        chart.sendHistoricalRequest(false);
        QVERIFY(QTest::qWaitFor([&] { return !chart.isLoading(); }, longWait));
        // A real load has to succeed first; emptying the chart after a failure would prove nothing
        // if it had been empty all along.
        QVERIFY(chart.getTimeline()->size() > 100);

        // The request for another listing and its resend both fail.
        m_server.setFault(QuoteProxyServer::Fault::HttpError, 2);
        // Counts from here on, so the signals of the successful load are left out.
        QSignalSpy changed(&chart, &ChartWidget::dataChanged);
        chart.setListingId(ListingId(2), false);
        QVERIFY(QTest::qWaitFor([&] { return !chart.isLoading(); }, longWait));
        QCOMPARE(chart.userMessage(), MSG_ERROR);
        QCOMPARE(ChartWidgetTestAccess::barCount(chart), quint64(0));
        QVERIFY(chart.getTimeline()->isEmpty());
        // The timeline is empty but still knows its one-minute interval, which trades need to find
        // the start of their bars.
        QCOMPARE(chart.getTimeline()->getInterval(), qint64(60000));
        QVERIFY(changed.count() >= 1); // the indicators follow the empty chart
        QDateTime first;
        QDateTime last;
        chart.getDataTimeBounds(first, last);
        QVERIFY(!first.isValid() && !last.isValid());
        // Without bars there is nothing to label, so no pane keeps a value axis or a time axis.
        for (ChartSpace *pane : ChartWidgetTestAccess::laidOutSpaces(chart))
            QCOMPARE(pane->flags() & (ChartSpace::LeftValueAxis | ChartSpace::TimeAxis), 0u);
        QVERIFY(!(chart.getChartSpace(0)->flags() & ChartSpace::ValueCursor));

        // Trades build the bars from empty: one timeline entry per bar, in order.
        for (const QTime &t : {QTime(12, 0, 10), QTime(12, 0, 40), QTime(12, 1, 5), QTime(12, 3, 30)})
            chart.onTradeOccured(ListingId(2), 7.5f, 10, nyMs(kTuesday, t));
        // Four trades make three bars: 12:00:10 and 12:00:40 share the 12:00 bar, then come 12:01
        // and 12:03. Nothing fills 12:02, because empty candles are off.
        const std::vector<qint64> &timeline = chart.getTimeline()->getTimes();
        QCOMPARE(timeline, chart.timeStream());
        QCOMPARE(timeline.size(), size_t(3));
        QCOMPARE(ChartWidgetTestAccess::barCount(chart), quint64(3));
        QVERIFY(std::is_sorted(timeline.begin(), timeline.end()));
        // The first bars bring the axes back; the empty state must not be final.
        QVERIFY(chart.getChartSpace(0)->flags() & ChartSpace::LeftValueAxis);
    }

    // ---- Layout and zoom

    void layout800x600()
    {
        ChartWidget chart;
        chart.setSize(QSizeF(800, 600));
        // A new chart has two panes of its own: price at index 0 and volume at index 1.
        const QList<ChartSpace *> panes = ChartWidgetTestAccess::laidOutSpaces(chart);
        QCOMPARE(panes.size(), 2);
        // Margins of 60 left and right leave 800 - 120 = 680, and 30 above with 45 below leave 600
        // - 75 = 525.
        QCOMPARE(ChartWidgetTestAccess::chartArea(chart), QRectF(60, 30, 680, 525));
        // The price pane takes 70 percent of the 525 and the volume pane 30 percent: 367.5 and
        // 157.5.
        QCOMPARE(panes.at(0)->height(), 367.5f);
        QCOMPARE(panes.at(1)->height(), 157.5f);
        QCOMPARE(panes.at(1)->y(), 30.0f + 367.5f);
        QCOMPARE(panes.at(0)->width(), 680.0f);
        // The zoom limits follow from the width: a bar is at most 60 pixels wide, which gives
        // about 11.3 bars, and at least 0.15 pixels, which gives about 4533.
        QVERIFY(qFuzzyCompare(chart.getMinBarCount(), 680.0f / 60));
        QVERIFY(qFuzzyCompare(ChartWidgetTestAccess::maxBarCount(chart), 680.0f / 0.15f));
        QVERIFY(!chart.getOverflow());
        // The time axis belongs to the lowest pane only.
        QVERIFY(panes.at(1)->flags() & ChartSpace::TimeAxis);
        QVERIFY(!(panes.at(0)->flags() & ChartSpace::TimeAxis));
    }

    void layoutLeavesOutWhatDoesNotFit()
    {
        ChartWidget chart;
        // 75 is the height taken by the margins, so 270 pixels are left for panes: enough for two
        // here, not for a third.
        chart.setSize(QSizeF(800, 270 + 75));
        ChartSpace *third = chart.createSpace();
        QCOMPARE(ChartWidgetTestAccess::laidOutSpaces(chart).size(), 2);
        QVERIFY(!ChartWidgetTestAccess::laidOutSpaces(chart).contains(third));
        QVERIFY(chart.getOverflow());
        // A pane that does not fit is left out of the layout but keeps its number, so code that
        // looks panes up by index still finds it.
        QCOMPARE(chart.getChartSpace(2), third);
        // An index outside the list gives null at both ends; loops over panes may rely on that to
        // stop.
        QCOMPARE(chart.getChartSpace(3), nullptr);
        QCOMPARE(chart.getChartSpace(-1), nullptr);

        chart.setSize(QSizeF(800, 600));
        QCOMPARE(ChartWidgetTestAccess::laidOutSpaces(chart).size(), 3);
        QVERIFY(!chart.getOverflow());
        chart.hideSpace(third);
        QCOMPARE(ChartWidgetTestAccess::laidOutSpaces(chart).size(), 2);
        // A hidden pane counts as overflow although there is room for it: the flag says that some
        // pane is not on view.
        QVERIFY(chart.getOverflow());
        chart.showSpace(third);
        chart.deleteSpace(third);
        chart.deleteSpace(chart.getChartSpace(1)); // the volume pane stays
        QCOMPARE(ChartWidgetTestAccess::laidOutSpaces(chart).size(), 2);
        // deleteSpace takes the pane out of the chart and does not free it, so whoever created the
        // pane deletes it afterwards.
        delete third;
    }

    void smallHeightLowersMinPaneHeightForGood()
    {
        ChartWidget chart;
        chart.setSize(QSizeF(800, 50 + 75));
        // 125 minus the 75 of the margins leaves 50 for two panes, 25 each. The lowered minimum is
        // kept when the chart grows again.
        QCOMPARE(ChartWidgetTestAccess::minPaneHeight(chart), 25.0f);
        chart.setSize(QSizeF(800, 600));
        QCOMPARE(ChartWidgetTestAccess::minPaneHeight(chart), 25.0f);
    }

    void splitterStopsAtMinimumHeight()
    {
        ChartWidget chart;
        chart.setSize(QSizeF(800, 600));
        const float border = 30.0f + 367.5f;
        // A border is found one pixel away and missed three pixels away. 555 is the lower edge of
        // the last pane, which has no neighbour below and so is no splitter.
        QCOMPARE(chart.getSplitID(QPointF(300, border + 1)), 0);
        QCOMPARE(chart.getSplitID(QPointF(300, border + 3)), -1);
        QCOMPARE(chart.getSplitID(QPointF(300, 555)), -1);
        chart.setSplitAt(0, 0);
        const QList<ChartSpace *> panes = ChartWidgetTestAccess::laidOutSpaces(chart);
        // Dragging to the top stops at 30 pixels. The pane below gets the rest, so the two still
        // add up to 525.
        QCOMPARE(panes.at(0)->height(), 30.0f);
        QCOMPARE(panes.at(1)->height(), 525.0f - 30.0f);
        chart.setSplitAt(0, 10000);
        QCOMPARE(ChartWidgetTestAccess::laidOutSpaces(chart).at(1)->height(), 30.0f);
    }

    void zoomIsLimitedByBarCount()
    {
        ChartWidget &chart = chartWith(minuteBars(kMonday, QTime(9, 30), QTime(9, 30).addSecs(200 * 60)));
        QCOMPARE(ChartWidgetTestAccess::barCount(chart), quint64(200));
        chart.setBounds(25, 175, false);
        // Widening 150 bars by 1.5 would give 225. The chart has 200, and the limit cuts the range
        // to that.
        chart.zoom(100.0f, 1.5f);
        float a = 0;
        float b = 0;
        ChartWidgetTestAccess::visibleRange(chart, a, b);
        QCOMPARE(b - a, 200.0f);
        // A hundredth of 200 bars would be 2, so the lower limit of about 11.3 bars takes over.
        chart.zoom(100.0f, 0.01f);
        ChartWidgetTestAccess::visibleRange(chart, a, b);
        QVERIFY(qFuzzyCompare(b - a, chart.getMinBarCount()));
        QVERIFY(!chart.isAutoPanEnabled());
    }

    void resetZoomRefusesZoomingOut()
    {
        ChartWidget &chart = chartWith(minuteBars(kMonday, QTime(9, 30), QTime(12, 0)));
        chart.resetZoom();
        float a0 = 0;
        float b0 = 0;
        ChartWidgetTestAccess::visibleRange(chart, a0, b0);
        // true zooms out. Right after a reset the view is already as wide as it may get, so
        // nothing changes.
        chart.zoom(true);
        float a = 0;
        float b = 0;
        ChartWidgetTestAccess::visibleRange(chart, a, b);
        QCOMPARE(b - a, b0 - a0);
        chart.zoom(false);
        ChartWidgetTestAccess::visibleRange(chart, a, b);
        QVERIFY(b - a < b0 - a0);
        const float inWidth = b - a;
        // Zooming out is refused only at the reset width; once zoomed in, it works again.
        chart.zoom(true);
        ChartWidgetTestAccess::visibleRange(chart, a, b);
        QVERIFY(b - a > inWidth);
    }

    void zoomingOutWithoutLimitKeepsPaintingQuick_data()
    {
        QTest::addColumn<int>("resolution");
        QTest::newRow("one-minute bars, extended hours") << int(ChartWidget::OneMinute);
        QTest::newRow("daily bars") << int(ChartWidget::Daily);
    }

    void zoomingOutWithoutLimitKeepsPaintingQuick()
    {
        // Without the limit every wheel step widens the range by a tenth; after
        // 200 of them it spans far more bars and days than a paint can visit.
        QFETCH(int, resolution);
        // A tenth more per step makes 1.1 to the power of 200, about 1.9e8 times the start. Even
        // from a single bar that passes the 1e8 checked below.
        setSetting(chartLimitZoom, false);
        QVector<RawBar> days;
        for (QDate d(2016, 1, 4); d <= kMonday; d = d.addDays(1)) {
            if (d.dayOfWeek() < 6)
                days << RawBar{d, QTime(0, 0), float(d.day())};
        }
        ChartWidget &chart = resolution == ChartWidget::Daily
                                 ? chartWith(barsAt(days), resolution)
                                 : chartWith(minuteBars(kMonday, QTime(4, 0), QTime(20, 0)), resolution, true);
        QImage image(800, 600, QImage::Format_ARGB32);
        // paint() is public in QQuickPaintedItem, so the base reference reaches the chart's
        // override whatever access it has there.
        QQuickPaintedItem &item = chart;
        qint64 slowest = 0;
        for (int step = 0; step < 200; ++step) {
            chart.zoom(true);
            image.fill(Qt::white);
            QPainter painter(&image);
            QElapsedTimer clock;
            // Started after the image is filled and the painter is open, so only the chart's own
            // painting is measured.
            clock.start();
            item.paint(&painter);
            slowest = std::max(slowest, clock.elapsed());
        }
        float a = 0;
        float b = 0;
        ChartWidgetTestAccess::visibleRange(chart, a, b);
        QVERIFY2(b - a > 1e8f, qPrintable(QString::number(double(b - a))));
        // A paint walked the range bar by bar and day by day before: minutes, not milliseconds.
        QVERIFY2(slowest < 1000, qPrintable(QString::number(slowest)));
        // Back at an ordinary range the axis and the value labels are there again.
        chart.resetZoom();
        // Pane 1 is the lowest one and carries the time axis. Ticks may be left out at the absurd
        // range but must be back here.
        QVERIFY(!chart.getChartSpace(1)->timeTicksForTest(chart.getTimeline()).isEmpty());
    }

    // Without the limit the trader may zoom out for ever: the window stops
    // growing at a finite width, and as many steps back in bring the bars
    // back, without a Reset.
    void zoomingOutWithoutLimitStaysFinite()
    {
        setSetting(chartLimitZoom, false);
        ChartWidget &chart = chartWith(minuteBars(kMonday, QTime(9, 30), QTime(12, 0)));
        float a0 = 0;
        float b0 = 0;
        ChartWidgetTestAccess::visibleRange(chart, a0, b0);
        // 1.1 to the power of 1500 is about 1e62, far beyond the float maximum of about 3.4e38.
        // Without a bound the range would become infinite on the way.
        const int steps = 1500;
        float a = 0;
        float b = 0;
        for (int step = 0; step < steps; ++step) {
            chart.zoom(true);
            ChartWidgetTestAccess::visibleRange(chart, a, b);
            QVERIFY2(std::isfinite(a) && std::isfinite(b) && b > a,
                     qPrintable(QStringLiteral("step %1: %2 .. %3").arg(step).arg(double(a)).arg(double(b))));
        }
        // Guards the other side: the bound must lie far out and not act as a hidden zoom limit.
        QVERIFY2(b - a > 1e11f, qPrintable(QString::number(double(b - a))));
        for (int step = 0; step < steps; ++step)
            chart.zoom(false);
        ChartWidgetTestAccess::visibleRange(chart, a, b);
        // Steps out at the bound add nothing, while steps in count from the first one. The same
        // number of them therefore ends narrower than the start.
        QVERIFY2(std::isfinite(a) && std::isfinite(b) && b > a && b - a < b0 - a0,
                 qPrintable(QStringLiteral("%1 .. %2").arg(double(a)).arg(double(b))));
        // The window still overlaps the bars from 0 to the bar count; a finite range off to one
        // side would show an empty chart.
        QVERIFY(a < float(ChartWidgetTestAccess::barCount(chart)) && b > 0);
    }

    // Without the limit the trader may zoom in until float can hardly tell
    // the window's edges apart: the zoom stops before that, where every step
    // out still widens the window, and as many steps out bring the start
    // back, far from bar 0 as near it. Twenty windows a bar wide apart in
    // twenty (rounding leaves each a window of its own at the bound).
    void zoomedInToTheBoundZoomsBackOut_data()
    {
        // Float steps grow with the distance from zero: about 1.5e-5 near 200 and 6e-5 near 900.
        // The farther out, the sooner two edges of a narrow window fall together.
        QTest::addColumn<float>("center");
        QTest::newRow("bar 0") << 0.5f;
        QTest::newRow("bar 200") << 200.0f;
        QTest::newRow("bar 900") << 900.0f;
    }

    void zoomedInToTheBoundZoomsBackOut()
    {
        QFETCH(float, center);
        setSetting(chartLimitZoom, false);
        ChartWidget &chart = chartWith(minuteBars(kMonday, QTime(4, 0), QTime(20, 0)), 0, true);
        for (int k = 0; k < 20; ++k) {
            // Moves the middle by a twentieth of a bar per round, from half a bar before the
            // center to almost half a bar after it, because rounding depends on the exact
            // position.
            const float middle = center - 0.5f + 0.05f * float(k);
            chart.setBounds(middle - 50, middle + 50, false);
            float a0 = 0;
            float b0 = 0;
            // Read back rather than assumed, since setBounds may move a window that reaches too
            // far past the first or last bar.
            ChartWidgetTestAccess::visibleRange(chart, a0, b0);
            float a = a0;
            float b = b0;
            int in = 0;
            for (int step = 0; step < 400; ++step) {
                const float width = b - a;
                chart.zoom(false);
                ChartWidgetTestAccess::visibleRange(chart, a, b);
                // Each step must stay inside the starting window, or rounding has pushed an edge
                // outwards. The nine digits in the message are what it takes to tell neighbouring
                // floats apart.
                QVERIFY2(b > a && a >= a0 && b <= b0, qPrintable(QStringLiteral("around %1, step %2 in: %3 .. %4")
                                                                     .arg(double(middle))
                                                                     .arg(step)
                                                                     .arg(double(a), 0, 'g', 9)
                                                                     .arg(double(b), 0, 'g', 9)));
                // Counts just the steps that narrowed the window. Of the 400, those made at the
                // bound leave it as it is and must not count towards the way back.
                if (b - a < width)
                    ++in;
            }
            // Far in: a hundred-thousandth of a bar or less per bar of distance from bar 0.
            QVERIFY2(b - a < 1e-5f * std::max(1.0f, middle), qPrintable(QString::number(double(b - a))));
            int out = 0;
            // Runs until the starting width is reached again. The check for a wider window after
            // each step also ends the loop if a step out gets stuck.
            while (b - a < b0 - a0) {
                const float width = b - a;
                chart.zoom(true);
                ++out;
                ChartWidgetTestAccess::visibleRange(chart, a, b);
                QVERIFY2(b - a > width, qPrintable(QStringLiteral("around %1, step %2 out leaves %3 .. %4 (%5 steps in)")
                                                       .arg(double(middle))
                                                       .arg(out)
                                                       .arg(double(a), 0, 'g', 9)
                                                       .arg(double(b), 0, 'g', 9)
                                                       .arg(in)));
                // Two steps more than went in are allowed, because rounding at the narrowest
                // windows can cost a little on the way out.
                QVERIFY2(out <= in + 2, qPrintable(QStringLiteral("%1 steps out after %2 in").arg(out).arg(in)));
            }
            // The view must have come back around the point that was zoomed into and not have
            // drifted away from it.
            QVERIFY2(a <= middle && middle <= b, qPrintable(QStringLiteral("%1 .. %2").arg(double(a)).arg(double(b))));
        }
    }

    // Without the limit, zoomed in at the first bar as far as the zoom goes
    // (some twenty halvings from an ordinary range, on a wide chart): the bar
    // is billions of pixels wide, and its body still fills the price pane
    // between its open and its close.
    void zoomedInFarBeyondAPixelPerBarShowsTheBody()
    {
        setSetting(chartLimitZoom, false);
        ChartWidget &chart = chartWith(minuteBars(kMonday, QTime(9, 30), QTime(12, 0)));
        // Wide: the zoom stops at sixteen float steps around 0.5.
        chart.setSize(QSizeF(8000, 600));
        chart.setBounds(0, 1, false);
        // Each step halves the window around 0.5. More steps than needed are made, and those past
        // the bound change nothing.
        for (int step = 0; step < 40; ++step)
            chart.zoom(0.5f, 0.5f);
        const TransformInfo *t = chart.getChartSpace(0)->getTransformInfo();
        // Sixteen float steps of 2^-24 are 2^-20 of a bar. On 7880 pixels a whole bar is then
        // about 8.3e9 pixels wide and four sevenths of it about 4.7e9, above the int maximum of
        // about 2.1e9. At a width of 680 it would be about 4.1e8 and the case would not arise.
        QVERIFY2(4.0f / 7.0f * t->scaleX > float(std::numeric_limits<int>::max()),
                 qPrintable(QString::number(double(t->scaleX))));
        QImage image(8000, 600, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QQuickPaintedItem &item = chart;
        item.paint(&painter);
        // The painter has to be finished before the image is read.
        painter.end();
        // Bar 0 opens at 10 and closes at 12: a rising body.
        const QPoint middle(int(t->getBoundingRect().center().x()), int(11.0f * t->scaleY + t->offsetY));
        // The sampled point lies at price 11, halfway between open and close, in the middle of the
        // pane. The edges of the body are far outside the view there, so this colour can only come
        // from the body's fill.
        QCOMPARE(image.pixelColor(middle), QColor(0x7a, 0xc9, 0x43));
    }

    void resetViewShowsTheLastBars_data()
    {
        QTest::addColumn<int>("bars");
        QTest::addColumn<float>("width");
        // With the limits set to 10 and 4000 below, 5 bars are widened to 10, 100 fit as they are
        // and 10000 are cut to the last 4000.
        QTest::newRow("5 bars") << 5 << 10.0f;
        QTest::newRow("100 bars") << 100 << 100.0f;
        QTest::newRow("10000 bars") << 10000 << 4000.0f;
    }

    void resetViewShowsTheLastBars()
    {
        QFETCH(int, bars);
        QFETCH(float, width);
        ChartWidget &chart = chartWith({}, 0, true);
        // Fixed limits in place of those that follow from the width, so that the expected numbers
        // do not depend on the layout.
        ChartWidgetTestAccess::setBarCountLimits(chart, 10, 4000);
        HistoricalPriceData data;
        for (int i = 0; i < bars; ++i) {
            data.time.append(nyMs(QDate(2017, 1, 3), QTime(4, 0)) + qint64(i) * 60000);
            data.open.append(1);
            data.close.append(2);
            data.high.append(3);
            data.low.append(0);
            data.volume.append(5);
        }
        chart.mergeData(data, 0);
        chart.updateDataSet(true);
        float a = 0;
        float b = 0;
        ChartWidgetTestAccess::visibleRange(chart, a, b);
        // The gap after the newest bar keeps the width; the range ends that
        // gap beyond the last bar.
        QCOMPARE(b - a, width + std::max(0.0f, b - float(bars)));
        // The newest bar is in view and the chart follows new ones, whichever of the limits
        // applied.
        QVERIFY(b >= float(bars));
        QVERIFY(chart.isAutoPanEnabled());
    }

    void panLimits()
    {
        ChartWidget &chart = chartWith(minuteBars(kMonday, QTime(9, 30), QTime(11, 10)));
        chart.setBounds(-500, -400, false);
        float a = 0;
        float b = 0;
        ChartWidgetTestAccess::visibleRange(chart, a, b);
        // The width of 100 is kept and the window is moved back until half of it, 50, is empty
        // before bar 0.
        QCOMPARE(a, -50.0f);
        QCOMPARE(b, 50.0f);
        chart.setBounds(1000, 1100, false);
        ChartWidgetTestAccess::visibleRange(chart, a, b);
        // The same on the right: 100 bars plus half the width gives 150.
        QCOMPARE(b, 150.0f);
        QCOMPARE(a, 50.0f);
    }

    void hoverFillsValues()
    {
        ChartWidget &chart = chartWith(minuteBars(kMonday, QTime(9, 30), QTime(10, 0)));
        // Position 3.5 is the middle of the fourth bar, which starts at 9:33, so the time reads
        // 09:33:30 while the values are those of bar 3.
        chart.updateProps(3.5f);
        QCOMPARE(chart.getPropTime(), QStringLiteral("09:33:30"));
        QCOMPARE(chart.getPropClose(), QLocale().toString(double(chart.closeStream()[3]), 'g', 6));
        chart.updateProps(-1);
        // Not hovering: the previous trading day, Monday before Tuesday.
        QCOMPARE(chart.getPropTime(), QStringLiteral("Mon Mar 20, 2017"));
        // The date is worked out when it is read: the clock moves on and the text changes without
        // another updateProps call. The weekend before Monday the 27th is skipped.
        Clock::setNewYork(QDate(2017, 3, 27), QTime(12, 0));
        QCOMPARE(chart.getPropTime(), QStringLiteral("Fri Mar 24, 2017"));
    }

    // Not hovering, the readout shows the previous-day values of today's data
    // set; its date must name the day they belong to. Today's data turns at
    // the pre-market start and stays on the last session over a closed day.
    void previousDayNamesTheDayBeforeTodaysData_data()
    {
        QTest::addColumn<QDate>("date"); // New York
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QDate>("holiday"); // invalid: none
        QTest::addColumn<QString>("shown");
        const QDate none;
        QTest::newRow("Tuesday, session") << kTuesday << QTime(12, 0) << none << "Mon Mar 20, 2017";
        QTest::newRow("Tuesday, at the pre-market start") << kTuesday << QTime(4, 0) << none << "Mon Mar 20, 2017";
        // Before 4:00 the data of today is still Monday's, so the day before it is Friday. One
        // second later, in the row above, it is Monday.
        QTest::newRow("Tuesday, before the pre-market") << kTuesday << QTime(3, 59, 59) << none << "Fri Mar 17, 2017";
        QTest::newRow("Tuesday, just after midnight") << kTuesday << QTime(0, 0, 1) << none << "Fri Mar 17, 2017";
        QTest::newRow("Monday, session") << QDate(2017, 3, 27) << QTime(12, 0) << none << "Fri Mar 24, 2017";
        QTest::newRow("Monday, before the pre-market") << QDate(2017, 3, 27) << QTime(2, 0) << none << "Thu Mar 23, 2017";
        QTest::newRow("Saturday") << QDate(2017, 3, 25) << QTime(12, 0) << none << "Thu Mar 23, 2017";
        QTest::newRow("Sunday evening") << QDate(2017, 3, 26) << QTime(21, 0) << none << "Thu Mar 23, 2017";
        QTest::newRow("Friday, after hours") << QDate(2017, 3, 24) << QTime(23, 59) << none << "Thu Mar 23, 2017";
        // On the holiday, a Friday, the data stays on Thursday the 13th, and the day before that
        // is Wednesday the 12th.
        QTest::newRow("a holiday") << QDate(2017, 4, 14) << QTime(12, 0) << QDate(2017, 4, 14) << "Wed Apr 12, 2017";
        QTest::newRow("the day after a holiday") << QDate(2017, 4, 17) << QTime(12, 0) << QDate(2017, 4, 14) << "Thu Apr 13, 2017";
        // At 3:00 on Monday the data is still Thursday's, with both the weekend and the holiday
        // skipped, so the shown day is Wednesday.
        QTest::newRow("the night after a holiday") << QDate(2017, 4, 17) << QTime(3, 0) << QDate(2017, 4, 14) << "Wed Apr 12, 2017";
    }

    void previousDayNamesTheDayBeforeTodaysData()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QDate, holiday);
        QFETCH(QString, shown);
        if (holiday.isValid())
            m_dispatcher->holidays.append(holiday);
        ChartWidget &chart = chartWith(minuteBars(kMonday, QTime(9, 30), QTime(10, 0)));
        // Moved after the chart was built at Tuesday noon: the date must follow the clock and not
        // be fixed when the history arrives.
        Clock::setNewYork(date, time);
        chart.updateProps(-1);
        QCOMPARE(chart.getPropTime(), shown);
    }

    void hoverFollowsTheBarUnderTheCursorWhenATradePans_data()
    {
        QTest::addColumn<int>("fromRight"); // bars between the hovered one and the last
        QTest::newRow("a bar in the middle") << 20;
        QTest::newRow("the last bar") << 0;
    }

    void hoverFollowsTheBarUnderTheCursorWhenATradePans()
    {
        QFETCH(int, fromRight);
        ChartWidget &chart = chartWith(minuteBars(kTuesday, QTime(9, 30), QTime(11, 0)));
        QVERIFY(chart.isAutoPanEnabled());
        ChartSpace *pane = chart.getChartSpace(0);
        const TransformInfo *t = pane->getTransformInfo();
        // The middle of the hovered bar in bar units. With 90 bars and 20 to the right of it this
        // is index 69, so 69.5.
        const float hovered = float(chart.timeStream().size() - 1 - size_t(fromRight)) + 0.5f;
        // Rounded to a whole pixel, as a mouse position would be. This can shift the point
        // slightly within the bar, hence the start from its middle.
        const QPointF cursor(std::round(hovered * t->scaleX + t->offsetX), pane->boundingRect().center().y());
        QHoverEvent move(QEvent::HoverMove, cursor, cursor);
        // sendEvent delivers at once, so the legend is filled when the next line reads it.
        QCoreApplication::sendEvent(&chart, &move);
        QVERIFY(chart.getPropTime() != QString());

        // A trade opens a bar; the view follows it and the cursor now stands
        // over another bar. The legend names that bar.
        const qint64 next = chart.timeStream().back() + 60000;
        // One second into the next minute, so the trade opens a bar instead of updating the last
        // one.
        chart.onTradeOccured(ListingId(1), 55.0f, 10, next + 1000);
        // The pane's transform is changed in place, so the pointer taken before the trade now
        // describes the shifted view. The inverse turns the unmoved cursor back into a bar
        // position.
        const float x = t->invOffsetX + t->invScaleX * float(cursor.x());
        QVERIFY(x >= 0 && x < float(chart.timeStream().size()));
        const size_t under = size_t(x);
        // The legend shows seconds inside the bar as well; the first five characters are the hour
        // and minute of its start.
        QCOMPARE(chart.getPropTime().left(5),
                 QDateTime::fromMSecsSinceEpoch(chart.timeStream()[under], newYork()).toString(QStringLiteral("hh:mm")));
        QCOMPARE(chart.getPropClose(), QLocale().toString(double(chart.closeStream()[under]), 'g', 6));
        QCOMPARE(chart.getPropVolume(), Utilities::stringFromNumber(chart.volumeStream()[under]));
    }

    void barForTime()
    {
        ChartWidget &chart = chartWith(minuteBars(kMonday, QTime(9, 30), QTime(10, 0)));
        qint64 barTime = 0;
        // Starts at -1 so that the 0 expected below must have been written by the call.
        float open = -1;
        float close = -1;
        chart.getChartTimeOpenClose(nyMs(kMonday, QTime(9, 35)), barTime, open, close);
        // A time equal to the start of a bar gives the bar before it: 9:35 yields 9:34.
        QCOMPARE(barTime, nyMs(kMonday, QTime(9, 34)));
        chart.getChartTimeOpenClose(nyMs(kMonday, QTime(9, 0)), barTime, open, close);
        // Before the first bar there is nothing to find. The asked time comes back as it is, with
        // an open of 0.
        QCOMPARE(barTime, nyMs(kMonday, QTime(9, 0)));
        QCOMPARE(open, 0.0f);
        chart.getChartTimeOpenClose(nyMs(kMonday, QTime(12, 0)), barTime, open, close);
        // After the last bar the last one is given, however far away the time is.
        QCOMPARE(barTime, nyMs(kMonday, QTime(9, 59)));
    }

    // ---- Drawings

    void drawingsOnOwnerPaneOrEveryPane()
    {
        ChartController controller;
        ChartWidget &chart = chartWith(minuteBars(kMonday, QTime(9, 30), QTime(10, 0)));
        chart.setChartController(&controller);
        ChartSpace *third = chart.createSpace();
        // Builds a store the way a saved drawing has it: a class name for the factory and a pane
        // number, where -1 stands for every pane.
        auto make = [](int pane, const QByteArray &cls = "TestDrawing") {
            ChartExtensionDataPtr data(new ChartExtensionData);
            data->m_class = cls;
            data->setChartSpaceIndex(pane);
            return data;
        };
        // Number 2 is the pane created above, after price (0) and volume (1).
        const ChartExtensionDataPtr owned = make(2);
        const ChartExtensionDataPtr everywhere = make(-1);
        controller.addExtension(QStringLiteral("ABC"), owned);
        controller.addExtension(QStringLiteral("ABC"), everywhere);
        controller.addExtension(QStringLiteral("XYZ"), make(0)); // another symbol
        QVector<ChartExtensionInterface *> extensions;
        chart.getExtensions(extensions);
        QCOMPARE(extensions.size(), 2);

        QImage image(800, 600, QImage::Format_ARGB32);
        QPainter painter(&image);
        // Each pane paints once. The drawing on pane 2 must therefore have one entry, and the one
        // for every pane three.
        for (int i = 0; i < 3; ++i)
            chart.getChartSpace(i)->paint(&painter, chart.getTimeline(), ChartSpace::LayerContent);
        painter.end();
        auto *ownedDrawing = qobject_cast<TestDrawing *>(chart.getExtension(owned));
        auto *everyDrawing = qobject_cast<TestDrawing *>(chart.getExtension(everywhere));
        QVERIFY(ownedDrawing && everyDrawing);
        QCOMPARE(ownedDrawing->owner, third);
        QCOMPARE(ownedDrawing->paintedWith, QList<const TransformInfo *>({third->getTransformInfo()}));
        QCOMPARE(everyDrawing->paintedWith.size(), 3);

        // An unknown class: no drawing, one warning, the store kept. A pane
        // the chart does not have yet: no drawing and no warning; the store
        // waits, as it is, for its pane.
        LogCapture::clear();
        const ChartExtensionDataPtr unknown = make(0, "NoSuchDrawing");
        const ChartExtensionDataPtr noPane = make(5);
        // The revision shows whether anyone wrote to the store. The chart must not move the
        // drawing to another pane or mark it changed while it waits.
        const quint64 revision = noPane->revision();
        controller.addExtension(QStringLiteral("ABC"), unknown);
        controller.addExtension(QStringLiteral("ABC"), noPane);
        chart.getExtensions(extensions);
        QCOMPARE(extensions.size(), 2);
        QCOMPARE(LogCapture::texts(QtWarningMsg).filter(QStringLiteral("NoSuchDrawing")).size(), 1);
        // The total is one, so the missing pane produced no warning of its own.
        QCOMPARE(LogCapture::texts(QtWarningMsg).size(), 1);
        // Two from before plus these two: the controller keeps a store even when the chart cannot
        // show it.
        QCOMPARE(controller.getExtensions(QStringLiteral("ABC")).size(), 4);
        QCOMPARE(noPane->revision(), revision);
        QCOMPARE(noPane->getChartSpaceIndex(), 5);
        ChartSpace *fourth = chart.createSpace();
        ChartSpace *fifth = chart.createSpace();
        // The two new panes are numbers 3 and 4, so number 5 is still missing. The next pane is
        // number 5, and the waiting drawing is created with it.
        QCOMPARE(chart.getExtension(noPane), nullptr);
        ChartSpace *sixth = chart.createSpace();
        auto *waited = qobject_cast<TestDrawing *>(chart.getExtension(noPane));
        QVERIFY(waited);
        QCOMPARE(waited->owner, sixth);
        QCOMPARE(chart.getExtension(unknown), nullptr);

        controller.removeExtension(QStringLiteral("ABC"), owned);
        chart.getExtensions(extensions);
        // The drawing on every pane and the one that had waited remain.
        QCOMPARE(extensions.size(), 2);
        QCOMPARE(chart.getExtension(owned), nullptr);
        // From the last pane to the first, so the numbers of the remaining panes do not shift
        // during the removal.
        for (ChartSpace *pane : {sixth, fifth, fourth, third}) {
            chart.deleteSpace(pane);
            delete pane;
        }
        QCOMPARE(chart.getExtension(noPane), nullptr);
    }

    // The indicator panes after the price and volume panes come and go in
    // any order (a model replaced on a reused chart builds its panes before
    // the one it replaces takes its own away): a drawing stored for pane n
    // is shown on the pane that is number n, or nowhere while there is none.
    void drawingsFollowThePaneNumbers_data()
    {
        QTest::addColumn<QList<int>>("removed");
        QTest::addColumn<QList<int>>("onPane");
        // Four indicator panes A, B, C, D (0 to 3), numbers 2 to 5; drawings
        // on numbers 2 and 3. "removed" lists panes in the order they leave;
        // "onPane" names the pane each drawing ends on, -1 for none.
        QTest::newRow("none leaves") << QList<int>{} << QList<int>{0, 1};
        QTest::newRow("a pane after them") << QList<int>{3} << QList<int>{0, 1};
        // When A leaves, the others move up: B becomes number 2 and C number 3, and the drawings
        // go to them.
        QTest::newRow("the pane before both") << QList<int>{0} << QList<int>{1, 2};
        // Without A and C the panes B and D are numbers 2 and 3. The next row removes the same two
        // the other way round and must end the same.
        QTest::newRow("the replaced model's panes, first to last") << QList<int>{0, 2} << QList<int>{1, 3};
        QTest::newRow("the replaced model's panes, last to first") << QList<int>{2, 0} << QList<int>{1, 3};
        QTest::newRow("two before them") << QList<int>{1, 0} << QList<int>{2, 3};
        // D alone is left as number 2. Number 3 no longer exists, so the second drawing is not
        // shown.
        QTest::newRow("all but one") << QList<int>{0, 1, 2} << QList<int>{3, -1};
    }

    void drawingsFollowThePaneNumbers()
    {
        QFETCH(QList<int>, removed);
        QFETCH(QList<int>, onPane);
        ChartController controller;
        ChartWidget &chart = chartWith(minuteBars(kMonday, QTime(9, 30), QTime(10, 0)));
        chart.setChartController(&controller);
        QList<ChartSpace *> indicatorPanes;
        for (int i = 0; i < 4; ++i)
            indicatorPanes << chart.createSpace();
        QVector<ChartExtensionDataPtr> drawings;
        for (int number : {2, 3}) {
            ChartExtensionDataPtr data(new ChartExtensionData);
            data->m_class = "TestDrawing";
            data->setChartSpaceIndex(number);
            controller.addExtension(QStringLiteral("ABC"), data);
            drawings << data;
        }
        for (int leaving : removed) {
            chart.deleteSpace(indicatorPanes.at(leaving));
            delete indicatorPanes.at(leaving);
            // The slot is emptied and not erased, so the indexes in "removed" and "onPane" keep
            // meaning the original panes A to D.
            indicatorPanes[leaving] = nullptr;
        }
        for (int i = 0; i < drawings.size(); ++i) {
            auto *object = qobject_cast<TestDrawing *>(chart.getExtension(drawings.at(i)));
            if (onPane.at(i) < 0) {
                QCOMPARE(object, nullptr);
                continue;
            }
            QVERIFY2(object, qPrintable(QStringLiteral("drawing %1").arg(i)));
            QCOMPARE(object->owner, indicatorPanes.at(onPane.at(i)));
            // The number in the store and the pane the drawing sits on must still agree after the
            // shifts.
            QCOMPARE(chart.getChartSpace(drawings.at(i)->getChartSpaceIndex()), object->owner);
        }
        QVector<ChartExtensionInterface *> objects;
        chart.getExtensions(objects);
        // Drawings without a pane must not linger in the list, so only the entries of 0 or more
        // count.
        QCOMPARE(objects.size(), int(std::count_if(onPane.begin(), onPane.end(), [](int p) { return p >= 0; })));
        // Each pane paints only its own drawing.
        QImage image(800, 600, QImage::Format_ARGB32);
        QPainter painter(&image);
        // Ends at the null that getChartSpace returns after the last pane, so the loop fits any
        // number of remaining panes.
        for (int i = 0; chart.getChartSpace(i); ++i)
            chart.getChartSpace(i)->paint(&painter, chart.getTimeline(), ChartSpace::LayerContent);
        painter.end();
        for (ChartExtensionInterface *object : qAsConst(objects)) {
            auto *drawing = qobject_cast<TestDrawing *>(object);
            // Exactly one paint, with the transform of its present owner. A drawing left on its
            // former pane, or on two, would fail here.
            QCOMPARE(drawing->paintedWith, QList<const TransformInfo *>({drawing->owner->getTransformInfo()}));
        }
        // Frees the panes that did not leave during the test; the emptied slots are skipped.
        for (ChartSpace *pane : qAsConst(indicatorPanes)) {
            if (pane) {
                chart.deleteSpace(pane);
                delete pane;
            }
        }
    }

    void clearDrawingsUndoAndClearAgain()
    {
        ChartController controller;
        ChartWidget &chart = chartWith(minuteBars(kMonday, QTime(9, 30), QTime(10, 0)));
        chart.clearDrawings(); // no controller yet: nothing
        chart.setChartController(&controller);
        auto add = [&controller] {
            ChartExtensionDataPtr data(new ChartExtensionData);
            data->m_class = "TestDrawing";
            controller.addExtension(QStringLiteral("ABC"), data);
        };
        add();
        add();
        add();
        QVector<ChartExtensionInterface *> extensions;
        chart.clearDrawings();
        chart.getExtensions(extensions);
        QCOMPARE(extensions.size(), 0);
        // Clearing removes the stores from the controller too, not just the objects on the chart.
        QCOMPARE(controller.getExtensions(QStringLiteral("ABC")).size(), 0);
        // One undo brings back all three, so a clear is a single step however many drawings it
        // takes away.
        chart.undo();
        QCOMPARE(controller.getExtensions(QStringLiteral("ABC")).size(), 3);
        add();
        chart.getExtensions(extensions);
        QCOMPARE(extensions.size(), 4);
        // The second clear covers the three restored drawings and the new one, which the chart can
        // only do if undo gave it proper objects again.
        chart.clearDrawings();
        QCOMPARE(controller.getExtensions(QStringLiteral("ABC")).size(), 0);
        chart.getExtensions(extensions);
        QCOMPARE(extensions.size(), 0);
        chart.undo();
        QCOMPARE(controller.getExtensions(QStringLiteral("ABC")).size(), 4);
    }

    // ---- History through the quote proxy

    void historyLoads()
    {
        serveBars(m_server, vendorFor(*m_dispatcher));
        ChartWidget chart;
        chart.setSize(QSizeF(800, 600));
        chart.setMarketDataProvider(m_dispatcher.get());
        chart.setListingId(ListingId(1), true);
        chart.setTimeframeID(5, true);
        chart.setResolutionID(0, true);
        QSignalSpy changed(&chart, &ChartWidget::dataChanged);
        chart.sendHistoricalRequest(false);
        QVERIFY(QTest::qWaitFor([&] { return !chart.isLoading(); }, longWait));
        QCOMPARE(chart.userMessage(), QString());
        // Monday's session and Tuesday's morning at least, with their gaps filled.
        const quint64 bars = ChartWidgetTestAccess::barCount(chart);
        // 390 minutes are a full session from 9:30 to 16:00, and 150 are Tuesday from 9:30 to the
        // pinned noon.
        QVERIFY2(bars >= 390 + 150, qPrintable(QString::number(bars)));
        // At 12:00 sharp the last full minute is 11:59.
        QCOMPARE(chart.timeStream().back(), nyMs(kTuesday, QTime(11, 59)));
        QVERIFY(changed.count() >= 1);
        QCOMPARE(chart.getSymbolName(), QStringLiteral("ABC"));
    }

    void historyResendsOnce_data()
    {
        QTest::addColumn<int>("failures");
        QTest::newRow("one failure") << 1;
        QTest::newRow("two failures") << 2;
    }

    void historyResendsOnce()
    {
        QFETCH(int, failures);
        serveBars(m_server, vendorFor(*m_dispatcher));
        // The server fails this many requests and then answers normally, so one failure lets the
        // resend succeed and two use it up.
        m_server.setFault(QuoteProxyServer::Fault::HttpError, failures);
        // The log keeps growing over the tests; remembering its length leaves only the lines this
        // load writes.
        const int logStart = QuoteProxySetup::chartLogLines().size();
        ChartWidget chart;
        chart.setSize(QSizeF(800, 600));
        chart.setMarketDataProvider(m_dispatcher.get());
        chart.setListingId(ListingId(1), true);
        chart.setTimeframeID(0, true);
        chart.sendHistoricalRequest(false);
        QVERIFY(QTest::qWaitFor([&] { return !chart.isLoading(); }, longWait));
        const QStringList log = QuoteProxySetup::chartLogLines().mid(logStart);
        if (failures == 1) {
            QCOMPARE(chart.userMessage(), QString());
            QVERIFY(ChartWidgetTestAccess::barCount(chart) > 0);
            // These searches depend on the exact wording of the chart's log lines; changing the
            // wording there means changing it here.
            QCOMPARE(log.filter(QStringLiteral("Automatically resending request...")).size(), 1);
        } else {
            QCOMPARE(chart.userMessage(), MSG_ERROR);
            QVERIFY(chart.messageVisible());
            QCOMPARE(ChartWidgetTestAccess::barCount(chart), quint64(0));
            // Still one resend after two failures. The chart gives up then instead of asking for
            // ever.
            QCOMPARE(log.filter(QStringLiteral("Automatically resending request...")).size(), 1);
            QCOMPARE(log.filter(QStringLiteral("Already sent request twice. Aborting automatic resending...")).size(),
                     1);
        }
    }

    void historyWithoutBarsSaysNoData()
    {
        ScriptedVendor vendor = vendorFor(*m_dispatcher);
        serveBars(m_server, vendor);
        ChartWidget chart;
        chart.setSize(QSizeF(800, 600));
        chart.setMarketDataProvider(m_dispatcher.get());
        // false starts the request right here, with the timeframe and resolution a new chart has.
        chart.setListingId(ListingId(1), false);
        QVERIFY(QTest::qWaitFor([&] { return !chart.isLoading(); }, longWait));
        QVERIFY(ChartWidgetTestAccess::barCount(chart) > 0);

        vendor.until = 0; // the vendor has nothing
        serveBars(m_server, vendor);
        chart.setListingId(ListingId(2), false);
        QVERIFY(QTest::qWaitFor([&] { return !chart.isLoading(); }, longWait));
        // An answer without bars is not a failed request: it has its own message, and the bars of
        // the previous listing must be gone.
        QCOMPARE(chart.userMessage(), MSG_NODATA);
        QVERIFY(chart.messageVisible());
        QCOMPARE(ChartWidgetTestAccess::barCount(chart), quint64(0));
        QCOMPARE(chart.closeStream().size(), size_t(0));

        // The first trade clears the message and opens a bar.
        chart.onTradeOccured(ListingId(2), 3.0f, 5, Clock::instant.toMSecsSinceEpoch());
        QCOMPARE(chart.userMessage(), QString());
        // One bar, from the trade alone.
        QCOMPARE(ChartWidgetTestAccess::barCount(chart), quint64(1));
    }

    void requestReplacedInFlight()
    {
        serveBars(m_server, vendorFor(*m_dispatcher));
        // The count of 1 stalls only the first request, so the one that replaces it is answered.
        m_server.setFault(QuoteProxyServer::Fault::Stall, 1);
        ChartWidget chart;
        chart.setSize(QSizeF(800, 600));
        chart.setMarketDataProvider(m_dispatcher.get());
        chart.setListingId(ListingId(1), true);
        chart.setTimeframeID(0, true);
        chart.setResolutionID(0, true);
        chart.sendHistoricalRequest(false); // stalls
        // Gives the first request time to reach the server and be held there; otherwise nothing
        // would be in flight to replace.
        QTest::qWait(100);
        chart.setResolutionID(2, false); // replaces it
        QVERIFY(QTest::qWaitFor([&] { return !chart.isLoading(); }, longWait));
        const size_t fiveMinuteBars = chart.timeStream().size();
        QVERIFY(fiveMinuteBars > 0);
        // Five minutes in milliseconds: the chart took the answer of the second request.
        QCOMPARE(chart.getTimeline()->getInterval(), qint64(300000));
        // The stalled first request answers now and reaches the chart no more.
        m_server.releaseStalled();
        // Leaves the late answer time to arrive. Checking at once would pass even if the chart
        // still accepted it.
        QTest::qWait(500);
        QCOMPARE(chart.timeStream().size(), fiveMinuteBars);
        QCOMPARE(chart.userMessage(), QString());
    }

    void zoomKeptOnListingChangeResetOnResolutionChange()
    {
        serveBars(m_server, vendorFor(*m_dispatcher));
        ChartWidget chart;
        chart.setSize(QSizeF(800, 600));
        chart.setMarketDataProvider(m_dispatcher.get());
        chart.setListingId(ListingId(1), true);
        chart.setTimeframeID(5, true);
        chart.setResolutionID(0, true);
        chart.sendHistoricalRequest(false);
        QVERIFY(QTest::qWaitFor([&] { return !chart.isLoading(); }, longWait));
        const int n = int(ChartWidgetTestAccess::barCount(chart));
        // 50 bars wide and ending 50 bars before the newest, so the chart stops following new bars
        // and there is a position worth keeping.
        chart.setBounds(float(n - 100), float(n - 50), false);
        float a = 0;
        float b = 0;
        ChartWidgetTestAccess::visibleRange(chart, a, b);
        // Remembered as times and not as indexes, since another listing can have a different
        // number of bars before them.
        const qint64 t0 = chart.getTimeline()->modelToTime(a);
        const qint64 t1 = chart.getTimeline()->modelToTime(b);

        chart.setListingId(ListingId(2), false);
        QVERIFY(QTest::qWaitFor([&] { return !chart.isLoading(); }, longWait));
        ChartWidgetTestAccess::visibleRange(chart, a, b);
        QCOMPARE(chart.getTimeline()->modelToTime(a), t0);
        QCOMPARE(chart.getTimeline()->modelToTime(b), t1);
        QVERIFY(!chart.isAutoPanEnabled());

        // Other bar lengths make the old range meaningless, so the view goes back to the newest
        // bars.
        chart.setResolutionID(1, false);
        QVERIFY(QTest::qWaitFor([&] { return !chart.isLoading(); }, longWait));
        ChartWidgetTestAccess::visibleRange(chart, a, b);
        QVERIFY(chart.isAutoPanEnabled());
        // The range ends past the last bar, in the gap kept free after it.
        QVERIFY(b > float(ChartWidgetTestAccess::barCount(chart)));
    }
};

// Supplies main() with the application object the chart item needs. The moc file is included below
// because both Q_OBJECT classes are declared in a source file, where their meta-object code must
// be compiled along with them.
QTEST_MAIN(TestChartWidget)
#include "tst_chartwidget.moc"
