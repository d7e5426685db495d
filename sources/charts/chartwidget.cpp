#include "chartwidget.h"

#include "chartcontroller.h"
#include "chartextensioninterface.h"
#include "chartspace.h"
#include "deleteextensionscommand.h"
#include "gridutils.h"
#include "objectfactory.h"
#include "pricerenderer.h"
#include "timeline.h"
#include "transforminfo.h"
#include "volumerenderer.h"

#include <formatnumeric.h>
#include <listingdatastore.h>
#include <listingfieldids.h>
#include <marketdata.h>
#include <profile.h>
#include <qmchartdatacompoundrequest.h>
#include <requestdispatcher.h>
#include <settings.h>
#include <stylemanager.h>
#include <technicalconstants.h>
#include <timezone.h>
#include <uiconstants.h>
#include <utilities.h>

#include <QFontMetrics>
#include <QHoverEvent>
#include <QLocale>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

const QString MSG_LOADING = QStringLiteral("Loading data...");
const QString MSG_LOADING_WITH_PROGRESS = QStringLiteral("Loading data (%1%)...");
const QString MSG_NODATA = QStringLiteral("No data");
const QString MSG_ERROR = QStringLiteral("Error retrieving data. Please try again.");

const QString chartFixedCandleWidth = QStringLiteral("userSettings/fixedCandleWidth");
const QString chartCandleBorder = QStringLiteral("userSettings/candleBorder");
const QString chartShowEmptyCandles = QStringLiteral("userSettings/showEmptyCandles");
const QString chartPreserveZoom = QStringLiteral("userSettings/preserveZoom");
const QString chartCursorCrossLines = QStringLiteral("userSettings/cursorCrossLines");
const QString chartLimitZoom = QStringLiteral("userSettings/limitChartZoom");

const QString kChartTimeframeKey = QStringLiteral("/chartTimeframe");
const QString kChartResolutionKey = QStringLiteral("/chartResolution");
const QString kChartShowAlertsKey = QStringLiteral("/chartShowAlerts");
const QString kChartShowEventsKey = QStringLiteral("/chartShowEvents");
const QString kChartShowNewsKey = QStringLiteral("/chartShowNews");

Q_LOGGING_CATEGORY(lcChart, "quorvane.charts.view")

namespace {

constexpr qint64 kDayMs = 86400000;
// Session bounds as offsets from New York midnight.
const qint64 kPreMarketStartMs = PRE_MARKET_START_TIME.msecsSinceStartOfDay();
const qint64 kRegularStartMs = TRADING_HOURS_START_TIME.msecsSinceStartOfDay();
const qint64 kRegularEndMs = AFTER_HOURS_START_TIME.msecsSinceStartOfDay();
const qint64 kAfterHoursEndMs = AFTER_HOURS_END_TIME.msecsSinceStartOfDay();
constexpr int kMinBarsBeforeFrame = 200;
constexpr float kFloatEpsilon = 1.1920929e-7f;

const qint64 kResolutionMs[] = {60000, 120000, 300000, 900000, 1800000, kDayMs};
const int kTimeframeDefaultResolution[] = {0, 0, 0, 0, 0, 1, 3, 3, 3, 3, 4, 5, 5, 5, 5};

const char kUpColor[] = "#7ac943";
const char kDownColor[] = "#ff1d25";

struct BarSeries
{
    std::vector<float> open;
    std::vector<float> close;
    std::vector<float> low;
    std::vector<float> high;
    std::vector<float> volume;
    std::vector<qint64> times;

    void clear()
    {
        open.clear();
        close.clear();
        low.clear();
        high.clear();
        volume.clear();
        times.clear();
    }
    size_t size() const { return times.size(); }
    void appendFrom(const BarSeries &src, size_t from, size_t to)
    {
        auto copy = [from, to](auto &dst, const auto &s) {
            dst.insert(dst.end(), s.begin() + std::ptrdiff_t(from), s.begin() + std::ptrdiff_t(to));
        };
        copy(open, src.open);
        copy(close, src.close);
        copy(low, src.low);
        copy(high, src.high);
        copy(volume, src.volume);
        copy(times, src.times);
    }
};

// The market-time date-time of an instant: its wall-clock reading is the New
// York time of t, with the offset that holds at t.
QDateTime marketTime(qint64 t)
{
    return MarketData::marketDateTime(t);
}

qint64 nowMs()
{
    return TimeZone::currentLocalDateTime().toMSecsSinceEpoch();
}

// 00:00 New York time of the UTC calendar day that starts at `utcDay`, with
// that day's own offset (taken at its noon, away from the 02:00 changes).
qint64 marketMidnightOfUtcDay(qint64 utcDay)
{
    return utcDay - qint64(MarketData::marketOffsetAt(utcDay + kDayMs / 2)) * 1000;
}

size_t lowerBound(const std::vector<qint64> &times, qint64 t)
{
    return size_t(std::lower_bound(times.begin(), times.end(), t) - times.begin());
}

void copyStream(const std::vector<float> &src, std::vector<float> &out)
{
    if (&src != &out)
        out = src;
}

QPen thinPen(const QColor &color, qreal width = 1)
{
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

struct ChartWidget::Impl
{
    // Data side
    BarSeries raw;
    BarSeries visual;
    ListingId listingId;
    QString symbol;
    QString companyName;
    int resolutionId = 0;
    int timeframeId = 5;
    int offset = 0;
    quint64 barCount = 0;
    Timeline timeline;
    QDateTime firstBarTime;
    QDateTime lastBarTime;
    QPointer<QMChartDataCompoundRequest> request;
    bool loading = false;
    bool resent = false;
    QString userMessage;
    float bid = 0;
    float ask = 0;
    bool bidValid = false;
    bool askValid = false;
    bool halted = false;
    qint64 lastCursorTradeTime = 0;
    QDateTime hoverTime;
    float hoverOpen = 0;
    float hoverClose = 0;
    float hoverHigh = 0;
    float hoverLow = 0;
    float hoverVolume = 0;
    QTimer updateTimer;
    float xMin = 0;
    float xMax = 0;
    float minBarCount = 0;
    float maxBarCount = 0;
    bool autoPan = true;
    bool zoomReset = true;
    bool showExtendedHours = true;
    bool showEmptyCandles = true;
    bool preserveZoom = true;
    bool showAlerts = false;
    bool showEvents = true;
    bool showNews = true;
    RequestDispatcher *provider = nullptr;
    QPointer<ChartController> controller;
    bool storeConnected = false;

    // View side
    QFont labelFont{QStringLiteral("Helvetica Neue")};
    QFont companyFont{QStringLiteral("Helvetica Neue")};
    QFont symbolFont{QStringLiteral("Helvetica Neue")};
    QPointF cursor;
    QRectF chartArea;
    QPointF selectionStart;
    QPointF selectionEnd;
    float maxBarDistance = 60;
    float minBarDistance = 0.15f;
    float topMargin = 30;
    float bottomMargin = 45;
    float leftMargin = 60;
    float rightMargin = 60;
    float labelGapX = 3;
    float labelGapY = 3;
    float splitGap = 5;
    float minPaneHeight = 30;
    float markerSize = 5;
    QColor splitterColor;
    QColor watermarkColor;
    QColor selectionColor;
    bool cursorCrossLines = true;
    bool limitChartZoom = true;
    QList<ChartSpace *> spaces;
    QList<ChartSpace *> laidOutSpaces;
    QList<ChartExtensionInterface *> extensions;
    std::unique_ptr<PriceRenderer> priceRenderer;
    std::unique_ptr<VolumeRenderer> volumeRenderer;
    ChartToolManager *toolManager = nullptr;
    bool initialRangeSet = false;
    float gridlineOpacity = 0;

    ListingDatastore *store() const { return provider ? provider->listingDatastore() : nullptr; }
    size_t visualBars() const { return visual.close.size() - size_t(offset); }
};

ChartWidget::ChartWidget(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , d(std::make_unique<Impl>())
{
    d->labelFont.setPixelSize(11);
    d->companyFont.setPixelSize(45);
    d->symbolFont.setPixelSize(80);
    d->timeframeId = 5;

    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAcceptHoverEvents(true);

    createSpace();
    createSpace();

    connect(this, &QQuickItem::widthChanged, this, &ChartWidget::updateLayout);
    connect(this, &QQuickItem::heightChanged, this, &ChartWidget::updateLayout);

    d->priceRenderer = std::make_unique<PriceRenderer>(this);
    d->volumeRenderer = std::make_unique<VolumeRenderer>(this);

    ChartSpace *price = d->spaces.at(0);
    price->setSize(0, 280);
    price->registerRenderer(d->priceRenderer.get());
    price->setHorizontalGridMode(ChartSpace::GridMajor);
    price->setVerticalGridMode(ChartSpace::GridMajorMinor);
    price->setRangeMargins(0.07f, 0.07f);

    ChartSpace *volume = d->spaces.at(1);
    volume->setSize(0, 120);
    volume->registerRenderer(d->volumeRenderer.get());
    volume->setHorizontalGridMode(ChartSpace::GridMajor);
    volume->setVerticalGridMode(ChartSpace::GridMajorMinor);
    volume->setRangeMargins(0, 0.07f);
    volume->setName(QStringLiteral("VOLUME"));

    updateTheme();
    connect(this, &ChartWidget::themeChanged, this, &ChartWidget::updateTheme);
    connect(&d->updateTimer, &QTimer::timeout, this, &ChartWidget::onUpdateTimer);
}

ChartWidget::~ChartWidget()
{
    if (d->spaces.size() > 1) {
        d->spaces.at(0)->unregisterRenderer(d->priceRenderer.get());
        d->spaces.at(1)->unregisterRenderer(d->volumeRenderer.get());
    }
    for (ChartExtensionInterface *ext : qAsConst(d->extensions)) {
        for (ChartSpace *space : qAsConst(d->spaces))
            space->unregisterExtension(ext);
        delete ext;
    }
    d->extensions.clear();
    if (d->request)
        disconnect(d->request, nullptr, this, nullptr);
}

// ---------------------------------------------------------------- set-up

void ChartWidget::setMarketDataProvider(RequestDispatcher *provider)
{
    d->provider = provider;
    // The legend's off-chart values come from the provider's store.
    refreshAllProps();
}

void ChartWidget::setListingId(ListingId id, bool noRequest)
{
    if (id == d->listingId)
        return;
    d->listingId = id;
    d->lastCursorTradeTime = 0;
    d->zoomReset = false;

    ListingDatastore *store = d->store();
    d->symbol = store ? store->getValue(id, ListingFieldIds::eSymbol, ListingDatastore::Today).toString() : QString();
    d->companyName =
        store ? store->getValue(id, ListingFieldIds::eCompanyName, ListingDatastore::Today).toString() : QString();

    if (d->controller) {
        clearExtensions();
        addExtensions(d->controller->getExtensions(d->symbol));
    }

    if (!noRequest)
        sendHistoricalRequest(false);

    if (store && !d->storeConnected) {
        connect(store, &ListingDatastore::valuesChanged, this, &ChartWidget::valuesChanged, Qt::UniqueConnection);
        d->storeConnected = true;
    }

    if (store) {
        const QVariant ask = store->getValue(id, ListingFieldIds::eAsk, ListingDatastore::Today);
        const QVariant bid = store->getValue(id, ListingFieldIds::eBid, ListingDatastore::Today);
        d->halted = store->getValue(id, ListingFieldIds::eHalted, ListingDatastore::Today).toBool();
        d->ask = ask.toFloat();
        d->bid = bid.toFloat();
        d->askValid = ask.isValid() && !ask.isNull();
        d->bidValid = bid.isValid() && !bid.isNull();
    } else {
        d->halted = false;
        d->ask = d->bid = 0;
        d->askValid = d->bidValid = false;
    }
    emit notifyPropAskChanges();
    emit notifyPropBidChanges();
    // A bar hovered before the switch belongs to the listing left; the legend
    // shows the new listing's previous day until the mouse moves again.
    d->hoverTime = QDateTime();
    refreshAllProps();
    update();
}

ListingId ChartWidget::getListingId() const
{
    return d->listingId;
}

void ChartWidget::setResolutionID(int id, bool rebuildOnly)
{
    if (id < 0 || id > 5) {
        qCWarning(lcChart) << "Refusing chart resolution id" << id;
        return;
    }
    d->resolutionId = id;
    if (rebuildOnly) {
        updateDataSet(false);
    } else {
        d->zoomReset = true;
        sendHistoricalRequest(false);
    }
    emit notifyPropTimeChanges();
    emit notifyResolutionChanges();
}

int ChartWidget::getResolutionID() const
{
    return d->resolutionId;
}

int ChartWidget::defaultResolutionForTimeframe(int timeframeId)
{
    if (timeframeId < 0 || timeframeId > 13)
        return -1;
    return kTimeframeDefaultResolution[timeframeId];
}

void ChartWidget::setTimeframeID(int id, bool rebuildOnly)
{
    const int resolution = defaultResolutionForTimeframe(id);
    if (resolution < 0) {
        qCWarning(lcChart) << "Refusing chart timeframe id" << id;
        return;
    }
    d->timeframeId = id;
    if (rebuildOnly) {
        updateDataSet(false);
    } else {
        d->zoomReset = true;
        d->resolutionId = resolution;
        sendHistoricalRequest(false);
    }
    emit notifyTimeframeChanges();
    emit notifyResolutionChanges();
}

int ChartWidget::getTimeframeID() const
{
    return d->timeframeId;
}

void ChartWidget::sendHistoricalRequest(bool resend)
{
    d->resent = resend;
    clearData();
    if (d->listingId.isNull())
        return;
    if (d->request)
        disconnect(d->request, nullptr, this, nullptr);
    d->request = new QMChartDataCompoundRequest(
        d->listingId, ChartDataFrameIntervalEnum::Type(d->timeframeId),
        toHistoricalPriceDataResolution(Resolutions(d->resolutionId)), kMinBarsBeforeFrame, d->provider);
    connect(d->request, &QMChartDataCompoundRequest::finished, this, &ChartWidget::onRangeData);
    connect(d->request, &QMChartDataCompoundRequest::updateProgress, this, &ChartWidget::onLoadingProgressUpdates);
    d->loading = true;
    d->userMessage = MSG_LOADING;
    emit notifyUserMessage();
    emit notifyMessageVisible();
}

bool ChartWidget::showExtendedHours() const
{
    return d->showExtendedHours;
}

bool ChartWidget::getShowAlerts() const
{
    return d->showAlerts;
}

void ChartWidget::setShowAlerts(bool show)
{
    if (d->showAlerts == show)
        return;
    d->showAlerts = show;
    emit showAlertsChanged();
}

bool ChartWidget::getShowEvents() const
{
    return d->showEvents;
}

void ChartWidget::setShowEvents(bool show)
{
    if (d->showEvents == show)
        return;
    d->showEvents = show;
    emit showEventsChanged();
    // The markers read the flag when they paint.
    update();
}

bool ChartWidget::getShowNews() const
{
    return d->showNews;
}

void ChartWidget::setShowNews(bool show)
{
    if (d->showNews == show)
        return;
    d->showNews = show;
    emit showNewsChanged();
    // The markers read the flag when they paint.
    update();
}

void ChartWidget::setShowExtendedHours(bool action)
{
    d->showExtendedHours = action;
    applyPaneFlags();
    updateDataSet(false);
    update();
    emit notifyShowExtendedHours();
}

void ChartWidget::saveDefaultTimeframeAndResolution()
{
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        const QString prefix = Profile::instance()->getProfileUsername();
        settings.setValue(prefix + kChartTimeframeKey, d->timeframeId);
        settings.setValue(prefix + kChartResolutionKey, d->resolutionId);
        settings.setValue(prefix + kChartShowAlertsKey, d->showAlerts);
        settings.setValue(prefix + kChartShowEventsKey, d->showEvents);
        settings.setValue(prefix + kChartShowNewsKey, d->showNews);
    }
    if (d->controller)
        d->controller->saveIndicatorsAsDefault(d->symbol);
    emit defaultTimeframeAndResolutionSaved();
}

// ---------------------------------------------------------------- history

void ChartWidget::onLoadingProgressUpdates(float progress)
{
    d->userMessage = MSG_LOADING_WITH_PROGRESS.arg(int(progress * 100));
    emit notifyUserMessage();
    emit notifyMessageVisible();
}

void ChartWidget::onRangeData(HistoricalPriceData data, int rangeDataStartIndex,
                              MarketDataRequest::ErrorCode errorCode)
{
    d->request = nullptr;
    if (errorCode == MarketDataRequest::NoError) {
        mergeData(data, rangeDataStartIndex);
        d->offset = 0;
        updateDataSet(d->zoomReset);
        qCDebug(lcChart) << "Range updated. Received: " << data.time.size() << " bars";
        if (data.time.isEmpty()) {
            d->userMessage = MSG_NODATA;
            emit notifyUserMessage();
            emit notifyMessageVisible();
        } else {
            d->userMessage.clear();
            emit notifyUserMessage();
            // The message is gone: a binding on messageVisible must hear it.
            emit notifyMessageVisible();
        }
    } else {
        if (errorCode == MarketDataRequest::ConnectionError)
            qCCritical(lcChart) << "Network error on range update.";
        else if (errorCode == MarketDataRequest::Canceled)
            qCDebug(lcChart) << "Range update aborted.";
        else
            qCCritical(lcChart) << "Unknown error on range update.";

        if (d->resent) {
            Utilities::logChart(QStringLiteral("Already sent request twice. Aborting automatic resending..."));
            d->userMessage = MSG_ERROR;
            emit notifyUserMessage();
            emit notifyMessageVisible();
        } else {
            Utilities::logChart(QStringLiteral("Automatically resending request..."));
            sendHistoricalRequest(true);
            // The resend is in flight: the chart is still loading.
            return;
        }
    }
    d->loading = false;
}

void ChartWidget::mergeData(const HistoricalPriceData &data, int first)
{
    d->raw.clear();
    const int n = data.time.size();
    first = std::max(0, std::min(first, n));
    // Columns of a parsed reply all have the bars' count; a short one would be
    // a parser fault, so the shortest column bounds what is taken.
    const int count = std::min({n, data.open.size(), data.close.size(), data.high.size(), data.low.size(),
                                data.volume.size()});
    const size_t take = size_t(std::max(0, count - first));
    auto copy = [first, take](auto &dst, const auto &src) {
        dst.reserve(take);
        dst.insert(dst.end(), src.constBegin() + first, src.constBegin() + first + int(take));
    };
    copy(d->raw.open, data.open);
    copy(d->raw.close, data.close);
    copy(d->raw.high, data.high);
    copy(d->raw.low, data.low);
    copy(d->raw.volume, data.volume);
    copy(d->raw.times, data.time);
}

void ChartWidget::clearData()
{
    d->visual.clear();
    d->barCount = 0;
    d->offset = 0;
}

bool ChartWidget::isLoading() const
{
    return d->loading;
}

// ---------------------------------------------------------------- shown bars

void ChartWidget::calculateVisualData()
{
    const BarSeries &raw = d->raw;
    if (raw.size() == 0)
        return;
    d->visual.clear();

    if (d->showExtendedHours || d->resolutionId == Daily) {
        d->visual.appendFrom(raw, 0, raw.size());
    } else {
        // Regular hours only. Each day with its own offset, so the window does
        // not slip by an hour across a daylight-saving change.
        const qint64 last = raw.times.back();
        for (qint64 day = (raw.times.front() / kDayMs) * kDayMs; day < last; day += kDayMs) {
            const qint64 base = marketMidnightOfUtcDay(day);
            const size_t lo = lowerBound(raw.times, base + kRegularStartMs);
            const size_t hi = lowerBound(raw.times, base + kRegularEndMs);
            if (lo < hi)
                d->visual.appendFrom(raw, lo, hi);
        }
    }

    if (d->showEmptyCandles && d->resolutionId != Daily && d->visual.size() > 0)
        insertEmptyCandles();
}

void ChartWidget::insertEmptyCandle(size_t at, float close, qint64 time)
{
    BarSeries &v = d->visual;
    const auto pos = std::ptrdiff_t(at);
    v.open.insert(v.open.begin() + pos, close);
    v.close.insert(v.close.begin() + pos, close);
    v.low.insert(v.low.begin() + pos, close);
    v.high.insert(v.high.begin() + pos, close);
    v.volume.insert(v.volume.begin() + pos, 0.0f);
    v.times.insert(v.times.begin() + pos, time);
}

void ChartWidget::insertEmptyCandles()
{
    BarSeries &v = d->visual;
    const qint64 sessionStart = d->showExtendedHours ? kPreMarketStartMs : kRegularStartMs;
    const qint64 sessionEnd = d->showExtendedHours ? kAfterHoursEndMs : kRegularEndMs;
    const qint64 interval = resolutionVal();
    const qint64 now = nowMs();
    const qint64 lastTime = v.times.back();

    // The gaps are filled into a new series in one pass, so that a long range
    // moves no vector tails.
    BarSeries out;
    const size_t reserve = v.size() + v.size() / 4;
    out.open.reserve(reserve);
    out.close.reserve(reserve);
    out.low.reserve(reserve);
    out.high.reserve(reserve);
    out.volume.reserve(reserve);
    out.times.reserve(reserve);
    auto appendEmpty = [&out](float close, qint64 time) {
        out.open.push_back(close);
        out.close.push_back(close);
        out.low.push_back(close);
        out.high.push_back(close);
        out.volume.push_back(0.0f);
        out.times.push_back(time);
    };
    auto appendBar = [&out, &v](size_t i) {
        out.open.push_back(v.open[i]);
        out.close.push_back(v.close[i]);
        out.low.push_back(v.low[i]);
        out.high.push_back(v.high[i]);
        out.volume.push_back(v.volume[i]);
        out.times.push_back(v.times[i]);
    };

    size_t copied = 0; // bars of v already in out
    for (qint64 day = (v.times.front() / kDayMs) * kDayMs; day < lastTime; day += kDayMs) {
        const qint64 base = marketMidnightOfUtcDay(day);
        const qint64 start = base + sessionStart;
        const qint64 end = base + sessionEnd;
        const size_t f = std::max(lowerBound(v.times, start), copied);
        const size_t g = std::max(lowerBound(v.times, end), f);

        // Bars before this day's session (left over from an earlier day's
        // window) are taken as they are.
        while (copied < f)
            appendBar(copied++);

        // The session's bars, with the gaps between neighbours filled.
        for (size_t j = f; j < g; ++j) {
            appendBar(j);
            if (j + 1 < g) {
                qint64 t = v.times[j];
                const qint64 u = v.times[j + 1];
                while (u > t + interval) {
                    t += interval;
                    appendEmpty(v.close[j], t);
                }
            }
        }
        copied = g;

        // The closing candle takes the close of the bar before it; with no
        // earlier bar there is nothing to close. The gap up to it is filled
        // when the day has bars of its own.
        if (out.times.empty())
            continue;
        qint64 closingTime = 0;
        if (end <= now)
            closingTime = end;
        else if (now > start && lastTime + interval < now)
            closingTime = now;
        else
            continue;
        const float close = out.close.back();
        if (g > f) {
            for (qint64 t = out.times.back(); closingTime > t + interval;) {
                t += interval;
                appendEmpty(close, t);
            }
        }
        appendEmpty(close, closingTime);
    }
    while (copied < v.size())
        appendBar(copied++);
    d->visual = std::move(out);

    // Opens the next empty bar on the next bar boundary, then every interval.
    d->updateTimer.setInterval(int(interval));
    const QTime local = TimeZone::currentLocalDateTime().time();
    const qint64 intoBar = (qint64(local.minute()) * 60000 + qint64(local.second()) * 1000) % interval;
    QTimer::singleShot(int(interval - intoBar), this, &ChartWidget::startUpdateTimer);
}

void ChartWidget::applyPaneFlags()
{
    for (ChartSpace *space : qAsConst(d->spaces)) {
        if (d->resolutionId == Daily) {
            space->setFlags(ChartSpace::KeepDrawingsVisible);
            space->resetFlags(ChartSpace::ExtendedHours);
        } else {
            space->resetFlags(ChartSpace::KeepDrawingsVisible);
            if (d->showExtendedHours)
                space->setFlags(ChartSpace::ExtendedHours);
            else
                space->resetFlags(ChartSpace::ExtendedHours);
        }
    }
}

void ChartWidget::updateDataSet(bool resetView)
{
    d->zoomReset = false;
    qint64 t0 = 0;
    qint64 t1 = 0;
    const bool keepZoom = d->preserveZoom && !resetView;
    const bool autoPan = d->autoPan;
    if (keepZoom) {
        t0 = d->timeline.modelToTime(d->xMin);
        t1 = d->timeline.modelToTime(d->xMax);
    }

    calculateVisualData();
    d->timeline.reset(d->offset, resolutionVal(), d->visual.times);
    d->priceRenderer->setData(d->offset, d->visual.open, d->visual.close, d->visual.low, d->visual.high);
    d->volumeRenderer->setData(d->offset, d->visual.open, d->visual.close, d->visual.volume);
    applyPaneFlags();

    const size_t n = d->visualBars();
    ChartSpace *price = d->spaces.at(0);
    if (n == 0) {
        const float h = std::max(std::min(0.0f, d->maxBarCount / 2), d->minBarCount / 2);
        d->xMin = -h;
        d->xMax = h;
        d->firstBarTime = QDateTime();
        d->lastBarTime = QDateTime();
        for (ChartSpace *space : qAsConst(d->laidOutSpaces))
            space->resetFlags(ChartSpace::LeftValueAxis | ChartSpace::RightValueAxis | ChartSpace::TimeAxis);
        price->resetFlags(ChartSpace::ValueCursor);
    } else {
        const float w = std::max(d->minBarCount, std::min(float(n), d->maxBarCount));
        d->xMin = float(n) - w;
        d->xMax = float(n);
        qint64 first = 0;
        qint64 last = 0;
        d->timeline.getBounds(first, last);
        d->firstBarTime = marketTime(first);
        d->lastBarTime = marketTime(last);
        for (ChartSpace *space : qAsConst(d->laidOutSpaces)) {
            space->setFlags(ChartSpace::LeftValueAxis | ChartSpace::RightValueAxis);
            space->resetFlags(ChartSpace::TimeAxis);
        }
        if (!d->laidOutSpaces.isEmpty())
            d->laidOutSpaces.last()->setFlags(ChartSpace::TimeAxis);
        price->setFlags(ChartSpace::ValueCursor);
        const float lastClose = d->visual.close.back();
        price->setYValueCursor(QColor(lastClose < d->visual.open.back() ? kDownColor : kUpColor), lastClose);
    }
    d->barCount = n;
    updateBounds();

    if (n > 0) {
        const float scaleX = price->getTransformInfo()->scaleX;
        const float g = scaleX > 0 ? std::ceil(float(kCandleGapPx) / scaleX) : 0.0f;
        const float s = g + (float(n) - d->xMax);
        d->xMin -= s > 0 ? s : 1;
        resumeAutoPan();
    }

    if (keepZoom && t1 > 0 && n > 0) {
        qint64 b0 = 0;
        qint64 b1 = 0;
        d->timeline.getBounds(b0, b1);
        const qint64 c0 = std::max(b0, std::min(t0, b1));
        const qint64 c1 = std::max(b0, std::min(t1, b1));
        if (c0 != c1) {
            const float m0 = d->timeline.timeToModel(c0);
            const float m1 = d->timeline.timeToModel(c1);
            if (d->autoPan != autoPan) {
                d->autoPan = autoPan;
                emit autoPanChanged();
            }
            applyPanLimits(m0, m1);
            updateBounds();
        }
    }
    emit dataChanged();
}

// ---------------------------------------------------------------- live bars

void ChartWidget::onTradeOccured(ListingId listingId, float price, int volume, qlonglong ts)
{
    if (d->listingId.isNull() || d->listingId != listingId)
        return;
    if (d->userMessage == MSG_NODATA) {
        d->userMessage.clear();
        emit notifyUserMessage();
        emit notifyMessageVisible();
    }
    BarSeries &v = d->visual;
    const qint64 interval = resolutionVal();
    size_t k = 1;
    bool opens = v.size() == 0;
    qint64 barTime = ts - ts % interval;
    if (interval == kDayMs) {
        // A daily bar opens at New York midnight of the trade's New York date.
        const QDate date = MarketData::marketDate(ts);
        barTime = MarketData::marketTimeToMSecs(date, QTime(0, 0));
        opens = opens || date > MarketData::marketDate(v.times.back());
    } else {
        opens = opens || ts >= v.times.back() + interval;
    }
    if (opens) {
        v.open.push_back(price);
        v.close.push_back(price);
        v.low.push_back(price);
        v.high.push_back(price);
        v.volume.push_back(float(volume));
        v.times.push_back(barTime);
        d->lastBarTime = marketTime(ts);
        if (!d->firstBarTime.isValid())
            d->firstBarTime = marketTime(barTime);
        d->barCount += 1;
        k = 2;
    } else {
        v.close.back() = price;
        if (!(v.low.back() < price))
            v.low.back() = price;
        if (!(v.high.back() > price))
            v.high.back() = price;
        v.volume.back() += float(volume);
    }
    if (d->loading)
        return;

    k = std::min<size_t>(k, d->barCount);
    d->timeline.updateData(d->barCount - k, v.open.size() - k, k, v.times);

    ChartSpace *pricePane = d->spaces.at(0);
    if (ts >= d->lastCursorTradeTime) {
        pricePane->setFlags(ChartSpace::ValueCursor);
        pricePane->setYValueCursor(QColor(v.close.back() >= v.open.back() ? kUpColor : kDownColor), price);
        d->lastCursorTradeTime = ts;
    }
    if (opens && d->barCount == 1) {
        // The first bar of an empty chart: the axes appear with it.
        for (ChartSpace *space : qAsConst(d->laidOutSpaces))
            space->setFlags(ChartSpace::LeftValueAxis | ChartSpace::RightValueAxis);
        if (!d->laidOutSpaces.isEmpty())
            d->laidOutSpaces.last()->setFlags(ChartSpace::TimeAxis);
    }
    update();
    for (ChartSpace *space : qAsConst(d->laidOutSpaces))
        space->update();
    emit dataChanged();

    const int paneId = getChartSpaceId(d->cursor);
    if (paneId >= 0) {
        const TransformInfo *t = d->spaces.at(paneId)->getTransformInfo();
        updateProps(t->invOffsetX + t->invScaleX * float(d->cursor.x()));
    }
    if (d->autoPan)
        resumeAutoPan();
}

bool ChartWidget::sessionOpenAt(qint64 ms) const
{
    const QDateTime wall = MarketData::marketDateTime(ms);
    const QDate date = wall.date();
    if (date.dayOfWeek() >= Qt::Saturday)
        return false;
    if (d->provider && d->provider->isMarketClosed(date))
        return false;
    const qint64 intoDay = qint64(wall.time().msecsSinceStartOfDay());
    const qint64 start = d->showExtendedHours ? kPreMarketStartMs : kRegularStartMs;
    const qint64 end = d->showExtendedHours ? kAfterHoursEndMs : kRegularEndMs;
    return intoDay >= start && intoDay < end;
}

void ChartWidget::onUpdateTimer()
{
    // Empty bars mark time only while the market trades in the shown hours:
    // none at night, on a weekend or on a holiday.
    const qint64 now = nowMs();
    if (d->visual.size() > 0 && sessionOpenAt(now))
        onTradeOccured(d->listingId, d->visual.close.back(), 0, now);
    else
        update();
}

void ChartWidget::startUpdateTimer()
{
    d->updateTimer.start();
}

void ChartWidget::valuesChanged(ListingId listingId, QList<int> fields, QVariantList values)
{
    if (d->listingId.isNull() || d->listingId != listingId)
        return;
    const int n = std::min(fields.size(), values.size());
    bool previousDayChanged = false;
    for (int i = 0; i < n; ++i) {
        switch (fields.at(i)) {
        case ListingFieldIds::ePrevDayOpen:
        case ListingFieldIds::ePrevDayClose:
            previousDayChanged = true;
            break;
        case ListingFieldIds::eHalted:
            d->halted = values.at(i).toBool();
            break;
        case ListingFieldIds::eAsk:
            d->ask = values.at(i).toFloat();
            d->askValid = true;
            emit notifyPropAskChanges();
            break;
        case ListingFieldIds::eBid:
            d->bid = values.at(i).toFloat();
            d->bidValid = true;
            emit notifyPropBidChanges();
            break;
        default:
            break;
        }
    }
    if (previousDayChanged && !d->hoverTime.isValid())
        refreshAllProps();
}

// ---------------------------------------------------------------- streams

const std::vector<float> &ChartWidget::openStream() const
{
    return d->visual.open;
}

const std::vector<float> &ChartWidget::closeStream() const
{
    return d->visual.close;
}

const std::vector<float> &ChartWidget::minStream() const
{
    return d->visual.low;
}

const std::vector<float> &ChartWidget::maxStream() const
{
    return d->visual.high;
}

const std::vector<float> &ChartWidget::volumeStream() const
{
    return d->visual.volume;
}

const std::vector<qint64> &ChartWidget::timeStream() const
{
    return d->visual.times;
}

void ChartWidget::getOpenStream(std::vector<float> &out)
{
    copyStream(d->visual.open, out);
}

void ChartWidget::getCloseStream(std::vector<float> &out)
{
    copyStream(d->visual.close, out);
}

void ChartWidget::getMinStream(std::vector<float> &out)
{
    copyStream(d->visual.low, out);
}

void ChartWidget::getMaxStream(std::vector<float> &out)
{
    copyStream(d->visual.high, out);
}

void ChartWidget::getVolumeStream(std::vector<float> &out)
{
    copyStream(d->visual.volume, out);
}

int ChartWidget::offsetToVisualData() const
{
    return d->offset;
}

Timeline *ChartWidget::getTimeline()
{
    return &d->timeline;
}

void ChartWidget::getDateRangeAndResolution(QDateTime &start, QDateTime &end, int &interval)
{
    start = d->firstBarTime;
    end = d->lastBarTime;
    interval = int(resolutionVal());
}

void ChartWidget::getDataTimeBounds(QDateTime &start, QDateTime &end)
{
    start = d->firstBarTime;
    end = d->lastBarTime;
}

bool ChartWidget::getPrevDayData(float &prevDayOpen, float &prevDayClose, float &high, float &low, float &volume,
                                 float &bid, float &ask)
{
    ListingDatastore *store = d->store();
    if (!store)
        return false;
    const ListingId id = d->listingId;
    prevDayOpen = store->getValue(id, ListingFieldIds::ePrevDayOpen, ListingDatastore::Today).toFloat();
    prevDayClose = store->getValue(id, ListingFieldIds::ePrevDayClose, ListingDatastore::Today).toFloat();
    high = store->getValue(id, ListingFieldIds::eHigh, ListingDatastore::PreviousDay).toFloat();
    low = store->getValue(id, ListingFieldIds::eLow, ListingDatastore::PreviousDay).toFloat();
    volume = store->getValue(id, ListingFieldIds::eVolume, ListingDatastore::PreviousDay).toFloat();
    bid = store->getValue(id, ListingFieldIds::eBid, ListingDatastore::PreviousDay).toFloat();
    ask = store->getValue(id, ListingFieldIds::eAsk, ListingDatastore::PreviousDay).toFloat();
    return true;
}

void ChartWidget::getChartTimeOpenClose(qint64 time, qint64 &barTime, float &open, float &close)
{
    const std::vector<qint64> &times = d->visual.times;
    const std::ptrdiff_t k = std::ptrdiff_t(lowerBound(times, time)) - 1;
    if (k >= 0 && size_t(k) < times.size()) {
        barTime = times[size_t(k)];
        open = d->visual.open[size_t(k)];
        close = d->visual.close[size_t(k)];
    } else {
        barTime = time;
        open = 0;
        close = 0;
    }
}

QString ChartWidget::getSymbolName() const
{
    return d->symbol;
}

qint64 ChartWidget::resolutionVal() const
{
    return kResolutionMs[std::max(0, std::min(d->resolutionId, 5))];
}

HistoricalPriceDataResolution ChartWidget::toHistoricalPriceDataResolution(Resolutions resolution)
{
    static const int counts[] = {1, 2, 5, 15, 30};
    if (resolution >= 0 && resolution <= 4)
        return HistoricalPriceDataResolution{counts[resolution], HistoricalPriceDataResolution::Minutes};
    return HistoricalPriceDataResolution{1, HistoricalPriceDataResolution::Days};
}

// ---------------------------------------------------------------- visible range

void ChartWidget::applyPanLimits(float a, float b)
{
    const float w = b - a;
    const float n = float(d->barCount);
    const float lo = -w / 2;
    const float hi = n + w / 2;
    if (a < lo) {
        a = lo;
        b = lo + w;
    }
    if (hi < b) {
        d->xMin = hi - w;
        d->xMax = hi;
    } else {
        d->xMin = std::max(a, lo);
        d->xMax = b;
    }
}

void ChartWidget::setBounds(float xMin, float xMax, bool autoPan)
{
    if (d->autoPan != autoPan) {
        d->autoPan = autoPan;
        emit autoPanChanged();
    }
    applyPanLimits(xMin, xMax);
    updateBounds();
}

bool ChartWidget::isAutoPanEnabled() const
{
    return d->autoPan;
}

void ChartWidget::updateBounds()
{
    const qint64 interval = resolutionVal();
    for (ChartSpace *space : qAsConst(d->spaces))
        space->setXBounds(d->firstBarTime, interval, d->xMin, d->xMax);
    update();
}

float ChartWidget::convertGapFromPixelsToCandles() const
{
    const float scaleX = d->spaces.at(0)->getTransformInfo()->scaleX;
    const float gap = scaleX > 0 ? std::ceil(float(kCandleGapPx) / scaleX) : 0.0f;
    return gap + (float(d->visualBars()) - d->xMax);
}

void ChartWidget::resumeAutoPan()
{
    const float s = convertGapFromPixelsToCandles();
    d->xMin += s;
    d->xMax += s;
    if (!d->autoPan) {
        d->autoPan = true;
        emit autoPanChanged();
    }
    applyPanLimits(d->xMin, d->xMax);
    updateBounds();
}

float ChartWidget::getMinBarCount() const
{
    return d->minBarCount;
}

float ChartWidget::maxBarDistance() const
{
    return d->maxBarDistance;
}

float ChartWidget::minBarDistance() const
{
    return d->minBarDistance;
}

// ---------------------------------------------------------------- status and values

QString ChartWidget::userMessage() const
{
    return d->userMessage;
}

bool ChartWidget::messageVisible() const
{
    return !d->userMessage.isEmpty();
}

void ChartWidget::setUserMessage(const QString &text)
{
    d->userMessage = text;
    emit notifyUserMessage();
    emit notifyMessageVisible();
}

void ChartWidget::clearUserMessage()
{
    d->userMessage.clear();
    emit notifyUserMessage();
    emit notifyMessageVisible();
}

void ChartWidget::updateProps(float x)
{
    d->hoverTime = QDateTime();
    if (x >= 0 && x < float(d->barCount)) {
        d->hoverTime = marketTime(d->timeline.modelToTime(x));
        const size_t i = size_t(d->offset) + size_t(x);
        if (i < d->visual.size()) {
            d->hoverOpen = d->visual.open[i];
            d->hoverClose = d->visual.close[i];
            d->hoverHigh = d->visual.high[i];
            d->hoverLow = d->visual.low[i];
            d->hoverVolume = d->visual.volume[i];
        }
    }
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

QString ChartWidget::numberText(float value) const
{
    return QLocale().toString(double(value), 'g', 6);
}

QString ChartWidget::getPropTime() const
{
    if (d->hoverTime.isValid())
        return d->hoverTime.toString(d->resolutionId <= 3 ? QStringLiteral("hh:mm:ss") : QStringLiteral("yyyy.MM.dd"));
    // The previous trading day, named in English whatever the system locale.
    const QDate today = MarketData::marketDate(nowMs());
    int m = 1;
    while (d->provider && d->provider->isMarketClosed(today.addDays(-m)) && m < 366)
        ++m;
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(today.addDays(-m), QStringLiteral("ddd MMM d, yyyy"));
}

namespace {
enum PrevValue { PrevOpen, PrevClose, PrevHigh, PrevLow, PrevVolume };
}

#define CHART_PREV_VALUE(which, hoverValue, text)                                                                     \
    if (d->hoverTime.isValid())                                                                                       \
        return text(hoverValue);                                                                                      \
    float values[7] = {};                                                                                             \
    if (!const_cast<ChartWidget *>(this)->getPrevDayData(values[0], values[1], values[2], values[3], values[4],     \
                                                         values[5], values[6]))                                       \
        return QString();                                                                                             \
    return text(values[which]);

QString ChartWidget::getPropOpen() const
{
    CHART_PREV_VALUE(PrevOpen, d->hoverOpen, numberText)
}

QString ChartWidget::getPropClose() const
{
    CHART_PREV_VALUE(PrevClose, d->hoverClose, numberText)
}

QString ChartWidget::getPropHigh() const
{
    CHART_PREV_VALUE(PrevHigh, d->hoverHigh, numberText)
}

QString ChartWidget::getPropLow() const
{
    CHART_PREV_VALUE(PrevLow, d->hoverLow, numberText)
}

QString ChartWidget::getPropVolume() const
{
    CHART_PREV_VALUE(PrevVolume, d->hoverVolume, Utilities::stringFromNumber)
}

#undef CHART_PREV_VALUE

QString ChartWidget::getPropAsk() const
{
    return d->askValid ? numberText(d->ask) : QString();
}

QString ChartWidget::getPropBid() const
{
    return d->bidValid ? numberText(d->bid) : QString();
}

// ---------------------------------------------------------------- panes and layout

ChartSpace *ChartWidget::createSpace()
{
    auto *space = new ChartSpace(this);
    d->spaces.append(space);
    space->setFlags(ChartSpace::LeftValueAxis | ChartSpace::RightValueAxis);
    space->setHorizontalGridMode(ChartSpace::GridMajor);
    space->setVerticalGridMode(ChartSpace::GridMajorMinor);
    space->setSize(0, d->minPaneHeight);
    space->setGridlineOpacity(d->gridlineOpacity);
    space->setXBounds(d->firstBarTime, resolutionVal(), d->xMin, d->xMax);
    connect(this, &ChartWidget::themeChanged, space, &ChartSpace::updateTheme);
    for (ChartExtensionInterface *ext : qAsConst(d->extensions)) {
        if (!ext->getOwner())
            space->registerExtension(ext);
    }
    updateLayout();
    return space;
}

void ChartWidget::deleteSpace(ChartSpace *space)
{
    const int i = d->spaces.indexOf(space);
    if (i >= 2) {
        d->spaces.removeAt(i);
        disconnect(this, nullptr, space, nullptr);
    }
    updateLayout();
}

void ChartWidget::hideSpace(ChartSpace *space)
{
    if (d->spaces.indexOf(space) >= 2)
        space->setVisible(false);
    updateLayout();
}

void ChartWidget::showSpace(ChartSpace *space)
{
    if (d->spaces.indexOf(space) >= 2)
        space->setVisible(true);
    updateLayout();
}

ChartSpace *ChartWidget::getChartSpace(int index) const
{
    if (index < 0 || index >= d->spaces.size())
        return nullptr;
    return d->spaces.at(index);
}

int ChartWidget::getChartSpaceId(const QPointF &p) const
{
    for (ChartSpace *space : qAsConst(d->laidOutSpaces)) {
        if (space->boundingRect().contains(p))
            return d->spaces.indexOf(space);
    }
    return -1;
}

ChartSpace *ChartWidget::getChartSpace(const QPointF &p) const
{
    return getChartSpace(getChartSpaceId(p));
}

QRectF ChartWidget::visibleSpacesBoundingRect() const
{
    QRectF r;
    for (ChartSpace *space : qAsConst(d->laidOutSpaces))
        r = r.isNull() ? space->boundingRect() : r.united(space->boundingRect());
    return r.isNull() ? QRectF(0, 0, 0, 0) : r;
}

void ChartWidget::updateLayout()
{
    const float W = float(double(width()) - double(d->leftMargin) - double(d->rightMargin));
    const float H = float(double(height()) - double(d->topMargin) - double(d->bottomMargin));
    if (H < 0)
        return;
    if (2 * d->minPaneHeight >= H)
        d->minPaneHeight = H / 2;

    int maxPanes = 2;
    if (d->minPaneHeight > 0)
        maxPanes += std::max(0, int((H - 250) / d->minPaneHeight));
    maxPanes = std::min(maxPanes, d->spaces.size());

    d->laidOutSpaces.clear();
    for (ChartSpace *space : qAsConst(d->spaces)) {
        if (d->laidOutSpaces.size() >= maxPanes)
            break;
        if (space->visible())
            d->laidOutSpaces.append(space);
    }

    float T = 0;
    for (ChartSpace *space : qAsConst(d->laidOutSpaces))
        T += space->height();

    if (T > H) {
        int fixedBefore = 0;
        for (;;) {
            const float avail = H - float(fixedBefore) * d->minPaneHeight;
            const float scale = avail / T;
            T = 0;
            int fixed = 0;
            for (ChartSpace *space : qAsConst(d->laidOutSpaces)) {
                const float h = space->height();
                if (d->minPaneHeight >= h || d->minPaneHeight >= h * scale) {
                    space->setSize(W, d->minPaneHeight);
                    ++fixed;
                } else {
                    space->setSize(W, h * scale);
                    T += h * scale;
                }
            }
            fixedBefore = fixed;
            if (!(scale < 1) || T <= 0)
                break;
        }
    } else if (T > 0) {
        for (ChartSpace *space : qAsConst(d->laidOutSpaces))
            space->setSize(W, space->height() * H / T);
    }

    float y = d->topMargin;
    for (ChartSpace *space : qAsConst(d->laidOutSpaces)) {
        space->setPos(d->leftMargin, y);
        space->setFlags(ChartSpace::LeftValueAxis | ChartSpace::RightValueAxis);
        space->resetFlags(ChartSpace::TimeAxis);
        y += space->height();
    }
    d->chartArea = QRectF(d->leftMargin, d->topMargin, W, H);
    if (!d->laidOutSpaces.isEmpty())
        d->laidOutSpaces.last()->setFlags(ChartSpace::TimeAxis);

    d->minBarCount = W / d->maxBarDistance;
    d->maxBarCount = W / d->minBarDistance;

    if (!d->initialRangeSet) {
        d->initialRangeSet = true;
        const float e = std::max(std::min(d->maxBarCount / 2, float(d->barCount)), d->minBarCount / 2);
        d->xMin = float(d->barCount) - e;
        d->xMax = float(d->barCount) + e;
    }
    // The panes' transforms follow their new rectangles.
    updateBounds();
    emit notifyOverflow();
    update();
}

int ChartWidget::getSplitID(const QPointF &p) const
{
    for (int i = 0; i + 1 < d->laidOutSpaces.size(); ++i) {
        const ChartSpace *space = d->laidOutSpaces.at(i);
        const float b = space->y() + space->height();
        if (b - d->splitGap / 2 < p.y() && p.y() < b + d->splitGap / 2)
            return i;
    }
    return -1;
}

void ChartWidget::setSplitAt(int i, float y)
{
    if (i < 0 || i + 1 >= d->laidOutSpaces.size())
        return;
    const float W = float(double(width()) - double(d->leftMargin) - double(d->rightMargin));
    ChartSpace *upper = d->laidOutSpaces.at(i);
    ChartSpace *lower = d->laidOutSpaces.at(i + 1);
    const float top = upper->y();
    const float bottom = lower->y() + lower->height();
    y = std::min(y, bottom - d->minPaneHeight);
    y = std::max(y, top + d->minPaneHeight);
    upper->setSize(W, y - top);
    lower->setPos(d->leftMargin, y);
    lower->setSize(W, bottom - y);
    updateLayout();
}

bool ChartWidget::getOverflow() const
{
    return d->laidOutSpaces.size() < d->spaces.size();
}

void ChartWidget::setChartGridlineOpacity(float opacity)
{
    d->gridlineOpacity = opacity;
    for (ChartSpace *space : qAsConst(d->spaces))
        space->setGridlineOpacity(opacity);
    update();
}

// ---------------------------------------------------------------- zoom, cursor, selection

void ChartWidget::zoom(float center, float factor)
{
    float a = 0;
    float b = 0;
    d->spaces.at(0)->getXBounds(a, b);
    const float r = b - a;
    if (std::fabs(r) <= kFloatEpsilon)
        return;
    float f = factor;
    if (d->limitChartZoom) {
        const float n = float(d->visualBars());
        f = std::min(factor, d->maxBarCount / r);
        f = std::min(f, n / r);
        f = std::max(f, d->minBarCount / r);
    }
    const float a2 = (a - center) * f + center;
    const float b2 = (b - center) * f + center;
    if (d->autoPan) {
        d->autoPan = false;
        emit autoPanChanged();
    }
    applyPanLimits(a2, b2);
    updateBounds();
}

void ChartWidget::zoom(bool directionOut)
{
    if (d->zoomReset && directionOut && d->limitChartZoom)
        return;
    zoom((d->xMin + d->xMax) / 2, directionOut ? 1.1f : 0.91f);
    d->zoomReset = false;
}

void ChartWidget::resetZoom()
{
    updateDataSet(true);
    d->zoomReset = true;
}

void ChartWidget::setSelection(const QPointF &start, const QPointF &end)
{
    d->selectionStart = start;
    d->selectionEnd = end;
}

void ChartWidget::invalidateCursor()
{
    d->cursor = QPointF(0, 0);
}

void ChartWidget::setPaintMethod(ChartWidget::PaintMethod method)
{
    qCDebug(lcChart) << "setPaintmethod " << int(method);
    d->priceRenderer->setPaintMethod(int(method));
    update();
}

// ---------------------------------------------------------------- drawings

void ChartWidget::setChartController(ChartController *controller)
{
    if (d->controller)
        disconnect(d->controller, nullptr, this, nullptr);
    d->controller = controller;
    if (controller) {
        connect(controller, &ChartController::extensionAdded, this, &ChartWidget::addExtension,
                Qt::UniqueConnection);
        connect(controller, &ChartController::extensionRemoved, this, &ChartWidget::removeExtension,
                Qt::UniqueConnection);
    }
    clearExtensions();
    if (controller)
        addExtensions(controller->getExtensions(d->symbol));
}

ChartController *ChartWidget::getChartController() const
{
    return d->controller;
}

void ChartWidget::setToolManager(ChartToolManager *toolManager)
{
    d->toolManager = toolManager;
}

void ChartWidget::addExtension(QString symbol, ChartExtensionDataPtr ext)
{
    if (symbol.isEmpty() || symbol != d->symbol || !ext)
        return;
    const int index = ext->getChartSpaceIndex();
    if (index >= d->spaces.size() || index < -1) {
        qCWarning(lcChart) << "Drawing" << ext->getExtensionClass() << "of" << symbol << "names pane" << index
                           << "of" << d->spaces.size() << "; not shown";
        return;
    }
    QObject *obj = ObjectFactory::create(ext->getExtensionClass(), this);
    auto *e = qobject_cast<ChartExtensionInterface *>(obj);
    if (!e) {
        qCWarning(lcChart) << "Unknown drawing class" << ext->getExtensionClass() << "of" << symbol
                           << "; not shown";
        delete obj;
        return;
    }
    d->extensions.append(e);
    e->init(d->toolManager, index >= 0 ? d->spaces.at(index) : nullptr);
    e->setDataStorage(ext);
    if (ChartSpace *owner = e->getOwner()) {
        owner->registerExtension(e);
    } else {
        for (ChartSpace *space : qAsConst(d->spaces))
            space->registerExtension(e);
    }
    update();
}

void ChartWidget::removeExtension(QString symbol, ChartExtensionDataPtr ext)
{
    if (symbol.isEmpty() || symbol != d->symbol)
        return;
    for (int i = 0; i < d->extensions.size(); ++i) {
        ChartExtensionInterface *e = d->extensions.at(i);
        if (e->getDataStorage() != ext)
            continue;
        removeEventFilter(e);
        e->setSelectionState(ChartExtensionInterface::NotSelected);
        e->updateInfo(nullptr, nullptr);
        d->extensions.removeAt(i);
        for (ChartSpace *space : qAsConst(d->spaces))
            space->unregisterExtension(e);
        e->deleteLater();
        update();
        return;
    }
}

void ChartWidget::addExtensions(const QVector<ChartExtensionDataPtr> &extensions)
{
    for (const ChartExtensionDataPtr &ext : extensions)
        addExtension(d->symbol, ext);
}

void ChartWidget::clearExtensions()
{
    const QList<ChartExtensionInterface *> all = d->extensions;
    d->extensions.clear();
    for (ChartExtensionInterface *e : all) {
        removeEventFilter(e);
        e->setSelectionState(ChartExtensionInterface::NotSelected);
        e->updateInfo(nullptr, nullptr);
        for (ChartSpace *space : qAsConst(d->spaces))
            space->unregisterExtension(e);
        e->deleteLater();
    }
    update();
}

void ChartWidget::getExtensions(QVector<ChartExtensionInterface *> &out)
{
    out = d->extensions.toVector();
}

ChartExtensionInterface *ChartWidget::getExtension(ChartExtensionDataPtr ext)
{
    for (ChartExtensionInterface *e : qAsConst(d->extensions)) {
        if (e->getDataStorage() == ext)
            return e;
    }
    return nullptr;
}

void ChartWidget::clearDrawings()
{
    if (d->symbol.isEmpty() || !d->controller)
        return;
    d->controller->executeCommand(d->symbol, new DeleteExtensionsCommand(d->symbol, d->controller));
}

void ChartWidget::executeCommand(QUndoCommand *command)
{
    if (!d->controller) {
        delete command;
        return;
    }
    d->controller->executeCommand(d->symbol, command);
}

void ChartWidget::undo()
{
    if (d->controller)
        d->controller->undo(d->symbol);
}

void ChartWidget::redo()
{
    if (d->controller)
        d->controller->redo(d->symbol);
}

// ---------------------------------------------------------------- markers

void ChartWidget::addIndicator(QSharedPointer<ChartIndicator> indicator)
{
    d->spaces.at(0)->addIndicator(indicator);
}

void ChartWidget::removeIndicator(QSharedPointer<ChartIndicator> indicator)
{
    d->spaces.at(0)->removeIndicator(indicator);
}

void ChartWidget::getIndicators(QVector<QSharedPointer<ChartIndicator>> &out, IndicatorType type)
{
    d->spaces.at(0)->getIndicators(out, type);
}

void ChartWidget::setIndicators(QList<QSharedPointer<ChartIndicator>> &list, IndicatorType type)
{
    d->spaces.at(0)->setIndicators(list, type);
}

void ChartWidget::clearIndicators(IndicatorType type)
{
    d->spaces.at(0)->clearIndicators(type);
}

// ---------------------------------------------------------------- input

bool ChartWidget::event(QEvent *event)
{
    update();
    return QQuickPaintedItem::event(event);
}

void ChartWidget::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    update();
}

void ChartWidget::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    update();
}

void ChartWidget::wheelEvent(QWheelEvent *event)
{
    event->accept();
    update();
}

void ChartWidget::cursorMoved(const QPointF &pos)
{
    const QPointF p(std::round(pos.x()), std::round(pos.y()));
    const int id = getChartSpaceId(p);
    if (id < 0) {
        d->cursor = QPointF(0, 0);
        updateProps(-1);
    } else {
        d->cursor = p;
        const TransformInfo *t = d->spaces.at(id)->getTransformInfo();
        updateProps(t->invOffsetX + t->invScaleX * float(p.x()));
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
    if (event->type() == QEvent::HoverLeave) {
        d->cursor = QPointF(0, 0);
        updateProps(-1);
        update();
        return;
    }
    cursorMoved(event->posF());
}

// ---------------------------------------------------------------- painting

QFont ChartWidget::adjustedToFit(QFont font, const QString &text, const QRectF &rect, int flags) const
{
    const QRect r(int(std::round(rect.x())), int(std::round(rect.y())), int(std::round(rect.width())),
                  int(std::round(rect.height())));
    const QRect b = QFontMetrics(font).boundingRect(r, flags, text);
    if (b.height() <= 0 || b.width() <= 0)
        return font;
    const qreal k = std::min({rect.height() / b.height(), rect.width() / b.width(), qreal(1)});
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(k * font.pixelSize())));
    else
        font.setPointSizeF(font.pointSizeF() * k);
    return font;
}

void ChartWidget::paint(QPainter *painter)
{
    ChartSpace *price = d->spaces.at(0);
    const qint64 spacing = GridUtils::getTimeSpacingMS(
        qint64(price->getMinLabelSpacing() * price->getTransformInfo()->invScaleX * float(resolutionVal())));
    const QString format = getAppropriateFormat(spacing);

    for (ChartSpace *space : qAsConst(d->laidOutSpaces))
        space->paint(painter, &d->timeline, ChartSpace::LayerBackground);
    paintWatermark(painter);
    for (ChartSpace *space : qAsConst(d->laidOutSpaces))
        space->paint(painter, &d->timeline, ChartSpace::LayerContent);

    painter->setPen(QPen(QBrush(d->splitterColor), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    for (int i = 0; i + 1 < d->laidOutSpaces.size(); ++i) {
        const ChartSpace *space = d->laidOutSpaces.at(i);
        const qreal y = space->y() + space->height();
        painter->drawLine(QPointF(0, y), QPointF(width(), y));
    }

    if (d->halted)
        painter->fillRect(visibleSpacesBoundingRect(), QColor(255, 0, 0, 40));

    paintCursor(painter, format);
    paintSelection(painter);
}

void ChartWidget::paintWatermark(QPainter *painter)
{
    painter->save();
    const QRectF R = visibleSpacesBoundingRect();
    const qreal factor = StyleManager::getFontFactor();
    QFont f1 = d->symbolFont;
    f1.setPixelSize(std::max(1, int(f1.pixelSize() * factor)));
    QFont f2 = d->companyFont;
    f2.setPixelSize(std::max(1, int(f2.pixelSize() * factor)));
    const QRectF half(R.x(), R.y(), R.width(), R.height() / 2);
    f1 = adjustedToFit(f1, d->symbol, half, Qt::TextWordWrap);
    f2 = adjustedToFit(f2, d->companyName, half, Qt::TextWordWrap);
    painter->setPen(QPen(QBrush(d->watermarkColor), 3));
    painter->setFont(f1);
    painter->drawText(QRect(int(R.x()), int(R.y()), int(R.width()), int(R.height() / 2)),
                      Qt::AlignHCenter | Qt::AlignBottom, d->symbol);
    painter->setFont(f2);
    painter->drawText(QRect(int(R.x()), int(R.y() + R.height() / 2), int(R.width()), int(R.height() / 2)),
                      Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, d->companyName);
    painter->restore();
}

void ChartWidget::paintCursor(QPainter *painter, const QString &format)
{
    const QPen linePen = thinPen(QColor(QStringLiteral("#c8dbe7")));
    const QPen textPen = thinPen(QColor(QStringLiteral("#2280c0")));
    const QBrush labelBrush(QColor(QStringLiteral("#ffffff")));

    const int id = getChartSpaceId(d->cursor);
    if (id < 0)
        return;
    QFont font = d->labelFont;
    font.setPixelSize(std::max(1, int(font.pixelSize() * StyleManager::getFontFactor())));
    painter->save();
    painter->setFont(font);

    const qreal x0 = d->chartArea.x();
    const qreal y0 = d->chartArea.y();
    const qreal w = d->chartArea.width();
    const qreal h = d->chartArea.height();
    const qreal cx = d->cursor.x();
    const qreal cy = d->cursor.y();
    const qreal s = d->markerSize;
    const qreal t30 = 0.57735 * s;

    if (d->cursorCrossLines) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(linePen);
        const QPointF horizontal[8] = {{x0, cy}, {x0 - s, cy + t30}, {x0 - s, cy - t30}, {x0, cy},
                                       {x0 + w, cy}, {x0 + w + s, cy - t30}, {x0 + w + s, cy + t30}, {x0 + w, cy}};
        const QPointF vertical[8] = {{cx, y0}, {cx + t30, y0 - s}, {cx - t30, y0 - s}, {cx, y0},
                                     {cx, y0 + h}, {cx - t30, y0 + h + s}, {cx + t30, y0 + h + s}, {cx, y0 + h}};
        painter->drawPolyline(horizontal, 8);
        painter->drawPolyline(vertical, 8);
    }

    if (d->barCount != 0) {
        const QFontMetricsF metrics(font);
        const qreal fh = metrics.height();
        const TransformInfo *t = d->spaces.at(id)->getTransformInfo();
        const float v = t->invOffsetY + t->invScaleY * float(cy);
        QString valueText;
        if (id == 1) {
            valueText = QString::number(double(v), 'f', 0);
        } else {
            const int decimals = v > 1000 ? 2 : (v > 100 ? 3 : 4);
            valueText = FormatNumeric::movingDecimals(v, 2, decimals, true, false);
        }
        const qreal tw = metrics.horizontalAdvance(valueText);
        const qint64 time = d->timeline.modelToTime(t->invOffsetX + t->invScaleX * float(cx));
        const QString timeText = marketTime(time).toString(format);
        const qreal ttw = metrics.horizontalAdvance(timeText);
        const qreal gx = s + d->labelGapX;
        const qreal gy = s + d->labelGapY;
        const QRectF left(x0 - tw - gx, cy - fh / 2, tw, fh);
        const QRectF right(x0 + w + gx, cy - fh / 2, tw, fh);
        const QRectF top(cx - ttw / 2, y0 - fh - gy, ttw, fh);
        const QRectF bottom(cx - ttw / 2, y0 + h + gy, ttw, fh);
        painter->setPen(Qt::NoPen);
        painter->setBrush(labelBrush);
        for (const QRectF &r : {left, right, top, bottom})
            painter->drawRect(r);
        painter->setPen(textPen);
        painter->setBrush(Qt::NoBrush);
        painter->drawText(left, Qt::AlignRight | Qt::AlignVCenter, valueText);
        painter->drawText(right, Qt::AlignLeft | Qt::AlignVCenter, valueText);
        painter->drawText(top, Qt::AlignCenter, timeText);
        painter->drawText(bottom, Qt::AlignCenter, timeText);
    }
    painter->restore();
}

void ChartWidget::paintSelection(QPainter *painter)
{
    if (d->selectionStart.isNull() || d->selectionEnd.isNull())
        return;
    // A band dragged leftwards is the same band.
    const qreal startX = std::min(d->selectionStart.x(), d->selectionEnd.x());
    const qreal endX = std::max(d->selectionStart.x(), d->selectionEnd.x());
    const int x1 = int(std::max(startX, d->chartArea.left()));
    const int x2 = int(std::min(endX, d->chartArea.right()));
    if (x2 <= x1)
        return;
    painter->fillRect(QRectF(x1, d->chartArea.y(), x2 - x1, d->chartArea.height()), d->selectionColor);
}

void ChartWidget::updateTheme()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    const bool light = settings.value(THEME_KEY, QStringLiteral("light")).toString()
        == QLatin1String("light");
    d->splitterColor = QColor(light ? "#e6e6e6" : "#535e70");
    d->watermarkColor = QColor(light ? "#e6e6e6" : "#3e4853");
    d->selectionColor = light ? QColor(120, 120, 120, 40) : QColor(255, 255, 255, 40);

    const bool fixedWidth = settings.value(chartFixedCandleWidth, false).toBool();
    const bool border = settings.value(chartCandleBorder, false).toBool();
    const QColor borderColor(light ? "#000000" : "#ffffff");
    d->priceRenderer->setFixedCandleWidth(fixedWidth);
    d->volumeRenderer->setFixedCandleWidth(fixedWidth);
    d->priceRenderer->setDrawCandleBorder(border);
    d->volumeRenderer->setDrawCandleBorder(border);
    d->priceRenderer->setCandleBorderColor(borderColor);
    d->volumeRenderer->setCandleBorderColor(borderColor);

    const bool emptyCandles = settings.value(chartShowEmptyCandles, true).toBool();
    d->preserveZoom = settings.value(chartPreserveZoom, true).toBool();
    d->cursorCrossLines = settings.value(chartCursorCrossLines, true).toBool();
    d->limitChartZoom = settings.value(chartLimitZoom, true).toBool();
    if (emptyCandles != d->showEmptyCandles) {
        d->showEmptyCandles = emptyCandles;
        updateDataSet(false);
    }
    update();
}

// ---------------------------------------------------------------- test hooks

void ChartWidget::visibleRangeForTest(float &xMin, float &xMax) const
{
    xMin = d->xMin;
    xMax = d->xMax;
}

float ChartWidget::maxBarCountForTest() const
{
    return d->maxBarCount;
}

void ChartWidget::setBarCountLimitsForTest(float minBars, float maxBars)
{
    d->minBarCount = minBars;
    d->maxBarCount = maxBars;
}

float ChartWidget::minPaneHeightForTest() const
{
    return d->minPaneHeight;
}

QList<ChartSpace *> ChartWidget::laidOutSpacesForTest() const
{
    return d->laidOutSpaces;
}

QRectF ChartWidget::chartAreaForTest() const
{
    return d->chartArea;
}

quint64 ChartWidget::barCountForTest() const
{
    return d->barCount;
}

bool ChartWidget::updateTimerActiveForTest() const
{
    return d->updateTimer.isActive();
}

int ChartWidget::updateTimerIntervalForTest() const
{
    return d->updateTimer.interval();
}

bool ChartWidget::isHaltedForTest() const
{
    return d->halted;
}
