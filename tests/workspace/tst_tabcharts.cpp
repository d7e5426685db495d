// A tab's chart with indicator panes and drawings on them, through the tab's
// own order of calls: a drawing on an indicator pane is shown and editable
// after a restart and after a listing switch away and back; it goes with its
// pane when the indicator is removed, and comes back on the rebuilt pane when
// a second tab of the symbol opens or the indicators are saved as default;
// lines on two indicator panes stay each on its own pane when the chart
// sub-window is closed and opened again; opening a chart or switching its
// listing leaves no undo step behind. Lines stay with their indicators
// through undone and redone indicator steps, a reopened chart, a closed tab
// and a new default set, also for a listing on no chart.

#include <addextensioncommand.h>
#include <applicationwindow.h>
#include <centralwidget.h>
#include <chartcontroller.h>
#include <chartextension.h>
#include <chartextensiondata.h>
#include <chartextensioninterface.h>
#include <chartlineextension.h>
#include <chartspace.h>
#include <chartwidget.h>
#include <listingdatastore.h>
#include <marketdata.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <objectfactory.h>
#include <profile.h>
#include <settings.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <tidatamodel.h>
#include <timeline.h>
#include <transforminfo.h>
#include <utilities.h>

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QQmlEngine>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <memory>

#include "../charts/chartwidgettestaccess.h"
#include "../common/marketstore.h"
#include "../common/quietpresenter.h"
#include "../common/qmlwarningcheck.h"
#include "workspacewindow.h"
#include "centralwidgettestaccess.h"
#include "../mainwindow/windowtestaccess.h"

namespace {

using Point = ChartExtension::Point;

// One regular session of one-minute bars.
HistoricalPriceData sessionBars()
{
    HistoricalPriceData data;
    const qint64 open = MarketData::marketTimeToMSecs(QDate(2017, 3, 20), QTime(9, 30));
    for (int i = 0; i < 390; ++i) {
        const float base = 50 + float(i % 23) * 0.25f;
        data.time.append(open + qint64(i) * 60000);
        data.open.append(base);
        data.close.append(base + ((i % 2) ? 0.5f : -0.5f));
        data.high.append(base + 1);
        data.low.append(base - 1);
        data.volume.append(1000 + i);
    }
    return data;
}

// What the controller writes now.
QByteArray chartsFile(ChartController *controller)
{
    controller->saveAll(false);
    QFile file(Utilities::getSaveLocation() + QLatin1Char('/') + Profile::instance()->getProfileUsername()
               + QStringLiteral("_charts.xml"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void send(ChartWidget *chart, QEvent::Type type, const QPointF &pos)
{
    QMouseEvent event(type, pos, pos, pos, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chart, &event);
}

void click(ChartWidget *chart, const QPointF &at)
{
    send(chart, QEvent::MouseButtonPress, at);
    send(chart, QEvent::MouseButtonRelease, at);
}

void drag(ChartWidget *chart, const QPointF &from, const QPointF &to)
{
    send(chart, QEvent::MouseButtonPress, from);
    send(chart, QEvent::MouseMove, (from + to) / 2);
    send(chart, QEvent::MouseMove, to);
    send(chart, QEvent::MouseButtonRelease, to);
}

QStringList namesOf(TIDataModel *model)
{
    QStringList out;
    for (const TIDataStoragePtr &s : model->getAllIndicators())
        out << s->getName();
    return out;
}

} // namespace

class TestTabCharts : public QObject
{
    Q_OBJECT

    std::unique_ptr<SyntheticMarket> m_market;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<MarketDataProvider> m_provider;
    std::unique_ptr<ApplicationWindow> m_window;

    // A run of the program over the save folder as the last run left it.
    void build()
    {
        StyleManager::setFontFactor(1.0f);
        m_engine = std::make_unique<QQmlEngine>();
        m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
        MarketStore::storeMarket(*m_provider->listingDatastore(), *m_market);
        m_window = std::make_unique<ApplicationWindow>(m_provider.get(), m_engine.get());
        m_window->loadApp();
        m_window->resize(1400, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void destroy()
    {
        m_window.reset();
        m_provider.reset();
        m_engine.reset();
        qApp->setStyleSheet(QString());
    }

    CentralWidget *currentTab() const
    {
        return qobject_cast<CentralWidget *>(ApplicationWindowTestAccess::tabWidget(*m_window)->currentWidget());
    }
    CentralWidget *tabOf(const ListingId &id) const
    {
        for (CentralWidget *tab : ApplicationWindowTestAccess::centralWidgets(*m_window)) {
            if (tab->getListingId() == id)
                return tab;
        }
        return nullptr;
    }
    ListingId listing(int index) const
    {
        return m_provider->listingDatastore()->getListingId(m_market->listing(index).symbol, false);
    }
    QString symbol(int index) const { return m_market->listing(index).symbol; }
    ChartController *charts() const { return m_window->getChartController(); }

    // The chart's own request has nowhere to go: once it has given up, the
    // chart gets one session of bars as a request would deliver them.
    static bool settle(ChartWidget *chart)
    {
        if (!QTest::qWaitFor([chart] { return !chart->isLoading(); }, 20000))
            return false;
        ChartWidgetTestAccess::deliver(*chart, sessionBars(), 0, MarketDataRequest::NoError);
        return chart->timeStream().size() == 390;
    }

    // The tab's chart, opened as the add menu opens it.
    static ChartWidget *openChart(CentralWidget *tab)
    {
        tab->addCharts(false, 0, 0, 900, 700, 0, 5, 1);
        ChartWidget *chart = CentralWidgetTestAccess::chart(*tab);
        return chart && settle(chart) ? chart : nullptr;
    }

    // The tab's chart closed and opened again from the add menu: the same
    // chart widget comes back, and the companions the set-up replaced go at
    // once (they would on the next turn).
    static ChartWidget *reopenChart(CentralWidget *tab)
    {
        CentralWidgetTestAccess::widgetData(*tab)->closeWidget(QStringLiteral("chart"));
        tab->addCharts(false, 0, 0, 900, 700, 0, 5, 1);
        ChartWidget *chart = CentralWidgetTestAccess::chart(*tab);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return chart;
    }

    // A trend line on the indicator pane, from `from` to `to` over forty bars.
    static ChartExtensionDataPtr trendLine(ChartWidget *chart, int pane, float from = 30, float to = 70)
    {
        const std::vector<qint64> &times = chart->timeStream();
        ChartExtensionDataPtr data(new ChartExtensionData);
        data->m_class = "ChartLineExtension";
        data->setChartSpaceIndex(pane);
        data->set(ChartExtension::M_COLOR, QColor(Qt::blue));
        data->set(ChartExtension::M_SELECTION_STATE, QVariant::fromValue(ChartExtension::NotSelected));
        data->set(ChartExtension::M_LAYER, QVariant::fromValue(FrontLayer));
        data->set(ChartLineExtension::M_START_POINT, QVariant::fromValue(Point(times[times.size() - 60], from)));
        data->set(ChartLineExtension::M_END_POINT, QVariant::fromValue(Point(times[times.size() - 20], to)));
        return data;
    }

    // The pixel in the middle of a line, on the pane it is shown on.
    static QPointF middleOf(ChartWidget *chart, ChartExtension *line)
    {
        const ChartExtensionDataPtr data = line->getDataStorage();
        const TransformInfo *t = line->getOwner()->getTransformInfo();
        const auto pixel = [&](const Point &p) {
            return QPointF(t->offsetX + t->scaleX * chart->getTimeline()->timeToModel(p.first),
                           t->offsetY + t->scaleY * p.second);
        };
        return (pixel(data->get(ChartLineExtension::M_START_POINT).value<Point>())
                + pixel(data->get(ChartLineExtension::M_END_POINT).value<Point>()))
               / 2;
    }

    // The line the chart shows for the store is on its indicator pane, and a
    // click and a drag on it move it.
    static bool shownAndEditable(ChartWidget *chart, const ChartExtensionDataPtr &data, int pane)
    {
        auto *line = qobject_cast<ChartExtension *>(chart->getExtension(data));
        if (!line || line->getOwner() != chart->getChartSpace(pane) || !line->isVisible())
            return false;
        const QPointF middle = middleOf(chart, line);
        click(chart, middle);
        if (line->selectionState() != ChartExtension::Selected)
            return false;
        const Point before = data->get(ChartLineExtension::M_START_POINT).value<Point>();
        drag(chart, middle, middle + QPointF(25, 12));
        return data->get(ChartLineExtension::M_START_POINT).value<Point>() != before;
    }

    // The chart's indicator panes are RSI's and MACD's, once each, and each
    // line is shown on its own pane and moves there. A drag of the MACD line
    // writes values of MACD's scale: its start moves by the pixels dragged at
    // the MACD pane's values per pixel, and stays within that pane's range.
    static bool eachLineOnItsPane(ChartWidget *chart, const ChartExtensionDataPtr &rsiLine,
                                  const ChartExtensionDataPtr &macdLine)
    {
        ChartSpace *rsi = chart->getChartSpace(2);
        ChartSpace *macd = chart->getChartSpace(3);
        if (!rsi || !macd || chart->getChartSpace(4) || rsi->name() != QLatin1String("RSI(14)")
            || macd->name() != QLatin1String("MACD(12,26,9)")) {
            qWarning() << "indicator panes:" << paneNames(chart);
            return false;
        }
        if (!shownAndEditable(chart, rsiLine, 2) || !shownAndEditable(chart, macdLine, 3)) {
            qWarning() << "a line is not on its pane";
            return false;
        }
        auto *line = qobject_cast<ChartExtension *>(chart->getExtension(macdLine));
        const TransformInfo *t = macd->getTransformInfo();
        const float before = macdLine->get(ChartLineExtension::M_START_POINT).value<Point>().second;
        const QPointF middle = middleOf(chart, line);
        // Back up by what shownAndEditable moved it down.
        const int down = -12;
        drag(chart, middle, middle + QPointF(0, down));
        const float after = macdLine->get(ChartLineExtension::M_START_POINT).value<Point>().second;
        float bottom = 0;
        float top = 0;
        t->getModelYBounds(bottom, top);
        const float expected = before + float(down) * t->invScaleY;
        if (std::abs(after - expected) > 1.5f * std::abs(t->invScaleY) || after < bottom || after > top) {
            qWarning() << "MACD line start moved from" << before << "to" << after << "; expected" << expected
                       << "within" << bottom << top;
            return false;
        }
        return true;
    }

    static QStringList paneNames(ChartWidget *chart)
    {
        QStringList names;
        for (int i = 0; chart->getChartSpace(i); ++i)
            names << chart->getChartSpace(i)->name();
        return names;
    }

    // A trend line in the middle of the value range of the chart's pane,
    // added as the user's step.
    static ChartExtensionDataPtr lineOn(ChartWidget *chart, int pane)
    {
        float bottom = 0;
        float top = 0;
        chart->getChartSpace(pane)->getTransformInfo()->getModelYBounds(bottom, top);
        const ChartExtensionDataPtr line =
            trendLine(chart, pane, bottom + 0.3f * (top - bottom), bottom + 0.6f * (top - bottom));
        chart->executeCommand(new AddExtensionCommand(chart, line));
        return line;
    }

    // The chart's indicator panes are these, once each, and the line is shown
    // on the one named, its store numbering that pane. With `drag`, a drag
    // of its middle by 12 pixels moves its start by 12 pixels at that pane's
    // values per pixel, within the pane's range (one more undo step).
    static bool onPaneNamed(ChartWidget *chart, const ChartExtensionDataPtr &line, const QString &name,
                            const QStringList &panes, bool dragIt = false)
    {
        if (paneNames(chart).mid(2) != panes) {
            qWarning() << "indicator panes:" << paneNames(chart).mid(2) << "expected" << panes;
            return false;
        }
        const int index = 2 + int(panes.indexOf(name));
        auto *object = qobject_cast<ChartExtension *>(chart->getExtension(line));
        if (line->getChartSpaceIndex() != index || !object || object->getOwner() != chart->getChartSpace(index)) {
            qWarning() << "the line of" << name << "is stored for pane" << line->getChartSpaceIndex()
                       << "and shown" << (object ? "on another pane" : "nowhere");
            return false;
        }
        if (!dragIt)
            return true;
        ChartSpace *pane = chart->getChartSpace(index);
        const TransformInfo *t = pane->getTransformInfo();
        const float before = line->get(ChartLineExtension::M_START_POINT).value<Point>().second;
        const QPointF middle = middleOf(chart, object);
        const int dy = middle.y() < pane->boundingRect().center().y() ? 12 : -12;
        drag(chart, middle, middle + QPointF(0, dy));
        const float after = line->get(ChartLineExtension::M_START_POINT).value<Point>().second;
        float bottom = 0;
        float top = 0;
        t->getModelYBounds(bottom, top);
        const float expected = before + float(dy) * t->invScaleY;
        if (std::abs(after - expected) > 1.5f * std::abs(t->invScaleY) || after < bottom || after > top) {
            qWarning() << "the line of" << name << "moved from" << before << "to" << after << "; expected" << expected
                       << "within" << bottom << top;
            return false;
        }
        return true;
    }

    // The stored line of the listing on this pane number, after a restart.
    ChartExtensionDataPtr storedOn(int pane) const
    {
        for (const ChartExtensionDataPtr &stored : charts()->getExtensions(symbol(1))) {
            if (stored->getChartSpaceIndex() == pane)
                return stored;
        }
        return ChartExtensionDataPtr();
    }

    // A tab on listing 1 with a chart, an RSI pane and a trend line on it.
    bool chartWithLineOnRsi(CentralWidget *&tab, ChartWidget *&chart, ChartExtensionDataPtr &line)
    {
        tab = currentTab();
        tab->setListingId(listing(1));
        chart = openChart(tab);
        if (!chart)
            return false;
        CentralWidgetTestAccess::chartIndicatorModel(*tab)->addIndicator(TI::RSI, 1, 14, 0, 0);
        if (!chart->getChartSpace(2))
            return false;
        line = trendLine(chart, 2);
        chart->executeCommand(new AddExtensionCommand(chart, line));
        return chart->getExtension(line) != nullptr;
    }

    // The charts saved, the window closed and the program run again: listing
    // 1's tab and its chart as the new run restored them.
    bool restartOnTheChart(CentralWidget *&tab, ChartWidget *&chart)
    {
        charts()->saveAll(false);
        if (!m_window->close())
            return false;
        destroy();
        build();
        if (QTest::currentTestFailed())
            return false;
        tab = tabOf(listing(1));
        chart = tab ? CentralWidgetTestAccess::chart(*tab) : nullptr;
        return chart != nullptr;
    }

private slots:
    void initTestCase()
    {
        QmlWarningCheck::install();
        QVERIFY(WorkspaceWindow::enterBundle());
        Profile::instance()->setEmail(QStringLiteral("tab.charts@example.com"));
        MessagePresenter::install(std::make_unique<QuietPresenter>());
        // Start-up's part: the drawing classes by name.
        ObjectFactory::registerAllClasses();
        m_market = std::make_unique<SyntheticMarket>(SyntheticMarket::smallUniverse(12));
    }

    void init()
    {
        QDir(Utilities::getSaveLocation()).removeRecursively();
        // The bars as delivered, without empty candles after them.
        Settings(Utilities::getMainSettingsFilePath()).setValue(chartShowEmptyCandles, false);
        build();
    }

    void cleanup() { destroy(); }

    void drawingOnAnIndicatorPaneAfterARestart()
    {
        CentralWidget *tab = nullptr;
        ChartWidget *chart = nullptr;
        ChartExtensionDataPtr line;
        QVERIFY(chartWithLineOnRsi(tab, chart, line));
        QVERIFY(restartOnTheChart(tab, chart));
        QCOMPARE(namesOf(CentralWidgetTestAccess::chartIndicatorModel(*tab)), QStringList({ "RSI(14)" }));
        const QVector<ChartExtensionDataPtr> stored = charts()->getExtensions(symbol(1));
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first()->getChartSpaceIndex(), 2);
        QVERIFY(settle(chart));
        QVERIFY(shownAndEditable(chart, stored.first(), 2));
    }

    void drawingOnAnIndicatorPaneAfterSwitchingAwayAndBack()
    {
        CentralWidget *tab = nullptr;
        ChartWidget *chart = nullptr;
        ChartExtensionDataPtr line;
        QVERIFY(chartWithLineOnRsi(tab, chart, line));
        tab->setListingId(listing(2));
        QCOMPARE(chart->getExtension(line), nullptr);
        QCOMPARE(chart->getChartSpace(2), nullptr);
        tab->setListingId(listing(1));
        QVERIFY(settle(chart));
        QVERIFY(shownAndEditable(chart, line, 2));
    }

    void removingTheIndicatorTakesItsDrawingsAlong()
    {
        CentralWidget *tab = nullptr;
        ChartWidget *chart = nullptr;
        ChartExtensionDataPtr line;
        QVERIFY(chartWithLineOnRsi(tab, chart, line));
        QPointer<ChartSpace> pane = chart->getChartSpace(2);
        const QPointF where = middleOf(chart, qobject_cast<ChartExtension *>(chart->getExtension(line)));
        click(chart, where); // selected: a filter of the chart
        CentralWidgetTestAccess::chartIndicatorModel(*tab)->removeIndicator(0);
        QVERIFY(!pane);
        QCOMPARE(chart->getExtension(line), nullptr);
        // Its store leaves the symbol with the pane, kept by the undo step:
        // left behind, it would come up on whichever pane next took the number.
        QCOMPARE(charts()->getExtensions(symbol(1)).size(), 0);
        // Clicks and drags where the pane was and on the price pane.
        click(chart, where);
        drag(chart, where, where + QPointF(30, -20));
        const QPointF price = chart->getChartSpace(0)->boundingRect().center();
        click(chart, price);
        drag(chart, price, price + QPointF(-40, 10));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Undoing the removal brings the pane and the drawing back.
        chart->undo();
        QVERIFY(shownAndEditable(chart, line, 2));
    }

    // RSI and MACD with a line each: closing the chart sub-window and opening
    // it again, twice, and a restart leave each line on its own pane, with no
    // pane twice, and a drag of the MACD line writes MACD's values.
    void reopenedChartKeepsEachLineOnItsIndicatorPane()
    {
        CentralWidget *tab = nullptr;
        ChartWidget *chart = nullptr;
        ChartExtensionDataPtr rsiLine;
        QVERIFY(chartWithLineOnRsi(tab, chart, rsiLine));
        CentralWidgetTestAccess::chartIndicatorModel(*tab)->addIndicator(TI::MACD, 3, 12, 26, 9);
        ChartSpace *macd = chart->getChartSpace(3);
        QVERIFY(macd);
        float bottom = 0;
        float top = 0;
        macd->getTransformInfo()->getModelYBounds(bottom, top);
        QVERIFY(top > bottom);
        const ChartExtensionDataPtr macdLine =
            trendLine(chart, 3, bottom + 0.3f * (top - bottom), bottom + 0.6f * (top - bottom));
        chart->executeCommand(new AddExtensionCommand(chart, macdLine));
        QVERIFY(eachLineOnItsPane(chart, rsiLine, macdLine));

        for (int reopen = 1; reopen <= 2; ++reopen) {
            QCOMPARE(reopenChart(tab), chart);
            QVERIFY(settle(chart));
            QVERIFY2(eachLineOnItsPane(chart, rsiLine, macdLine), qPrintable(QStringLiteral("reopen %1").arg(reopen)));
        }

        QVERIFY(restartOnTheChart(tab, chart));
        ChartExtensionDataPtr storedRsi;
        ChartExtensionDataPtr storedMacd;
        for (const ChartExtensionDataPtr &stored : charts()->getExtensions(symbol(1)))
            (stored->getChartSpaceIndex() == 2 ? storedRsi : storedMacd) = stored;
        QVERIFY(storedRsi && storedMacd);
        QCOMPARE(storedMacd->getChartSpaceIndex(), 3);
        QVERIFY(settle(chart));
        QVERIFY(eachLineOnItsPane(chart, storedRsi, storedMacd));
    }

    void secondTabOfTheSymbolRebuildsThePanes()
    {
        CentralWidget *first = nullptr;
        ChartWidget *chart = nullptr;
        ChartExtensionDataPtr line;
        QVERIFY(chartWithLineOnRsi(first, chart, line));
        QPointer<ChartSpace> pane = chart->getChartSpace(2);
        ChartExtensionInterface *before = chart->getExtension(line);
        m_window->addNewTab();
        CentralWidget *second = currentTab();
        QVERIFY(second != first);
        second->setListingId(listing(1));
        ChartWidget *other = openChart(second);
        QVERIFY(other);
        // The first tab's pane was rebuilt with its indicator: the drawing is on the new one.
        QVERIFY(!pane);
        QVERIFY(chart->getExtension(line) != before);
        QVERIFY(shownAndEditable(chart, line, 2));
        QVERIFY(other->getExtension(line));
        QCOMPARE(qobject_cast<ChartExtension *>(other->getExtension(line))->getOwner(), other->getChartSpace(2));
    }

    void savingAsDefaultRebuildsThePanes()
    {
        CentralWidget *tab = nullptr;
        ChartWidget *chart = nullptr;
        ChartExtensionDataPtr line;
        QVERIFY(chartWithLineOnRsi(tab, chart, line));
        QPointer<ChartSpace> pane = chart->getChartSpace(2);
        ChartExtensionInterface *before = chart->getExtension(line);
        TIDataModel *model = CentralWidgetTestAccess::chartIndicatorModel(*tab);
        const TIDataStoragePtr own = model->getAllIndicators().value(0);
        chart->saveDefaultTimeframeAndResolution();
        QVERIFY(!pane);
        // Made again for the new pane; the old one went with its pane.
        QVERIFY(chart->getExtension(line) != before);
        QCOMPARE(namesOf(model), QStringList({"RSI(14)"}));
        QVERIFY(model->getAllIndicators().value(0) != own); // a copy of the new default
        QVERIFY(shownAndEditable(chart, line, 2));
        // The reload stays one undoable step.
        chart->undo(); // the drag
        chart->undo(); // the click that selected it, an edit without change
        chart->undo(); // the reload
        QCOMPARE(model->getAllIndicators(), QVector<TIDataStoragePtr>({own}));
        QVERIFY(chart->getExtension(line));
    }

    // A symbol that follows the default set gets the new set when another
    // symbol's set is saved as the default; a drawing on an indicator the
    // new set keeps moves to the pane that indicator gets there.
    void savingAsDefaultMovesTheDrawingsOfAFollowingSymbol()
    {
        CentralWidget *first = currentTab();
        first->setListingId(listing(1));
        ChartWidget *chart = openChart(first);
        QVERIFY(chart);
        TIDataModel *model = CentralWidgetTestAccess::chartIndicatorModel(*first);
        model->addIndicator(TI::MACD, 3, 12, 26, 9);
        model->addIndicator(TI::RSI, 1, 14, 0, 0);
        chart->saveDefaultTimeframeAndResolution();

        m_window->addNewTab();
        CentralWidget *second = currentTab();
        QVERIFY(second != first);
        second->setListingId(listing(2));
        ChartWidget *other = openChart(second);
        QVERIFY(other);
        TIDataModel *otherModel = CentralWidgetTestAccess::chartIndicatorModel(*second);
        QCOMPARE(namesOf(otherModel), QStringList({"MACD(12,26,9)", "RSI(14)"}));
        const ChartExtensionDataPtr line = trendLine(other, 3); // on RSI
        other->executeCommand(new AddExtensionCommand(other, line));
        const auto onPane = [&](int pane) {
            auto *object = qobject_cast<ChartExtension *>(other->getExtension(line));
            return line->getChartSpaceIndex() == pane && object && other->getChartSpace(pane)
                && object->getOwner() == other->getChartSpace(pane)
                && other->getChartSpace(pane)->name() == QLatin1String("RSI(14)");
        };
        QVERIFY(onPane(3));

        // The first symbol drops MACD and its set becomes the default.
        model->removeIndicator(0);
        chart->saveDefaultTimeframeAndResolution();
        QCOMPARE(namesOf(otherModel), QStringList({"RSI(14)"}));
        QVERIFY(onPane(2));
        other->undo();
        QCOMPARE(namesOf(otherModel), QStringList({"MACD(12,26,9)", "RSI(14)"}));
        QVERIFY(onPane(3));
        other->redo();
        QVERIFY(onPane(2));
        QVERIFY(shownAndEditable(other, line, 2));
    }

    void openingAndSwitchingLeaveNoUndoStep()
    {
        TIDataStoragePtr rsi(new TIDataStorage);
        rsi->setType(TI::RSI);
        rsi->setName(QStringLiteral("RSI(14)"));
        rsi->setParam0(14);
        rsi->setActive(true);
        charts()->addIndicator(symbol(1), rsi);
        CentralWidget *tab = currentTab();
        tab->setListingId(listing(1));
        ChartWidget *chart = openChart(tab);
        QVERIFY(chart);
        TIDataModel *model = CentralWidgetTestAccess::chartIndicatorModel(*tab);
        QCOMPARE(namesOf(model), QStringList({"RSI(14)"}));
        QByteArray file = chartsFile(charts());
        QVERIFY(file.contains("RSI(14)"));

        chart->undo();
        QCOMPARE(namesOf(model), QStringList({"RSI(14)"}));
        QCOMPARE(chartsFile(charts()), file);

        tab->setListingId(listing(2));
        tab->setListingId(listing(1));
        QCOMPARE(namesOf(model), QStringList({"RSI(14)"}));
        file = chartsFile(charts());
        chart->undo();
        QCOMPARE(namesOf(model), QStringList({"RSI(14)"}));
        QCOMPARE(charts()->getIndicators(symbol(1), false).size(), 1);
        QCOMPARE(chartsFile(charts()), file);
    }
    // RSI, then MACD with a line; MM added, MACD removed, both undone, the
    // MM redone: the line stays on MACD's pane throughout, and a drag of it
    // writes MACD's values, also after a restart.
    void undoneAndRedoneIndicatorKeepsTheLinesOnTheirPanes()
    {
        const QString rsi = QStringLiteral("RSI(14)");
        const QString macd = QStringLiteral("MACD(12,26,9)");
        const QString mm = QStringLiteral("MM(10)");
        CentralWidget *tab = currentTab();
        tab->setListingId(listing(1));
        ChartWidget *chart = openChart(tab);
        QVERIFY(chart);
        TIDataModel *model = CentralWidgetTestAccess::chartIndicatorModel(*tab);
        model->addIndicator(TI::RSI, 1, 14, 0, 0);
        model->addIndicator(TI::MACD, 3, 12, 26, 9);
        const ChartExtensionDataPtr line = lineOn(chart, 3);
        model->addIndicator(TI::MM, 1, 10, 0, 0);
        model->removeIndicator(1);
        QCOMPARE(chart->getExtension(line), nullptr);
        chart->undo(); // MACD back, last
        QVERIFY(onPaneNamed(chart, line, macd, {rsi, mm, macd}));
        chart->undo(); // MM leaves
        QVERIFY(onPaneNamed(chart, line, macd, {rsi, macd}));
        chart->redo(); // MM back, after MACD
        QVERIFY(onPaneNamed(chart, line, macd, {rsi, macd, mm}, true));
        QVERIFY(restartOnTheChart(tab, chart));
        QVERIFY(settle(chart));
        const ChartExtensionDataPtr stored = storedOn(3);
        QVERIFY(stored);
        QVERIFY(onPaneNamed(chart, stored, macd, {rsi, macd, mm}, true));
    }

    // RSI and MACD with a line each; the indicators cleared, the chart closed
    // and opened again: the undo brings both back with their lines, in
    // memory and in the file.
    void clearedIndicatorsComeBackAfterTheChartReopened()
    {
        const QString rsi = QStringLiteral("RSI(14)");
        const QString macd = QStringLiteral("MACD(12,26,9)");
        CentralWidget *tab = nullptr;
        ChartWidget *chart = nullptr;
        ChartExtensionDataPtr rsiLine;
        QVERIFY(chartWithLineOnRsi(tab, chart, rsiLine));
        TIDataModel *model = CentralWidgetTestAccess::chartIndicatorModel(*tab);
        model->addIndicator(TI::MACD, 3, 12, 26, 9);
        const ChartExtensionDataPtr macdLine = lineOn(chart, 3);
        model->clear();
        QVERIFY(charts()->getExtensions(symbol(1)).isEmpty());
        QCOMPARE(reopenChart(tab), chart);
        QVERIFY(settle(chart));
        chart->undo();
        QCOMPARE(namesOf(CentralWidgetTestAccess::chartIndicatorModel(*tab)), QStringList({rsi, macd}));
        QVERIFY(onPaneNamed(chart, rsiLine, rsi, {rsi, macd}));
        QVERIFY(onPaneNamed(chart, macdLine, macd, {rsi, macd}, true));
        QVERIFY(restartOnTheChart(tab, chart));
        QVERIFY(settle(chart));
        QCOMPARE(charts()->getExtensions(symbol(1)).size(), 2);
        QVERIFY(onPaneNamed(chart, storedOn(2), rsi, {rsi, macd}));
        QVERIFY(onPaneNamed(chart, storedOn(3), macd, {rsi, macd}, true));
    }

    // Two tabs on one listing; RSI with a line removed in the first, which is
    // then closed: the undo in the second brings both back.
    void undoAfterTheRemovingTabClosed()
    {
        const QString rsi = QStringLiteral("RSI(14)");
        CentralWidget *first = nullptr;
        ChartWidget *chart = nullptr;
        ChartExtensionDataPtr line;
        QVERIFY(chartWithLineOnRsi(first, chart, line));
        m_window->addNewTab();
        CentralWidget *second = currentTab();
        QVERIFY(second != first);
        second->setListingId(listing(1));
        ChartWidget *other = openChart(second);
        QVERIFY(other);
        CentralWidgetTestAccess::chartIndicatorModel(*first)->removeIndicator(0);
        QVERIFY(charts()->getExtensions(symbol(1)).isEmpty());
        m_window->closeTab(ApplicationWindowTestAccess::tabWidget(*m_window)->indexOf(first));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        other->undo();
        QCOMPARE(namesOf(CentralWidgetTestAccess::chartIndicatorModel(*second)), QStringList({rsi}));
        QVERIFY(onPaneNamed(other, line, rsi, {rsi}, true));
        CentralWidget *tab = nullptr;
        QVERIFY(restartOnTheChart(tab, chart));
        QVERIFY(settle(chart));
        QVERIFY(onPaneNamed(chart, storedOn(2), rsi, {rsi}, true));
    }

    // A listing with RSI and MACD, a line each, saved as the default set;
    // the tab follows another listing, which drops RSI and becomes the
    // default: back on the first listing, only MACD shows, with its line on
    // its pane, and the undo brings RSI back with its line. With a restart
    // while the first listing is on no chart too.
    void newDefaultSetTakesTheLinesOfAListingOnNoChart_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("in one run") << false;
        QTest::newRow("with a restart between") << true;
    }

    void newDefaultSetTakesTheLinesOfAListingOnNoChart()
    {
        QFETCH(bool, restart);
        const QString rsi = QStringLiteral("RSI(14)");
        const QString macd = QStringLiteral("MACD(12,26,9)");
        CentralWidget *tab = nullptr;
        ChartWidget *chart = nullptr;
        ChartExtensionDataPtr rsiLine;
        QVERIFY(chartWithLineOnRsi(tab, chart, rsiLine));
        CentralWidgetTestAccess::chartIndicatorModel(*tab)->addIndicator(TI::MACD, 3, 12, 26, 9);
        ChartExtensionDataPtr macdLine = lineOn(chart, 3);
        chart->saveDefaultTimeframeAndResolution();
        tab->setListingId(listing(2));
        if (restart) {
            charts()->saveAll(false);
            QVERIFY(m_window->close());
            destroy();
            build();
            tab = tabOf(listing(2));
            QVERIFY(tab);
            chart = CentralWidgetTestAccess::chart(*tab);
            QVERIFY(chart && settle(chart));
            rsiLine = storedOn(2);
            macdLine = storedOn(3);
            QVERIFY(rsiLine && macdLine);
        }
        QVERIFY(settle(chart));
        TIDataModel *model = CentralWidgetTestAccess::chartIndicatorModel(*tab);
        QCOMPARE(namesOf(model), QStringList({rsi, macd}));
        model->removeIndicator(0);
        chart->saveDefaultTimeframeAndResolution();
        tab->setListingId(listing(1));
        QVERIFY(settle(chart));
        QCOMPARE(namesOf(model), QStringList({macd}));
        QCOMPARE(chart->getExtension(rsiLine), nullptr);
        QVERIFY(onPaneNamed(chart, macdLine, macd, {macd}));
        QVERIFY(!chartsFile(charts()).contains("spaceIndex=\"3\""));
        chart->undo(); // the new default set, on this listing
        QCOMPARE(namesOf(model), QStringList({rsi, macd}));
        QVERIFY(onPaneNamed(chart, rsiLine, rsi, {rsi, macd}));
        QVERIFY(onPaneNamed(chart, macdLine, macd, {rsi, macd}, true));
    }

    // The default set is RSI; a listing's RSI with a line removed, the chart
    // opened again (or the listing left and shown again) brings the default
    // RSI back: the undo puts the line on it, without a second RSI pane, also
    // after a restart.
    void undoneRemovalJoinsTheDefaultIndicator_data()
    {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("chart opened again") << true;
        QTest::newRow("listing left and shown again") << false;
    }

    void undoneRemovalJoinsTheDefaultIndicator()
    {
        QFETCH(bool, reopen);
        const QString rsi = QStringLiteral("RSI(14)");
        CentralWidget *tab = nullptr;
        ChartWidget *chart = nullptr;
        ChartExtensionDataPtr line;
        QVERIFY(chartWithLineOnRsi(tab, chart, line));
        chart->saveDefaultTimeframeAndResolution();
        QVERIFY(onPaneNamed(chart, line, rsi, {rsi}));
        CentralWidgetTestAccess::chartIndicatorModel(*tab)->removeIndicator(0);
        if (reopen) {
            QCOMPARE(reopenChart(tab), chart);
        } else {
            tab->setListingId(listing(2));
            tab->setListingId(listing(1));
        }
        QVERIFY(settle(chart));
        QCOMPARE(namesOf(CentralWidgetTestAccess::chartIndicatorModel(*tab)), QStringList({rsi}));
        chart->undo();
        QCOMPARE(namesOf(CentralWidgetTestAccess::chartIndicatorModel(*tab)), QStringList({rsi}));
        QVERIFY(onPaneNamed(chart, line, rsi, {rsi}, true));
        QVERIFY(restartOnTheChart(tab, chart));
        QVERIFY(settle(chart));
        QCOMPARE(namesOf(CentralWidgetTestAccess::chartIndicatorModel(*tab)), QStringList({rsi}));
        QVERIFY(onPaneNamed(chart, storedOn(2), rsi, {rsi}, true));
    }

    // The gridline slider is one setting for every chart the trader sees:
    // a chart in an undocked tab takes the new opacity too, and keeps it
    // when the tab is docked again.
    void gridlineOpacityReachesUndockedCharts_data()
    {
        QTest::addColumn<bool>("undocked");
        QTest::newRow("docked") << false;
        QTest::newRow("undocked") << true;
    }

    void gridlineOpacityReachesUndockedCharts()
    {
        QFETCH(bool, undocked);
        CentralWidget *tab = currentTab();
        tab->setListingId(listing(1));
        ChartWidget *chart = openChart(tab);
        QVERIFY(chart);
        QCOMPARE(ChartWidgetTestAccess::gridlineOpacity(*chart), 0.0f);
        if (undocked) {
            tab->undock();
            QVERIFY(tab->tabDetached());
        }

        QSlider *slider = ApplicationWindowTestAccess::gridlineSlider(*m_window);
        QVERIFY(slider);
        slider->setValue(40);
        QCOMPARE(ChartWidgetTestAccess::gridlineOpacity(*chart), 0.4f);
        if (undocked) {
            CentralWidgetTestAccess::form(*tab).mainwindowDock->click();
            QVERIFY(!tab->tabDetached());
        }
        QCOMPARE(ChartWidgetTestAccess::gridlineOpacity(*chart), 0.4f);
        slider->setValue(75);
        QCOMPARE(ChartWidgetTestAccess::gridlineOpacity(*chart), 0.75f);
    }
};

QTEST_MAIN(TestTabCharts)
#include "tst_tabcharts.moc"
