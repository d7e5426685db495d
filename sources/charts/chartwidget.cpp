#include "chartwidget.h"

#include "chartextensioninterface.h"
#include "deleteextensionscommand.h"
#include "gridutils.h"
#include "pricerenderer.h"
#include "timeline.h"
#include "transforminfo.h"
#include "volumerenderer.h"

#include <formatnumeric.h>
#include <listingdatastore.h>
#include <listingfieldids.h>
#include <marketdata.h>
#include <qmchartdatacompoundrequest.h>
#include <requestdispatcher.h>
#include <timezone.h>
#include <utilities.h>

#include <QHoverEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

const QString MSG_LOADING = QStringLiteral("Loading data...");
const QString MSG_LOADING_WITH_PROGRESS = QStringLiteral("Loading data (%1%)...");
const QString MSG_NODATA = QStringLiteral("No data");
const QString MSG_ERROR = QStringLiteral("Error retrieving data. Please try again.");

Q_LOGGING_CATEGORY(lcChart, "quorvane.charts.view")

namespace {

constexpr int kMinBarsBeforeFrame = 200;
// How far before a bar boundary the update timer may wake and still mean it.
constexpr qint64 kEarlyWakeMs = 1000;
const char kUpColor[] = "#7ac943";
const char kDownColor[] = "#ff1d25";

qint64 nowMs()
{
    return TimeZone::currentLocalDateTime().toMSecsSinceEpoch();
}

} // namespace

ChartWidget::ChartWidget(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_drawings(this)
{
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAcceptHoverEvents(true);
    // Painted onto an opaque fill colour (the view's background), the chart
    // is an opaque picture: drawn without blending, and what lies under it
    // is not painted.
    connect(this, &QQuickPaintedItem::fillColorChanged, this,
            [this] { setOpaquePainting(fillColor().alpha() == 255); });

    createSpace();
    createSpace();
    connect(this, &QQuickItem::widthChanged, this, &ChartWidget::updateLayout);
    connect(this, &QQuickItem::heightChanged, this, &ChartWidget::updateLayout);

    m_priceRenderer = std::make_unique<PriceRenderer>(&m_bars);
    m_volumeRenderer = std::make_unique<VolumeRenderer>(&m_bars);
    for (int i : {0, 1}) {
        ChartSpace *pane = m_panes.pane(i);
        pane->setSize(0, i == 0 ? 280 : 120);
        pane->registerRenderer(i == 0 ? static_cast<Renderer *>(m_priceRenderer.get()) : m_volumeRenderer.get());
        pane->setHorizontalGridMode(ChartSpace::GridMajor);
        pane->setVerticalGridMode(ChartSpace::GridMajorMinor);
        pane->setRangeMargins(i == 0 ? 0.07f : 0.0f, 0.07f);
    }
    m_panes.pane(1)->setName(QStringLiteral("VOLUME"));

    updateTheme();
    connect(this, &ChartWidget::themeChanged, this, &ChartWidget::updateTheme);
    // A coarse timer of a minute or more wakes on whole seconds of the
    // monotonic clock, up to half a second before the wall-clock boundary.
    m_updateTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_updateTimer, &QTimer::timeout, this, &ChartWidget::onUpdateTimer);
}

ChartWidget::~ChartWidget()
{
    m_panes.pane(0)->unregisterRenderer(m_priceRenderer.get());
    m_panes.pane(1)->unregisterRenderer(m_volumeRenderer.get());
    if (m_request)
        disconnect(m_request, nullptr, this, nullptr);
}

// ---------------------------------------------------------------- set-up

void ChartWidget::setMarketDataProvider(RequestDispatcher *provider)
{
    m_provider = provider;
    // The legend's off-chart values come from the provider's store.
    refreshAllProps();
}

void ChartWidget::setListingId(ListingId id, bool noRequest)
{
    if (id == m_listingId)
        return;
    m_listingId = id;
    m_recordTrades = false;
    m_lastCursorTradeTime = 0;
    m_viewport.zoomReset = false;
    // The bars loaded and shown are the listing left's: the new listing starts
    // from an empty chart, without their timeline, axes or value cursor, and
    // no rebuild before its history comes brings them back. The time range
    // on view waits for that history (through further switches before it).
    if (!m_bars.timeline().isEmpty())
        m_rangeBeforeSwitch = visibleTimeRange();
    m_bars.clear();
    showBars(false, 0, 0, m_viewport.autoPan);

    ListingDatastore *store = m_provider ? m_provider->listingDatastore() : nullptr;
    m_symbol = store ? store->getValue(id, ListingFieldIds::eSymbol, ListingDatastore::Today).toString() : QString();
    m_companyName =
        store ? store->getValue(id, ListingFieldIds::eCompanyName, ListingDatastore::Today).toString() : QString();
    if (m_controller)
        hostSymbolDrawings();
    if (!noRequest)
        sendHistoricalRequest(false);
    if (store && !m_storeConnected) {
        connect(store, &ListingDatastore::valuesChanged, this, &ChartWidget::valuesChanged, Qt::UniqueConnection);
        m_storeConnected = true;
    }
    m_readout.loadQuote(m_provider, id);
    emit notifyPropAskChanges();
    emit notifyPropBidChanges();
    // A bar hovered before the switch belongs to the listing left; the legend
    // shows the new listing's previous day until the mouse moves again.
    m_readout.clearHover();
    refreshAllProps();
    update();
}

void ChartWidget::setResolutionID(int id, bool rebuildOnly)
{
    if (id < 0 || id > 5) {
        qCWarning(lcChart) << "Refusing chart resolution id" << id;
        return;
    }
    m_resolutionId = id;
    if (rebuildOnly) {
        updateDataSet(false);
    } else {
        m_viewport.zoomReset = true;
        sendHistoricalRequest(false);
    }
    emit notifyPropTimeChanges();
    emit notifyResolutionChanges();
}

void ChartWidget::setTimeframeID(int id, bool rebuildOnly)
{
    const int resolution = defaultResolutionForTimeframe(id);
    if (resolution < 0) {
        qCWarning(lcChart) << "Refusing chart timeframe id" << id;
        return;
    }
    m_timeframeId = id;
    if (rebuildOnly) {
        updateDataSet(false);
    } else {
        m_viewport.zoomReset = true;
        m_resolutionId = resolution;
        sendHistoricalRequest(false);
    }
    emit notifyTimeframeChanges();
    emit notifyResolutionChanges();
}

void ChartWidget::sendHistoricalRequest(bool resend)
{
    m_resent = resend;
    m_recordTrades = false;
    // A resend repeats the request under way: the bars that trades built
    // since that went out stay.
    if (!resend)
        clearData();
    if (m_listingId.isNull())
        return;
    if (m_request)
        disconnect(m_request, nullptr, this, nullptr);
    m_request = new QMChartDataCompoundRequest(m_listingId, ChartDataFrameIntervalEnum::Type(m_timeframeId),
                                               toHistoricalPriceDataResolution(Resolutions(m_resolutionId)),
                                               kMinBarsBeforeFrame, m_provider);
    connect(m_request, &QMChartDataCompoundRequest::finished, this, &ChartWidget::onRangeData);
    connect(m_request, &QMChartDataCompoundRequest::updateProgress, this, &ChartWidget::onLoadingProgressUpdates);
    m_loading = true;
    setMessage(MSG_LOADING);
}

void ChartWidget::setShown(bool &flag, bool show, void (ChartWidget::*changed)(), bool repaint)
{
    if (flag == show)
        return;
    flag = show;
    emit(this->*changed)();
    if (repaint)
        update();
}

void ChartWidget::setShowExtendedHours(bool action)
{
    m_showExtendedHours = action;
    m_panes.setSessionFlags(m_resolutionId == Daily, m_showExtendedHours);
    updateDataSet(false);
    update();
    emit notifyShowExtendedHours();
}

void ChartWidget::saveDefaultTimeframeAndResolution()
{
    ChartViewSettings::saveDefaults(m_timeframeId, m_resolutionId, m_showAlerts, m_showEvents, m_showNews);
    if (m_controller)
        m_controller->saveIndicatorsAsDefault(m_symbol);
    emit defaultTimeframeAndResolutionSaved();
}

// ---------------------------------------------------------------- history

void ChartWidget::onRangeData(HistoricalPriceData data, int rangeDataStartIndex,
                              MarketDataRequest::ErrorCode errorCode)
{
    m_request = nullptr;
    if (errorCode == MarketDataRequest::NoError) {
        mergeData(data, rangeDataStartIndex);
        m_recordTrades = true;
        updateDataSet(m_viewport.zoomReset);
        qCDebug(lcChart) << "Range updated. Received: " << data.time.size() << " bars";
        setMessage(data.time.isEmpty() ? MSG_NODATA : QString());
        m_loading = false;
        return;
    }
    if (errorCode == MarketDataRequest::ConnectionError)
        qCCritical(lcChart) << "Network error on range update.";
    else if (errorCode == MarketDataRequest::Canceled)
        qCDebug(lcChart) << "Range update aborted.";
    else
        qCCritical(lcChart) << "Unknown error on range update.";
    if (!m_resent) {
        Utilities::logChart(QStringLiteral("Automatically resending request..."));
        sendHistoricalRequest(true); // still loading
        return;
    }
    Utilities::logChart(QStringLiteral("Already sent request twice. Aborting automatic resending..."));
    setMessage(MSG_ERROR);
    m_loading = false;
    // What the trades since the request built is shown, possibly nothing:
    // the timeline, the axes and the renderers follow it, and later trades
    // build on it. The loaded bars stay for a rebuild.
    showBars(false, 0, 0, m_viewport.autoPan);
}

// ---------------------------------------------------------------- shown bars

void ChartWidget::calculateVisualData()
{
    ChartBarData::Shape shape;
    shape.interval = resolutionVal();
    shape.daily = m_resolutionId == Daily;
    shape.extendedHours = m_showExtendedHours;
    shape.emptyCandles = m_showEmptyCandles;
    if (m_bars.rebuild(shape, nowMs()))
        scheduleUpdateTimer(shape.interval);
}

void ChartWidget::scheduleUpdateTimer(qint64 interval)
{
    // Opens the next empty bar on the next bar boundary, then every interval.
    m_updateTimer.setInterval(int(interval));
    const qint64 wait = ChartBarData::msecsToNextBar(TimeZone::currentLocalDateTime(), interval);
    QTimer::singleShot(int(wait), Qt::PreciseTimer, this, &ChartWidget::startUpdateTimer);
}

void ChartWidget::updateDataSet(bool resetView)
{
    m_viewport.zoomReset = false;
    const bool keepZoom = m_preserveZoom && !resetView;
    // Until the history of a listing switched to comes, the timeline is
    // empty: the range to keep is the one on view before the switch.
    TimeRange range;
    if (keepZoom)
        range = m_bars.timeline().isEmpty() ? m_rangeBeforeSwitch : visibleTimeRange();
    calculateVisualData();
    showBars(keepZoom, range.t0, range.t1, range.autoPan);
}

ChartWidget::TimeRange ChartWidget::visibleTimeRange() const
{
    const Timeline &timeline = m_bars.timeline();
    return TimeRange{timeline.modelToTime(m_viewport.xMin), timeline.modelToTime(m_viewport.xMax),
                     m_viewport.autoPan};
}

void ChartWidget::showValueCursor(float value)
{
    const ChartBarSeries &shown = m_bars.shown();
    pricePane()->setFlags(ChartSpace::ValueCursor);
    pricePane()->setYValueCursor(QColor(shown.close.back() >= shown.open.back() ? kUpColor : kDownColor), value);
}

void ChartWidget::showBars(bool keepZoom, qint64 t0, qint64 t1, bool autoPan)
{
    const ChartBarSeries &shown = m_bars.shown();
    m_bars.resetTimeline(resolutionVal());
    m_priceRenderer->setData(m_bars.offset(), shown.open, shown.close, shown.low, shown.high);
    m_volumeRenderer->setData(m_bars.offset(), shown.open, shown.close, shown.volume);
    m_panes.setSessionFlags(m_resolutionId == Daily, m_showExtendedHours);

    const size_t n = m_bars.shownBars();
    m_viewport.resetFor(float(n));
    m_panes.showAxes(n > 0);
    if (n == 0) {
        m_firstBarTime = QDateTime();
        m_lastBarTime = QDateTime();
        pricePane()->resetFlags(ChartSpace::ValueCursor);
    } else {
        qint64 first = 0;
        qint64 last = 0;
        m_bars.timeline().getBounds(first, last);
        m_firstBarTime = MarketData::marketDateTime(first);
        m_lastBarTime = MarketData::marketDateTime(last);
        showValueCursor(shown.close.back());
    }
    updateBounds();

    if (n > 0) {
        const float s = convertGapFromPixelsToCandles();
        m_viewport.xMin -= s > 0 ? s : 1;
        resumeAutoPan();
    }
    // The time range shown before the rebuild, within the new bars.
    float m0 = 0;
    float m1 = 0;
    if (keepZoom && t1 > 0 && n > 0 && m_bars.modelRange(t0, t1, m0, m1)) {
        setAutoPan(autoPan);
        setWindow(m0, m1);
        updateBounds();
    }
    if (n > 0)
        m_rangeBeforeSwitch = TimeRange();
    emit dataChanged();
}

// ---------------------------------------------------------------- live bars

void ChartWidget::onTradeOccured(ListingId listingId, float price, int volume, qlonglong ts)
{
    if (m_listingId.isNull() || m_listingId != listingId)
        return;
    // Kept with the loaded bars as well, so that a rebuild (another session
    // choice, empty candles on or off) does not take the chart back to the
    // moment its history came.
    if (m_recordTrades)
        m_bars.recordTrade(price, volume, ts, resolutionVal());
    showTrade(price, volume, ts);
}

void ChartWidget::showTrade(float price, int volume, qint64 ts)
{
    // Pre-market and after-hours trades belong to bars a regular-hours chart
    // does not show: they neither open a bar nor move the last one (the
    // loaded bars keep them for when those hours are shown).
    if (m_resolutionId != Daily && !m_showExtendedHours && !ChartBarData::sessionOpenAt(ts, false, nullptr))
        return;
    if (m_userMessage == MSG_NODATA)
        setMessage(QString());
    const bool opened = m_bars.applyTrade(price, volume, ts, resolutionVal());
    if (opened) {
        m_lastBarTime = MarketData::marketDateTime(ts);
        if (!m_firstBarTime.isValid())
            m_firstBarTime = MarketData::marketDateTime(m_bars.shown().times.back());
    }
    if (m_loading)
        return;

    m_bars.syncTimelineTail(opened ? 2 : 1);
    if (ts >= m_lastCursorTradeTime) {
        showValueCursor(price);
        m_lastCursorTradeTime = ts;
    }
    if (opened && m_bars.shownBars() == 1)
        m_panes.showAxes(true); // the first bar of an empty chart: the axes appear with it
    update();
    for (ChartSpace *pane : m_panes.laidOut())
        pane->update();
    emit dataChanged();

    // The legend is read after the view has followed the new bar: a pan
    // moves another bar under the resting cursor.
    if (m_viewport.autoPan)
        resumeAutoPan();
    if (ChartSpace *pane = getChartSpace(m_cursor)) {
        const TransformInfo *t = pane->getTransformInfo();
        updateProps(t->invOffsetX + t->invScaleX * float(m_cursor.x()));
    }
}

void ChartWidget::onUpdateTimer()
{
    const qint64 now = nowMs();
    // Woken just short of a bar boundary (the timer counts on another clock
    // than the wall clock, which may also have been set since): look again
    // just after it, or that bar would open only a whole interval later.
    if (m_resolutionId != Daily) {
        const qint64 interval = resolutionVal();
        const qint64 toBoundary = ChartBarData::runningBarTime(now, interval) + interval - now;
        if (toBoundary <= kEarlyWakeMs) {
            QTimer::singleShot(int(toBoundary), Qt::PreciseTimer, this, &ChartWidget::onUpdateTimer);
            return;
        }
    }
    // Empty bars mark time only while the market trades in the shown hours:
    // none at night, on a weekend or on a holiday. They are only shown: a
    // rebuild makes its own.
    const ChartBarSeries &shown = m_bars.shown();
    if (!m_listingId.isNull() && !shown.isEmpty()
        && ChartBarData::sessionOpenAt(now, m_showExtendedHours, m_provider))
        showTrade(shown.close.back(), 0, now);
    else
        update();
}

void ChartWidget::valuesChanged(ListingId listingId, QList<int> fields, QVariantList values)
{
    if (m_listingId.isNull() || m_listingId != listingId)
        return;
    const int n = std::min(fields.size(), values.size());
    bool previousDayChanged = false;
    for (int i = 0; i < n; ++i) {
        if (fields.at(i) == ListingFieldIds::ePrevDayOpen || fields.at(i) == ListingFieldIds::ePrevDayClose)
            previousDayChanged = true;
        const ChartReadout::Change change = m_readout.applyValue(fields.at(i), values.at(i));
        if (change == ChartReadout::AskChanged)
            emit notifyPropAskChanges();
        else if (change == ChartReadout::BidChanged)
            emit notifyPropBidChanges();
    }
    if (previousDayChanged && !m_readout.hovering())
        refreshAllProps();
}

// ---------------------------------------------------------------- data for others

// ---------------------------------------------------------------- visible range

void ChartWidget::setAutoPan(bool autoPan)
{
    if (m_viewport.autoPan == autoPan)
        return;
    m_viewport.autoPan = autoPan;
    emit autoPanChanged();
}

void ChartWidget::setBounds(float xMin, float xMax, bool autoPan)
{
    setAutoPan(autoPan);
    setWindow(xMin, xMax);
    updateBounds();
}

void ChartWidget::updateBounds()
{
    m_panes.setXBounds(m_firstBarTime, resolutionVal(), m_viewport.xMin, m_viewport.xMax);
    update();
}

float ChartWidget::convertGapFromPixelsToCandles() const
{
    const float scaleX = pricePane()->getTransformInfo()->scaleX;
    return m_viewport.autoPanShift(scaleX, float(kCandleGapPx), float(m_bars.shownBars()));
}

void ChartWidget::resumeAutoPan()
{
    const float s = convertGapFromPixelsToCandles();
    setAutoPan(true);
    setWindow(m_viewport.xMin + s, m_viewport.xMax + s);
    updateBounds();
}

// ---------------------------------------------------------------- status and values

void ChartWidget::setMessage(const QString &text)
{
    // The text is announced at every set: a resend sets the loading text
    // again, and that is news to whoever follows the load (the view's text
    // ignores an equal one). Its box shows or hides only when that changes:
    // a load's progress steps each set a new text.
    const bool wasVisible = messageVisible();
    m_userMessage = text;
    emit notifyUserMessage();
    if (wasVisible != messageVisible())
        emit notifyMessageVisible();
}

void ChartWidget::updateProps(float x)
{
    m_readout.hover(x, m_bars.shownBars(), m_bars.offset(), m_bars.shown(), m_bars.timeline());
    refreshAllProps();
}

void ChartWidget::refreshAllProps()
{
    emit notifyPropTimeChanges();
    emit notifyPropOpenChanges();
    emit notifyPropCloseChanges();
    emit notifyPropHighChanges();
    emit notifyPropLowChanges();
    emit notifyPropVolumeChanges();
}

// ---------------------------------------------------------------- panes and layout

ChartSpace *ChartWidget::createSpace()
{
    auto *pane = new ChartSpace(this);
    m_panes.append(pane);
    pane->setFlags(ChartSpace::LeftValueAxis | ChartSpace::RightValueAxis);
    pane->setHorizontalGridMode(ChartSpace::GridMajor);
    pane->setVerticalGridMode(ChartSpace::GridMajorMinor);
    pane->setSize(0, m_panes.minPaneHeight());
    pane->setGridlineOpacity(m_gridlineOpacity);
    pane->setXBounds(m_firstBarTime, resolutionVal(), m_viewport.xMin, m_viewport.xMax);
    // It shades and shows drawings in the extended sessions as the other
    // panes do from its first paint on.
    ChartPaneStack::applySessionFlags(pane, m_resolutionId == Daily, m_showExtendedHours);
    connect(this, &ChartWidget::themeChanged, pane, &ChartSpace::updateTheme);
    // The drawings of every pane appear on it, and the symbol's drawings
    // stored for its number are made now.
    m_drawings.paneAdded(pane, symbolDrawings(), m_panes.panes());
    updateLayout();
    return pane;
}

void ChartWidget::deleteSpace(ChartSpace *space)
{
    if (m_panes.indexOf(space) >= 2) {
        m_panes.remove(space);
        disconnect(this, nullptr, space, nullptr);
        // The pane's drawing objects point at it: they go with it. The panes
        // after it move up one, and their drawings go to the pane that now
        // has their number.
        m_drawings.paneRemoved(space, symbolDrawings(), m_panes.panes());
    }
    updateLayout();
}

void ChartWidget::hideSpace(ChartSpace *space)
{
    if (m_panes.indexOf(space) >= 2)
        space->setVisible(false);
    updateLayout();
}

void ChartWidget::showSpace(ChartSpace *space)
{
    if (m_panes.indexOf(space) >= 2)
        space->setVisible(true);
    updateLayout();
}

void ChartWidget::updateLayout()
{
    float W = 0;
    if (!m_panes.layout(width(), height(), W))
        return;
    m_viewport.minBarCount = W / maxBarDistance();
    m_viewport.maxBarCount = W / minBarDistance();
    if (!m_initialRangeSet) {
        m_initialRangeSet = true;
        m_viewport.initialFor(float(m_bars.shownBars()));
    }
    // The panes' transforms follow their new rectangles.
    updateBounds();
    emit notifyOverflow();
    update();
}

void ChartWidget::setSplitAt(int i, float y)
{
    if (m_panes.setSplitAt(i, y, width()))
        updateLayout();
}

void ChartWidget::setChartGridlineOpacity(float opacity)
{
    m_gridlineOpacity = opacity;
    for (ChartSpace *pane : m_panes.panes())
        pane->setGridlineOpacity(opacity);
    update();
}

// ---------------------------------------------------------------- zoom, cursor, selection

void ChartWidget::zoom(float center, float factor)
{
    float a = 0;
    float b = 0;
    pricePane()->getXBounds(a, b);
    if (!m_viewport.zoom(a, b, center, factor, m_limitChartZoom, float(m_bars.shownBars())))
        return;
    setAutoPan(false);
    setWindow(m_viewport.xMin, m_viewport.xMax);
    updateBounds();
}

void ChartWidget::zoom(bool directionOut)
{
    if (m_viewport.zoomReset && directionOut && m_limitChartZoom)
        return;
    zoom((m_viewport.xMin + m_viewport.xMax) / 2, directionOut ? 1.1f : 0.91f);
    m_viewport.zoomReset = false;
}

void ChartWidget::resetZoom()
{
    updateDataSet(true);
    m_viewport.zoomReset = true;
}

void ChartWidget::setPaintMethod(ChartWidget::PaintMethod method)
{
    qCDebug(lcChart) << "setPaintmethod " << int(method);
    m_priceRenderer->setPaintMethod(int(method));
    update();
}

// ---------------------------------------------------------------- drawings

void ChartWidget::setChartController(ChartController *controller)
{
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller) {
        connect(controller, &ChartController::extensionAdded, this, &ChartWidget::addExtension, Qt::UniqueConnection);
        connect(controller, &ChartController::extensionRemoved, this, &ChartWidget::removeExtension,
                Qt::UniqueConnection);
    }
    hostSymbolDrawings();
}

void ChartWidget::hostSymbolDrawings()
{
    clearExtensions();
    addExtensions(symbolDrawings());
}

QVector<ChartExtensionDataPtr> ChartWidget::symbolDrawings() const
{
    return m_controller && !m_symbol.isEmpty() ? m_controller->getExtensions(m_symbol)
                                               : QVector<ChartExtensionDataPtr>();
}

void ChartWidget::addExtension(QString symbol, ChartExtensionDataPtr ext)
{
    if (!symbol.isEmpty() && symbol == m_symbol && m_drawings.add(ext, m_panes.panes()))
        update();
}

void ChartWidget::removeExtension(QString symbol, ChartExtensionDataPtr ext)
{
    if (!symbol.isEmpty() && symbol == m_symbol && m_drawings.remove(ext, m_panes.panes()))
        update();
}

void ChartWidget::addExtensions(const QVector<ChartExtensionDataPtr> &extensions)
{
    for (const ChartExtensionDataPtr &ext : extensions)
        addExtension(m_symbol, ext);
}

void ChartWidget::clearExtensions()
{
    m_drawings.clear(m_panes.panes());
    update();
}

void ChartWidget::clearDrawings()
{
    if (!m_symbol.isEmpty() && m_controller)
        m_controller->executeCommand(m_symbol, new DeleteExtensionsCommand(m_symbol, m_controller));
}

void ChartWidget::executeCommand(QUndoCommand *command)
{
    if (m_controller)
        m_controller->executeCommand(m_symbol, command);
    else
        delete command;
}

// ---------------------------------------------------------------- input

void ChartWidget::cursorMoved(const QPointF &pos)
{
    const QPointF p(std::round(pos.x()), std::round(pos.y()));
    if (ChartSpace *pane = getChartSpace(p)) {
        m_cursor = p;
        const TransformInfo *t = pane->getTransformInfo();
        updateProps(t->invOffsetX + t->invScaleX * float(p.x()));
    } else {
        m_cursor = QPointF(0, 0);
        updateProps(-1);
    }
    update();
}

void ChartWidget::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    cursorMoved(event->localPos());
}

void ChartWidget::hoverMoveEvent(QHoverEvent *event)
{
    event->accept();
    if (event->type() != QEvent::HoverLeave) {
        cursorMoved(event->posF());
        return;
    }
    m_cursor = QPointF(0, 0);
    updateProps(-1);
    update();
}

// ---------------------------------------------------------------- painting

void ChartWidget::paint(QPainter *painter)
{
    ChartViewPainter::Scene scene;
    scene.laidOut = m_panes.laidOut();
    scene.panesRect = m_panes.laidOutBoundingRect();
    scene.chartArea = m_panes.chartArea();
    scene.itemWidth = width();
    scene.symbol = m_symbol;
    scene.companyName = m_companyName;
    scene.halted = m_readout.halted();
    scene.cursor = m_cursor;
    scene.cursorPane = getChartSpace(m_cursor);
    scene.cursorOnVolume = getChartSpaceId(m_cursor) == 1;
    scene.crossLines = m_cursorCrossLines;
    scene.labels = m_bars.shownBars() != 0;
    scene.timeline = &m_bars.timeline();
    // The crosshair's time label has the precision of the time grid.
    const float covered = pricePane()->getMinLabelSpacing() * pricePane()->getTransformInfo()->invScaleX
                          * float(resolutionVal());
    scene.timeFormat = getAppropriateFormat(GridUtils::getTimeSpacingMS(GridUtils::coveredMs(double(covered), 1, 1)));
    scene.selectionStart = m_selectionStart;
    scene.selectionEnd = m_selectionEnd;
    m_painter.paint(painter, scene);
}

void ChartWidget::updateTheme()
{
    const ChartViewSettings settings = ChartViewSettings::read();
    m_painter.setTheme(settings.light);
    const QColor borderColor(settings.light ? "#000000" : "#ffffff");
    m_priceRenderer->setFixedCandleWidth(settings.fixedCandleWidth);
    m_priceRenderer->setDrawCandleBorder(settings.candleBorder);
    m_priceRenderer->setCandleBorderColor(borderColor);
    m_volumeRenderer->setFixedCandleWidth(settings.fixedCandleWidth);
    m_volumeRenderer->setDrawCandleBorder(settings.candleBorder);
    m_volumeRenderer->setCandleBorderColor(borderColor);
    m_preserveZoom = settings.preserveZoom;
    m_cursorCrossLines = settings.cursorCrossLines;
    m_limitChartZoom = settings.limitChartZoom;
    if (settings.showEmptyCandles != m_showEmptyCandles) {
        m_showEmptyCandles = settings.showEmptyCandles;
        updateDataSet(false);
    }
    update();
}
