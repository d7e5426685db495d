/*
 * Builds the chart of a tab together with its helper objects, and keeps both on the tab's listing.
 * setUpChart() makes new helpers in rebuild(), then finds or opens the chart item and binds the
 * two; followListing() keeps the chart and replaces only the indicator manager. Both work from
 * m_listing, so setListing() has to be called before them. Trades come in through chartTrade() and
 * indicatorTrade(), while loaded closes and the trader's view changes go out as signals. The
 * helpers are raw pointers owned here and null until the first rebuild().
 */
#include "chartcompanions.h"

#include "tabheader.h"
#include "tabmdiarea.h"
#include "workspaceconstants.h"

#include <alertboxmodel.h>
#include <alertcontroller.h>
#include <chartalertmanager.h>
#include <chartcontroller.h>
#include <chartcursortool.h>
#include <chartextensionmenuinfo.h>
#include <chartindicatormanager.h>
#include <qmlobjects.h>
#include <chartlineextensioninfo.h>
#include <chartspace.h>
#include <charttextextensioneditor.h>
#include <charttoolmanager.h>
#include <chartwidget.h>
#include <eventsmodel.h>
#include <listingdatastore.h>
#include <mainwindowbase.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <newsmodel.h>
#include <profile.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <tidatamodel.h>
#include <transforminfo.h>
#include <uiconstants.h>

#include <QDateTime>
#include <QDebug>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <limits>

ChartCompanions::ChartCompanions(MarketDataProvider *provider, MainWindowBase *window, const TabMdiArea *area,
                                 const TabHeader *header, QQmlContext *context, Settings *settings, QWidget *tab)
    : QObject(tab)
    , m_provider(provider)
    , m_window(window)
    , m_area(area)
    , m_header(header)
    , m_context(context)
    , m_settings(settings)
    , m_tab(tab)
{
}

ChartCompanions::~ChartCompanions()
{
    delete m_indicatorManager;
    // After the chart item: it holds the tool manager without a guard.
    delete m_toolManager;
    delete m_indicatorModel;
    delete m_alertManager;
    delete m_extensionMenuInfo;
    delete m_lineExtensionInfo;
    delete m_textExtensionEditor;
}

QString ChartCompanions::symbol() const
{
    if (m_listing.isNull())
        return QString();
    return m_provider->listingDatastore()
        ->getValue(m_listing, SimpleListingFieldEnum::eSymbol, ListingDatastore::Today)
        .toString();
}

ChartWidget *ChartCompanions::chart() const
{
    return m_chart.data();
}

ChartWidget *ChartCompanions::chartObject() const
{
    QObject *item = m_area->find(WorkspaceConstants::CHART_WIDGET);
    return item ? item->findChild<ChartWidget *>(QStringLiteral("chartObject")) : nullptr;
}

void ChartCompanions::rebuild(NewsModel *news, EventsModel *events)
{
    // Deleted on the return to the event loop, not here: the QML context still names the old
    // objects until the properties below are set to the new ones.
    if (m_toolManager)
        m_toolManager->deleteLater();
    if (m_indicatorModel) {
        // A reopened chart is the same item: the model it had leaves it now,
        // panes and all, and hears no more of the symbol's indicators.
        // Otherwise both models would build panes on it until the old one is
        // deleted, and the panes after its own would move up under their
        // drawings.
        if (ChartController *charts = m_window ? m_window->getChartController() : nullptr)
            disconnect(charts, nullptr, m_indicatorModel, nullptr);
        m_indicatorModel->releaseChart();
        m_indicatorModel->deleteLater();
    }
    if (m_alertManager)
        m_alertManager->deleteLater();
    // Deleted at once, as no context property names it and the pointer gets its new object before
    // this method returns.
    delete m_indicatorManager;
    if (m_extensionMenuInfo)
        m_extensionMenuInfo->deleteLater();
    if (m_lineExtensionInfo)
        m_lineExtensionInfo->deleteLater();
    if (m_textExtensionEditor)
        m_textExtensionEditor->deleteLater();

    m_toolManager = new ChartToolManager();
    connect(m_toolManager, &ChartToolManager::toolColorChanged, this, &ChartCompanions::toolColorChanged,
            Qt::DirectConnection);
    m_indicatorModel = new TIDataModel(nullptr);
    m_alertManager = new ChartAlertManager(nullptr);
    m_indicatorManager = new ChartIndicatorManager(m_provider->listingDatastore(), news, events, nullptr);
    m_extensionMenuInfo = new ChartExtensionMenuInfo(0, 0, false, nullptr, nullptr);
    m_lineExtensionInfo = new ChartLineExtensionInfo();
    m_textExtensionEditor = new ChartTextExtensionEditor();

    // The context does not take ownership. setUpChart() calls this before it opens the chart's QML
    // file, so a file loaded in this context finds the names from the start.
    m_context->setContextProperty(QStringLiteral("toolsManager"), m_toolManager);
    m_context->setContextProperty(QStringLiteral("extMenuModel"), m_extensionMenuInfo);
    m_context->setContextProperty(QStringLiteral("trendLineInfoModel"), m_lineExtensionInfo);
    m_context->setContextProperty(QStringLiteral("textEditor"), m_textExtensionEditor);
    m_context->setContextProperty(QStringLiteral("dataModelTI"), m_indicatorModel);
    m_toolManager->setQmlContext(m_context);
}

void ChartCompanions::connectChartAlerts()
{
    // Drops the link to the previous symbol's model; otherwise alerts of the old symbol would
    // still reach the alert manager. On the first call the connection is empty and nothing
    // happens.
    disconnect(m_chartAlertConnection);
    AlertController *alerts = m_window ? m_window->getAlertController() : nullptr;
    // The signal carries eight arguments and the slot takes the first five, which Qt allows.
    if (m_alertManager && alerts)
        m_chartAlertConnection = connect(alerts->getChartModel(symbol()),
                                         SIGNAL(alert(QString,QString,QString,float,float,QString,bool,bool)),
                                         m_alertManager, SLOT(alertTriggered(QString,QString,QString,float,float)));
}

void ChartCompanions::setUpChart(bool load, int posX, int posY, int width, int height, int resolutionId,
                                 int timeFrameId, int showExtHours, NewsModel *news, EventsModel *events)
{
    using namespace WorkspaceConstants;
    // Comes first: the steps below, connectChartAlerts() among them, use the new objects. These
    // exist even if no chart is found, and then stay without one.
    rebuild(news, events);

    QQuickItem *item = m_area->findItem(CHART_WIDGET);
    if (item)
        item->setProperty("visible", true);
    else
        item = m_area->open(CHART_WIDGET, QStringLiteral("Charts.qml"), posX, posY, 670, 300, -1, -1);
    ChartWidget *chart = nullptr;
    if (!item) {
        qWarning().noquote() << "The chart sub-window has no item \"chart\": its chart is not set up";
    } else {
        item->setWidth(width);
        item->setHeight(height);
        chart = item->findChild<ChartWidget *>(QStringLiteral("chartObject"));
        if (!chart)
            qWarning().noquote() << "The chart sub-window has no \"chartObject\": its chart is not set up";
    }

    // A reopened chart keeps the item and its connections; only the
    // companions are new.
    const bool newChart = chart && chart != m_chart;
    if (chart) {
        // The set-up's own changes are not the trader's.
        watchChartView(chart, false);
        // A reopened chart still points at the old tool manager, without a guard, and that one is
        // deleted on the return to the event loop. The new one has to take its place within this
        // call.
        chart->setToolManager(m_toolManager);
        if (newChart)
            connect(chart, &ChartWidget::dataChanged, this, &ChartCompanions::onChartLoaded);
    }
    if (m_window)
        setGridlineOpacity(m_window->getGridlineOpacity());
    // Done once per chart object. These connections are not unique ones, so repeating them on a
    // reopened chart would, for example, show the "saved as default" box twice. m_chart is set
    // further down, so newChart was compared with the chart of the previous set-up.
    if (newChart) {
        if (QObject *root = m_area->find(QStringLiteral("chartRoot")))
            connect(root, SIGNAL(requestNewAlert(int,int)), this, SLOT(requestNewAlert(int,int)));
        else
            qWarning().noquote() << "The chart sub-window has no \"chartRoot\": it cannot ask for alerts";
        connect(this, &ChartCompanions::dayTimeFormatChanged, chart, &ChartWidget::updateLayout);
        connect(this, &ChartCompanions::themeChanged, chart, &ChartWidget::themeChanged);
        connect(chart, &ChartWidget::defaultTimeframeAndResolutionSaved, this, [this] {
            MessagePresenter::information(m_tab, QStringLiteral("Chart"),
                                          QStringLiteral("Current chart setup saved as default\n"));
        });
    }

    connectChartAlerts();

    ChartController *charts = m_window ? m_window->getChartController() : nullptr;
    if (chart)
        chart->setMarketDataProvider(m_provider);
    m_indicatorModel->followController(charts);

    if (!chart)
        return;
    m_chart = chart;
    chart->setListingId(m_listing, true);
    // The keys start with the user name, so the defaults are kept per user. With nothing stored,
    // the timeframe id is 5, the resolution id is 0, and alerts, events and news are shown.
    const QString prefix = Profile::instance()->getProfileUsername();
    if (load) {
        // The timeframe goes before the resolution: a new timeframe also changes the resolution,
        // so the reverse order could overwrite the one wanted. The same holds for the stored pair
        // below.
        chart->setTimeframeID(timeFrameId, true);
        chart->setResolutionID(resolutionId, true);
    } else {
        chart->setTimeframeID(m_settings->value(prefix + kChartTimeframeKey, 5).toInt(), true);
        chart->setResolutionID(m_settings->value(prefix + kChartResolutionKey, 0).toInt(), true);
    }
    // Sent after the listing, the timeframe and the resolution, so that the request is made with
    // all three in place.
    chart->sendHistoricalRequest(false);
    chart->setShowExtendedHours(showExtHours != 0);
    chart->setShowAlerts(m_settings->value(prefix + kChartShowAlertsKey, true).toBool());
    chart->setShowEvents(m_settings->value(prefix + kChartShowEventsKey, true).toBool());
    chart->setShowNews(m_settings->value(prefix + kChartShowNewsKey, true).toBool());

    m_toolManager->setChart(chart);
    m_alertManager->setChart(chart);
    m_alertManager->setToolManager(m_toolManager);
    m_indicatorModel->setChart(chart);
    chart->setChartController(charts);

    m_indicatorModel->showSymbolIndicators();
    m_indicatorManager->setChart(chart);
    // From here on every change is the trader's.
    watchChartView(chart, true);
}

void ChartCompanions::watchChartView(ChartWidget *chart, bool watch)
{
    // Unique connections let this be called twice in a row without notifying twice per change. Qt
    // can compare member functions for this but not lambdas, so the target has to stay a method.
    if (watch) {
        connect(chart, &ChartWidget::notifyTimeframeChanges, this, &ChartCompanions::chartViewChanged,
                Qt::UniqueConnection);
        connect(chart, &ChartWidget::notifyResolutionChanges, this, &ChartCompanions::chartViewChanged,
                Qt::UniqueConnection);
        connect(chart, &ChartWidget::notifyShowExtendedHours, this, &ChartCompanions::chartViewChanged,
                Qt::UniqueConnection);
        return;
    }
    disconnect(chart, &ChartWidget::notifyTimeframeChanges, this, &ChartCompanions::chartViewChanged);
    disconnect(chart, &ChartWidget::notifyResolutionChanges, this, &ChartCompanions::chartViewChanged);
    disconnect(chart, &ChartWidget::notifyShowExtendedHours, this, &ChartCompanions::chartViewChanged);
}

void ChartCompanions::chartViewChanged()
{
    // A new timeframe also changes the resolution: one save for both.
    if (m_viewChangeQueued)
        return;
    // A new timeframe and the resolution it brings call this twice in one turn: the first call
    // queues the timer, the second returns at the flag, and viewChanged() is emitted once. The
    // flag is cleared before the signal, so a change made by a receiver is queued again rather
    // than lost.
    m_viewChangeQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_viewChangeQueued = false;
        emit viewChanged();
    });
}

void ChartCompanions::clearIndicators()
{
    if (m_indicatorModel)
        m_indicatorModel->clearIndicators();
}

void ChartCompanions::followListing(NewsModel *news, EventsModel *events)
{
    // Replaced before the chart is looked for, so indicatorTrade() feeds a new manager even in a
    // tab that has no chart.
    delete m_indicatorManager;
    m_indicatorManager = new ChartIndicatorManager(m_provider->listingDatastore(), news, events, nullptr);

    connectChartAlerts();

    if (!m_area->find(WorkspaceConstants::CHART_WIDGET))
        return;
    if (ChartWidget *chart = chartObject()) {
        chart->setListingId(m_listing, false);
        if (m_indicatorModel)
            m_indicatorModel->showSymbolIndicators();
        m_indicatorManager->setChart(chart);
        const QString prefix = Profile::instance()->getProfileUsername();
        chart->setShowAlerts(m_settings->value(prefix + kChartShowAlertsKey, true).toBool());
        chart->setShowEvents(m_settings->value(prefix + kChartShowEventsKey, true).toBool());
        chart->setShowNews(m_settings->value(prefix + kChartShowNewsKey, true).toBool());
    }
    if (m_toolManager) {
        if (auto *cursor = dynamic_cast<ChartCursorTool *>(m_toolManager->getChartTool(ChartToolManager::CursorTool)))
            cursor->deselectAll();
    }
}

void ChartCompanions::chartTrade(const ListingId &listingId, float price, int volume, qint64 time)
{
    if (m_chart)
        m_chart->onTradeOccured(listingId, price, volume, time);
}

void ChartCompanions::indicatorTrade(const ListingId &listingId, float price, int volume, qint64 time)
{
    if (m_indicatorManager)
        m_indicatorManager->processTrade(listingId, price, volume, time);
}

void ChartCompanions::setGridlineOpacity(float opacity)
{
    // Searches the area rather than using m_chart, because setUpChart() calls this before it sets
    // m_chart.
    QQuickItem *area = m_area->item();
    auto *chart = area ? area->findChild<ChartWidget *>(QStringLiteral("chartObject")) : nullptr;
    if (!chart)
        return;
    chart->setChartGridlineOpacity(opacity);
    m_tab->update();
}

void ChartCompanions::setIndicators(const QVector<TIDataStoragePtr> &indicators)
{
    if (!m_indicatorModel || m_listing.isNull() || symbol().isEmpty())
        return;
    // Applied without an undo step: the chart opens or follows the tab's
    // listing with what the symbol has, and an undo must not remove it.
    m_indicatorModel->applyIndicators(indicators);
}

// --- Alerts asked for on the chart -----------------------------------------------

void ChartCompanions::alertTargetText(float value, QString &target, bool &isVolume)
{
    // Works in double because a float cannot hold 2147483647: the limit would round up to
    // 2147483648 and let that value through. A whole number gets 15 digits, so 1500000 stays
    // "1500000", where 6 digits would give "1.5e+06". 12.34 is not whole and gives "12.34" with
    // isVolume false, the branch NaN and infinity take too.
    const double v = value;
    const bool whole = std::isfinite(v) && std::floor(v) == v
                       && v >= double(std::numeric_limits<qint32>::min())
                       && v <= double(std::numeric_limits<qint32>::max());
    if (whole) {
        target = QString::number(v, 'g', 15);
        isVolume = true;
    } else {
        target = QString::number(v, 'g', 6);
        isVolume = false;
    }
}

// Makes the window, fills it in and shows it last. Until show() this method owns it, so each early
// return deletes it; afterwards the visibility hook does.
void ChartCompanions::requestNewAlert(int xPosition, int target)
{
    QQmlEngine *engine = m_window ? m_window->getEngine() : m_context->engine();
    QQmlComponent component(engine, QUrl(QStringLiteral("Resources/qml/CreateNewAlertWindow.qml")));
    QObject *created = component.create(m_context);
    auto *window = qobject_cast<QQuickWindow *>(created);
    // Null both when the file failed to load and when its root is not a window. In the first case
    // `created` is null too, and deleting it does nothing.
    if (!window) {
        qWarning().noquote() << "The alert window did not load:" << component.errorString().trimmed();
        delete created;
        return;
    }
    connect(window, SIGNAL(createAlert(QString,QString,QString,double,int,QString,QString,bool,bool)), this,
            SLOT(createNewAlert(QString,QString,QString,double,int,QString,QString,bool,bool)));

    const QString current = symbol();
    if (current.isEmpty()) {
        // Never shown: it goes now rather than waiting for a close.
        delete window;
        return;
    }
    window->setProperty("symbol", current);
    // The tab keeps no reference: a closed window goes by itself.
    connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
        if (!visible)
            QmlObjects::destroy(window);
    });

    ChartWidget *chart = chartObject();
    // `target` is a y pixel here, not a price; together with xPosition it picks the pane under the
    // pointer.
    ChartSpace *pane = chart ? chart->getChartSpace(QPointF(xPosition, target)) : nullptr;
    if (!pane) {
        qWarning().noquote() << "No alert window: the chart has no pane at" << xPosition << target;
        delete window;
        return;
    }
    const TransformInfo *transform = pane->getTransformInfo();
    float bottom = 0;
    float top = 0;
    transform->getModelYBounds(bottom, top);
    const QRectF rect = transform->getBoundingRect();
    // Pixels grow downwards and values upwards, so the distance from the pane's top edge is taken
    // off the top value. With the edge at 100, a height of 200 and bounds 10 to 50, pixel 150
    // gives 50 - 50 * 40 / 200 = 40, and pixel 300 gives 10. A pane of no height takes the top
    // value instead of dividing by zero.
    const float value = rect.height() == 0
                            ? top
                            : float(top - (target - rect.top()) * (top - bottom) / rect.height());
    QString text;
    bool isVolume = false;
    alertTargetText(value, text, isVolume);
    window->setProperty("target", text);
    window->setProperty("isVolume", isVolume);
    // The window preselects the compare that waits for the price to reach
    // the target from where it stands.
    window->setProperty("lastPrice", m_header ? double(m_header->shownLastPrice()) : qQNaN());
    window->show();
}

void ChartCompanions::createNewAlert(QString type, QString compare, QString symbol, double target,
                                     int rearm_minutes, QString delete_date, QString message, bool show_popup,
                                     bool play_sound)
{
    AlertController *alerts = m_window ? m_window->getAlertController() : nullptr;
    if (!alerts)
        return;
    // The parameter hides the method of the same name, so this-> is needed. The tab's symbol at
    // this moment picks the model; the symbol sent by the window goes into the item.
    auto *model = qobject_cast<AlertBoxModel *>(alerts->getChartModel(this->symbol()));
    if (!model)
        return;
    model->addChartItem(type, compare, symbol, static_cast<float>(target), rearm_minutes, delete_date, message,
                        show_popup, play_sound, false, QDateTime::currentDateTime());
}

void ChartCompanions::onChartLoaded()
{
    ChartWidget *chart = chartObject();
    // back() needs at least one element, so an empty stream reports nothing. The last element is
    // the newest close.
    if (!chart || chart->closeStream().empty())
        return;
    emit closeLoaded(chart->closeStream().back());
}
