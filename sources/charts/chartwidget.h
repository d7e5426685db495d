#pragma once

#include "barstreamsource.h"
#include "chartbardata.h"
#include "chartcontroller.h"
#include "chartdrawinghost.h"
#include "chartextensiondata.h"
#include "chartindicator.h"
#include "chartpanestack.h"
#include "chartresolution.h"
#include "chartreadout.h"
#include "chartspace.h"
#include "chartviewpainter.h"
#include "chartviewport.h"
#include "chartviewsettings.h"

#include <historicalpricedata.h>
#include <historicalpricedataresolution.h>
#include <listingid.h>
#include <marketdatarequest.h>

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVector>
#include <QWheelEvent>

#include <memory>
#include <vector>

class ChartExtensionInterface;
class ChartToolManager;
class PriceRenderer;
class QMChartDataCompoundRequest;
class QUndoCommand;
class RequestDispatcher;
class Timeline;
class VolumeRenderer;

// Status texts shown over the chart.
extern const QString MSG_LOADING;
extern const QString MSG_LOADING_WITH_PROGRESS;
extern const QString MSG_NODATA;
extern const QString MSG_ERROR;

// The chart view: one listing's bars in a stack of panes (price, volume,
// indicator panes), loaded through one compound history request, extended by
// live trades, with zoom, pan, crosshair, drawings and markers. Registered
// for QML as "BaseChart" (SCharts 1.0).
//
// It coordinates the parts that do the work: the bars as loaded and as shown
// with their timeline (ChartBarData), the visible range (ChartViewport), the
// pane stack (ChartPaneStack), the drawing objects (ChartDrawingHost), the
// values shown to QML (ChartReadout) and the painting around the panes
// (ChartViewPainter). It requests history, forwards live trades and values,
// and keeps the QML contract.
//
// GUI thread only, with no lock of its own; the listing store is read only
// through ListingDatastore::getValue.
class ChartWidget : public QQuickPaintedItem, public BarStreamSource
{
    Q_OBJECT
    Q_PROPERTY(bool showExtendedHours READ showExtendedHours NOTIFY notifyShowExtendedHours)
    Q_PROPERTY(bool messageVisible READ messageVisible NOTIFY notifyMessageVisible)
    Q_PROPERTY(QString userMessage READ userMessage NOTIFY notifyUserMessage)
    Q_PROPERTY(bool overflow READ getOverflow NOTIFY notifyOverflow)
    Q_PROPERTY(int resolutionID READ getResolutionID WRITE setResolutionIDFromQml NOTIFY notifyResolutionChanges)
    Q_PROPERTY(int timeframeID READ getTimeframeID WRITE setTimeframeIDFromQml NOTIFY notifyTimeframeChanges)
    Q_PROPERTY(bool autoPanEnabled READ isAutoPanEnabled NOTIFY autoPanChanged)
    Q_PROPERTY(bool showAlerts READ getShowAlerts WRITE setShowAlerts NOTIFY showAlertsChanged)
    Q_PROPERTY(bool showEvents READ getShowEvents WRITE setShowEvents NOTIFY showEventsChanged)
    Q_PROPERTY(bool showNews READ getShowNews WRITE setShowNews NOTIFY showNewsChanged)
    Q_PROPERTY(QString time READ getPropTime NOTIFY notifyPropTimeChanges)
    Q_PROPERTY(QString open READ getPropOpen NOTIFY notifyPropOpenChanges)
    Q_PROPERTY(QString close READ getPropClose NOTIFY notifyPropCloseChanges)
    Q_PROPERTY(QString high READ getPropHigh NOTIFY notifyPropHighChanges)
    Q_PROPERTY(QString low READ getPropLow NOTIFY notifyPropLowChanges)
    Q_PROPERTY(QString volume READ getPropVolume NOTIFY notifyPropVolumeChanges)
    Q_PROPERTY(QString ask READ getPropAsk NOTIFY notifyPropAskChanges)
    Q_PROPERTY(QString bid READ getPropBid NOTIFY notifyPropBidChanges)

public:
    enum PaintMethod {
        CandleRenderer = 0,
        LineRenderer = 1,
        BarRenderer = 2,
    };
    Q_ENUM(PaintMethod)

    enum Resolutions {
        OneMinute = 0,
        TwoMinutes = 1,
        FiveMinutes = 2,
        FifteenMinutes = 3,
        ThirtyMinutes = 4,
        Daily = 5,
    };

    // Empty room, in pixels, kept right of the newest bar.
    static constexpr int kCandleGapPx = 20;

    explicit ChartWidget(QQuickItem *parent = nullptr);
    ~ChartWidget() override;

    // ---- Set-up and selection (the tab workspace)
    // The data layer: history requests, the listing store and the market
    // calendar. Set before setListingId; not owned.
    void setMarketDataProvider(RequestDispatcher *provider);
    void setListingId(ListingId id, bool noRequest);
    ListingId getListingId() const { return m_listingId; }
    void setResolutionID(int id, bool rebuildOnly);
    int getResolutionID() const { return m_resolutionId; }
    void setTimeframeID(int id, bool rebuildOnly);
    int getTimeframeID() const { return m_timeframeId; }
    void sendHistoricalRequest(bool resend);
    bool showExtendedHours() const { return m_showExtendedHours; }
    bool getShowAlerts() const { return m_showAlerts; }
    void setShowAlerts(bool show) { setShown(m_showAlerts, show, &ChartWidget::showAlertsChanged, false); }
    bool getShowEvents() const { return m_showEvents; }
    // The markers read the event and news flags when they paint.
    void setShowEvents(bool show) { setShown(m_showEvents, show, &ChartWidget::showEventsChanged, true); }
    bool getShowNews() const { return m_showNews; }
    void setShowNews(bool show) { setShown(m_showNews, show, &ChartWidget::showNewsChanged, true); }

    // ---- Data pipeline
    void mergeData(const HistoricalPriceData &data, int first) { m_bars.setLoaded(data, first); }
    void clearData() { m_bars.clearShown(); }
    void calculateVisualData();
    void updateDataSet(bool resetView);

    // ---- Bars for the renderers, the indicator model, the markers and tools
    const std::vector<float> &openStream() const override { return m_bars.openStream(); }
    const std::vector<float> &closeStream() const override { return m_bars.closeStream(); }
    const std::vector<float> &minStream() const override { return m_bars.minStream(); }
    const std::vector<float> &maxStream() const override { return m_bars.maxStream(); }
    const std::vector<float> &volumeStream() const override { return m_bars.volumeStream(); }
    const std::vector<qint64> &timeStream() const { return m_bars.shown().times; }
    // Copies of the streams (nothing happens when out is the stream itself).
    void getOpenStream(std::vector<float> &out) { copyStream(openStream(), out); }
    void getCloseStream(std::vector<float> &out) { copyStream(closeStream(), out); }
    void getMinStream(std::vector<float> &out) { copyStream(minStream(), out); }
    void getMaxStream(std::vector<float> &out) { copyStream(maxStream(), out); }
    void getVolumeStream(std::vector<float> &out) { copyStream(volumeStream(), out); }
    int offsetToVisualData() const { return m_bars.offset(); }
    Timeline *getTimeline() { return &m_bars.timeline(); }
    void getDateRangeAndResolution(QDateTime &start, QDateTime &end, int &interval)
    {
        getDataTimeBounds(start, end);
        interval = int(resolutionVal());
    }
    void getDataTimeBounds(QDateTime &start, QDateTime &end)
    {
        start = m_firstBarTime;
        end = m_lastBarTime;
    }
    bool getPrevDayData(float &prevDayOpen, float &prevDayClose, float &high, float &low, float &volume,
                        float &bid, float &ask)
    {
        return ChartReadout::prevDay(m_provider, m_listingId, prevDayOpen, prevDayClose, high, low, volume, bid, ask);
    }
    void getChartTimeOpenClose(qint64 time, qint64 &barTime, float &open, float &close)
    {
        m_bars.barBefore(time, barTime, open, close);
    }
    QString getSymbolName() const { return m_symbol; }
    qint64 resolutionVal() const { return ChartResolution::intervalMs(m_resolutionId); }
    static HistoricalPriceDataResolution toHistoricalPriceDataResolution(Resolutions resolution)
    {
        return ChartResolution::requested(resolution);
    }
    // The timeframe's default resolution id; -1 for an id outside 0-13.
    static int defaultResolutionForTimeframe(int timeframeId)
    {
        return ChartResolution::defaultForTimeframe(timeframeId);
    }
    // A history request is in flight.
    bool isLoading() const { return m_loading; }

    // ---- Visible range
    void setBounds(float xMin, float xMax, bool autoPan);
    bool isAutoPanEnabled() const { return m_viewport.autoPan; }
    void updateBounds();
    float convertGapFromPixelsToCandles() const;
    float getMinBarCount() const { return m_viewport.minBarCount; }
    // The widest and the narrowest bar spacing, in pixels.
    float maxBarDistance() const { return 60; }
    float minBarDistance() const { return 0.15f; }

    // ---- Status and bar values shown to QML
    QString userMessage() const { return m_userMessage; }
    bool messageVisible() const { return !m_userMessage.isEmpty(); }
    void setUserMessage(const QString &text) { setMessage(text); }
    void clearUserMessage() { setMessage(QString()); }
    void updateProps(float x);
    QString getPropTime() const { return m_readout.timeText(m_resolutionId, m_provider); }
    QString getPropOpen() const { return m_readout.openText(m_provider, m_listingId); }
    QString getPropClose() const { return m_readout.closeText(m_provider, m_listingId); }
    QString getPropHigh() const { return m_readout.highText(m_provider, m_listingId); }
    QString getPropLow() const { return m_readout.lowText(m_provider, m_listingId); }
    QString getPropVolume() const { return m_readout.volumeText(m_provider, m_listingId); }
    QString getPropAsk() const { return m_readout.askText(); }
    QString getPropBid() const { return m_readout.bidText(); }

    // ---- Panes and layout
    ChartSpace *createSpace();
    void deleteSpace(ChartSpace *space);
    void hideSpace(ChartSpace *space);
    void showSpace(ChartSpace *space);
    // Null at a negative index or at or past the pane count.
    ChartSpace *getChartSpace(int index) const { return m_panes.pane(index); }
    int getChartSpaceId(const QPointF &p) const { return m_panes.paneIndexAt(p); }
    ChartSpace *getChartSpace(const QPointF &p) const { return m_panes.pane(m_panes.paneIndexAt(p)); }
    QRectF visibleSpacesBoundingRect() const { return m_panes.laidOutBoundingRect(); }
    int getSplitID(const QPointF &p) const { return m_panes.splitAt(p); }
    void setSplitAt(int i, float y);
    bool getOverflow() const { return m_panes.overflow(); }
    void setChartGridlineOpacity(float opacity);

    // ---- Zoom, cursor, selection
    void zoom(float center, float factor);
    void setSelection(const QPointF &start, const QPointF &end)
    {
        m_selectionStart = start;
        m_selectionEnd = end;
    }
    void invalidateCursor() { m_cursor = QPointF(0, 0); }

    // ---- Drawings, controller, tool manager
    void setChartController(ChartController *controller);
    ChartController *getChartController() const { return m_controller; }
    void setToolManager(ChartToolManager *toolManager) { m_drawings.setToolManager(toolManager); }
    void addExtensions(const QVector<ChartExtensionDataPtr> &extensions);
    void clearExtensions();
    void getExtensions(QVector<ChartExtensionInterface *> &out) { out = m_drawings.objects().toVector(); }
    ChartExtensionInterface *getExtension(ChartExtensionDataPtr ext) { return m_drawings.find(ext); }
    void executeCommand(QUndoCommand *command);

    // ---- News and event markers, on the price pane
    void addIndicator(QSharedPointer<ChartIndicator> indicator) { pricePane()->addIndicator(indicator); }
    void removeIndicator(QSharedPointer<ChartIndicator> indicator) { pricePane()->removeIndicator(indicator); }
    void getIndicators(QVector<QSharedPointer<ChartIndicator>> &out, IndicatorType type)
    {
        pricePane()->getIndicators(out, type);
    }
    void setIndicators(QList<QSharedPointer<ChartIndicator>> &list, IndicatorType type)
    {
        pricePane()->setIndicators(list, type);
    }
    void clearIndicators(IndicatorType type) { pricePane()->clearIndicators(type); }

    QFont adjustedToFit(QFont font, const QString &text, const QRectF &rect, int flags) const
    {
        return ChartViewPainter::adjustedToFit(font, text, rect, flags);
    }

signals:
    void themeChanged();
    void dataChanged();
    void notifyShowExtendedHours();
    void notifyOverflow();
    void notifyMessageVisible();
    void notifyUserMessage();
    void notifyResolutionChanges();
    void notifyTimeframeChanges();
    void notifyPropTimeChanges();
    void notifyPropOpenChanges();
    void notifyPropCloseChanges();
    void notifyPropHighChanges();
    void notifyPropLowChanges();
    void notifyPropVolumeChanges();
    void notifyPropAskChanges();
    void notifyPropBidChanges();
    void defaultTimeframeAndResolutionSaved();
    void autoPanChanged();
    void showAlertsChanged();
    void showEventsChanged();
    void showNewsChanged();

public slots:
    void updateLayout();
    void updateTheme();
    void onTradeOccured(ListingId listingId, float price, int volume, qlonglong ts);

private slots:
    void onRangeData(HistoricalPriceData data, int rangeDataStartIndex, MarketDataRequest::ErrorCode errorCode);
    void onLoadingProgressUpdates(float progress)
    {
        setMessage(MSG_LOADING_WITH_PROGRESS.arg(int(progress * 100)));
    }
    void valuesChanged(ListingId listingId, QList<int> fields, QVariantList values);
    void addExtension(QString symbol, ChartExtensionDataPtr ext);
    void removeExtension(QString symbol, ChartExtensionDataPtr ext);
    void onUpdateTimer();
    void startUpdateTimer() { m_updateTimer.start(); }

public:
    Q_INVOKABLE void setPaintMethod(ChartWidget::PaintMethod method);
    Q_INVOKABLE void undo()
    {
        if (m_controller)
            m_controller->undo(m_symbol);
    }
    Q_INVOKABLE void redo()
    {
        if (m_controller)
            m_controller->redo(m_symbol);
    }
    Q_INVOKABLE void zoom(bool directionOut);
    Q_INVOKABLE void resetZoom();
    Q_INVOKABLE void setShowExtendedHours(bool action);
    Q_INVOKABLE void saveDefaultTimeframeAndResolution();
    Q_INVOKABLE void resumeAutoPan();
    Q_INVOKABLE void clearDrawings();

protected:
    // Every event repaints; the tools, installed as event filters, have seen
    // it first. Presses are accepted so that the moves and the release of a
    // drag keep coming.
    bool event(QEvent *event) override
    {
        update();
        return QQuickPaintedItem::event(event);
    }
    void mousePressEvent(QMouseEvent *event) override { acceptAndRepaint(event); }
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override { acceptAndRepaint(event); }
    void wheelEvent(QWheelEvent *event) override { acceptAndRepaint(event); }
    void hoverMoveEvent(QHoverEvent *event) override;
    void paint(QPainter *painter) override;

private:
    // A QML write requests new history, as the toolbar means it.
    void setResolutionIDFromQml(int id) { setResolutionID(id, false); }
    void setTimeframeIDFromQml(int id) { setTimeframeID(id, false); }
    static void copyStream(const std::vector<float> &stream, std::vector<float> &out)
    {
        if (&stream != &out)
            out = stream;
    }
    ChartSpace *pricePane() const { return m_panes.pane(0); }
    void acceptAndRepaint(QEvent *event)
    {
        event->accept();
        update();
    }
    // [a, b] within the pan limits of the shown bars.
    void setWindow(float a, float b) { m_viewport.setWindow(a, b, float(m_bars.shownBars())); }
    void setAutoPan(bool autoPan);
    void setShown(bool &flag, bool show, void (ChartWidget::*changed)(), bool repaint);
    void showBars(bool keepZoom, qint64 t0, qint64 t1, bool autoPan);
    // The times at the edges of the visible range, and whether the view
    // follows the newest bar.
    struct TimeRange
    {
        qint64 t0 = 0;
        qint64 t1 = 0;
        bool autoPan = true;
    };
    TimeRange visibleTimeRange() const;
    void showValueCursor(float value);
    void scheduleUpdateTimer(qint64 interval);
    // A trade, or the timer's bar without one, on the shown bars only.
    void showTrade(float price, int volume, qint64 ts);
    void hostSymbolDrawings();
    // The stored drawings of the symbol shown; none without a controller.
    QVector<ChartExtensionDataPtr> symbolDrawings() const;
    void cursorMoved(const QPointF &pos);
    void refreshAllProps();
    void setMessage(const QString &text);

    // Test hooks live in ChartWidgetTestAccess (tests/charts/chartwidgettestaccess.h).
    friend class ChartWidgetTestAccess;

    // Data side
    ChartBarData m_bars;
    ListingId m_listingId;
    QString m_symbol;
    QString m_companyName;
    int m_resolutionId = 0;
    int m_timeframeId = 5;
    QDateTime m_firstBarTime;
    QDateTime m_lastBarTime;
    QPointer<QMChartDataCompoundRequest> m_request;
    bool m_loading = false;
    bool m_resent = false;
    // The loaded bars are the current listing's, from its last history
    // request: live trades are kept with them.
    bool m_recordTrades = false;
    // The time range on view when the listing last changed, for its history;
    // cleared once bars are shown.
    TimeRange m_rangeBeforeSwitch;
    QString m_userMessage;
    ChartReadout m_readout;
    qint64 m_lastCursorTradeTime = 0;
    QTimer m_updateTimer;
    bool m_showExtendedHours = true;
    bool m_showEmptyCandles = true;
    bool m_preserveZoom = true;
    bool m_showAlerts = false;
    bool m_showEvents = true;
    bool m_showNews = true;
    RequestDispatcher *m_provider = nullptr;
    QPointer<ChartController> m_controller;
    bool m_storeConnected = false;

    // View side
    ChartViewport m_viewport;
    ChartPaneStack m_panes;
    ChartDrawingHost m_drawings;
    ChartViewPainter m_painter;
    std::unique_ptr<PriceRenderer> m_priceRenderer;
    std::unique_ptr<VolumeRenderer> m_volumeRenderer;
    QPointF m_cursor;
    QPointF m_selectionStart;
    QPointF m_selectionEnd;
    bool m_cursorCrossLines = true;
    bool m_limitChartZoom = true;
    bool m_initialRangeSet = false;
    float m_gridlineOpacity = 0;
};
