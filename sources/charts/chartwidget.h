#pragma once

#include "barstreamsource.h"
#include "chartextensiondata.h"
#include "chartindicator.h"

#include <historicalpricedata.h>
#include <historicalpricedataresolution.h>
#include <listingid.h>
#include <marketdatarequest.h>

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QQuickPaintedItem>
#include <QSharedPointer>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <memory>
#include <vector>

class ChartController;
class ChartExtensionInterface;
class ChartSpace;
class ChartToolManager;
class QUndoCommand;
class RequestDispatcher;
class Timeline;

// Status texts shown over the chart.
extern const QString MSG_LOADING;
extern const QString MSG_LOADING_WITH_PROGRESS;
extern const QString MSG_NODATA;
extern const QString MSG_ERROR;

// Global keys of the main settings file that the chart reads.
extern const QString chartFixedCandleWidth;
extern const QString chartCandleBorder;
extern const QString chartShowEmptyCandles;
extern const QString chartPreserveZoom;
extern const QString chartCursorCrossLines;
extern const QString chartLimitZoom;

// Per-user chart defaults: the user prefix followed by one of these.
extern const QString kChartTimeframeKey;
extern const QString kChartResolutionKey;
extern const QString kChartShowAlertsKey;
extern const QString kChartShowEventsKey;
extern const QString kChartShowNewsKey;

// The chart view: one listing's bars in a stack of panes (price, volume,
// indicator panes), loaded through one compound history request, extended by
// live trades, with zoom, pan, crosshair, drawings and markers. Registered
// for QML as "BaseChart" (SCharts 1.0).
//
// The chart holds the bars twice: as the last history request delivered them
// (raw) and as shown (visual: regular hours only or with extended hours,
// gaps filled with empty candles, extended in place by live trades). The
// renderers, the time axis, the markers and the indicator model read the
// visual bars.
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
    ListingId getListingId() const;
    void setResolutionID(int id, bool rebuildOnly);
    int getResolutionID() const;
    void setTimeframeID(int id, bool rebuildOnly);
    int getTimeframeID() const;
    void sendHistoricalRequest(bool resend);
    bool showExtendedHours() const;
    bool getShowAlerts() const;
    void setShowAlerts(bool show);
    bool getShowEvents() const;
    void setShowEvents(bool show);
    bool getShowNews() const;
    void setShowNews(bool show);

    // ---- Data pipeline
    void mergeData(const HistoricalPriceData &data, int first);
    void clearData();
    void calculateVisualData();
    void updateDataSet(bool resetView);

    // ---- Bars for the renderers, the indicator model, the markers and tools
    const std::vector<float> &openStream() const override;
    const std::vector<float> &closeStream() const override;
    const std::vector<float> &minStream() const override;
    const std::vector<float> &maxStream() const override;
    const std::vector<float> &volumeStream() const override;
    const std::vector<qint64> &timeStream() const;
    void getOpenStream(std::vector<float> &out);
    void getCloseStream(std::vector<float> &out);
    void getMinStream(std::vector<float> &out);
    void getMaxStream(std::vector<float> &out);
    void getVolumeStream(std::vector<float> &out);
    int offsetToVisualData() const;
    Timeline *getTimeline();
    void getDateRangeAndResolution(QDateTime &start, QDateTime &end, int &interval);
    void getDataTimeBounds(QDateTime &start, QDateTime &end);
    bool getPrevDayData(float &prevDayOpen, float &prevDayClose, float &high, float &low, float &volume,
                        float &bid, float &ask);
    void getChartTimeOpenClose(qint64 time, qint64 &barTime, float &open, float &close);
    QString getSymbolName() const;
    qint64 resolutionVal() const;
    static HistoricalPriceDataResolution toHistoricalPriceDataResolution(Resolutions resolution);
    // The timeframe's default resolution id; -1 for an id outside 0-13.
    static int defaultResolutionForTimeframe(int timeframeId);
    // A history request is in flight.
    bool isLoading() const;

    // ---- Visible range
    void setBounds(float xMin, float xMax, bool autoPan);
    bool isAutoPanEnabled() const;
    void updateBounds();
    float convertGapFromPixelsToCandles() const;
    float getMinBarCount() const;
    float maxBarDistance() const;
    float minBarDistance() const;

    // ---- Status and bar values shown to QML
    QString userMessage() const;
    bool messageVisible() const;
    void setUserMessage(const QString &text);
    void clearUserMessage();
    void updateProps(float x);
    QString getPropTime() const;
    QString getPropOpen() const;
    QString getPropClose() const;
    QString getPropHigh() const;
    QString getPropLow() const;
    QString getPropVolume() const;
    QString getPropAsk() const;
    QString getPropBid() const;

    // ---- Panes and layout
    ChartSpace *createSpace();
    void deleteSpace(ChartSpace *space);
    void hideSpace(ChartSpace *space);
    void showSpace(ChartSpace *space);
    // Null at a negative index or at or past the pane count.
    ChartSpace *getChartSpace(int index) const;
    int getChartSpaceId(const QPointF &p) const;
    ChartSpace *getChartSpace(const QPointF &p) const;
    QRectF visibleSpacesBoundingRect() const;
    int getSplitID(const QPointF &p) const;
    void setSplitAt(int i, float y);
    bool getOverflow() const;
    void setChartGridlineOpacity(float opacity);

    // ---- Zoom, cursor, selection
    void zoom(float center, float factor);
    void setSelection(const QPointF &start, const QPointF &end);
    void invalidateCursor();

    // ---- Drawings, controller, tool manager
    void setChartController(ChartController *controller);
    ChartController *getChartController() const;
    void setToolManager(ChartToolManager *toolManager);
    void addExtensions(const QVector<ChartExtensionDataPtr> &extensions);
    void clearExtensions();
    void getExtensions(QVector<ChartExtensionInterface *> &out);
    ChartExtensionInterface *getExtension(ChartExtensionDataPtr ext);
    void executeCommand(QUndoCommand *command);

    // ---- News and event markers, on the price pane
    void addIndicator(QSharedPointer<ChartIndicator> indicator);
    void removeIndicator(QSharedPointer<ChartIndicator> indicator);
    void getIndicators(QVector<QSharedPointer<ChartIndicator>> &out, IndicatorType type);
    void setIndicators(QList<QSharedPointer<ChartIndicator>> &list, IndicatorType type);
    void clearIndicators(IndicatorType type);

    QFont adjustedToFit(QFont font, const QString &text, const QRectF &rect, int flags) const;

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
    void onLoadingProgressUpdates(float progress);
    void valuesChanged(ListingId listingId, QList<int> fields, QVariantList values);
    void addExtension(QString symbol, ChartExtensionDataPtr ext);
    void removeExtension(QString symbol, ChartExtensionDataPtr ext);
    void onUpdateTimer();
    void startUpdateTimer();

public:
    Q_INVOKABLE void setPaintMethod(ChartWidget::PaintMethod method);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE void zoom(bool directionOut);
    Q_INVOKABLE void resetZoom();
    Q_INVOKABLE void setShowExtendedHours(bool action);
    Q_INVOKABLE void saveDefaultTimeframeAndResolution();
    Q_INVOKABLE void resumeAutoPan();
    Q_INVOKABLE void clearDrawings();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void paint(QPainter *painter) override;

private:
    // A QML write requests new history, as the toolbar means it.
    void setResolutionIDFromQml(int id) { setResolutionID(id, false); }
    void setTimeframeIDFromQml(int id) { setTimeframeID(id, false); }
    void applyPanLimits(float a, float b);
    void applyPaneFlags();
    void insertEmptyCandles();
    void insertEmptyCandle(size_t at, float close, qint64 time);
    bool sessionOpenAt(qint64 ms) const;
    void cursorMoved(const QPointF &pos);
    void paintWatermark(QPainter *painter);
    void paintCursor(QPainter *painter, const QString &format);
    void paintSelection(QPainter *painter);
    QString numberText(float value) const;
    void refreshAllProps();

    struct Impl;
    std::unique_ptr<Impl> d;

    // Test hooks
public:
    void visibleRangeForTest(float &xMin, float &xMax) const;
    float maxBarCountForTest() const;
    void setBarCountLimitsForTest(float minBars, float maxBars);
    float minPaneHeightForTest() const;
    QList<ChartSpace *> laidOutSpacesForTest() const;
    QRectF chartAreaForTest() const;
    quint64 barCountForTest() const;
    bool updateTimerActiveForTest() const;
    int updateTimerIntervalForTest() const;
    bool isHaltedForTest() const;
    void deliverForTest(const HistoricalPriceData &data, int first, MarketDataRequest::ErrorCode code)
    {
        onRangeData(data, first, code);
    }
    void runUpdateTimerForTest() { onUpdateTimer(); }
};
