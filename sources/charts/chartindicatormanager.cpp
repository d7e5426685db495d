/*
 * Turns rows of a news list and an events list into chart markers and keeps one map of markers per
 * kind, keyed by the id of the item that created each marker. A row goes through newsRow or
 * eventsRow into place, which finds its bar and then either merges it into a nearby marker or has
 * addIndicator make a new one. onChartDataChanged runs whole lists through this path, and the
 * insert slots run just the new rows. Items merged into a marker have no key of their own, so
 * renumbering and story lookup go by the creating item. Nothing is placed until setChart has
 * supplied a chart.
 */
#include "chartindicatormanager.h"

#include "chartspace.h"
#include "chartwidget.h"
#include "timeline.h"
#include "transforminfo.h"

#include <eventsmodel.h>
#include <newsmodel.h>

#include <QHoverEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

// A new item joins a marker whose bar centre lies this many pixels or less
// to its right (and less than one pixel to its left).
constexpr unsigned kMergeDistance = 10;

// Brings pointer positions to whole pixels before the hit tests, so hovering and double clicking
// test the same point for the same spot.
QPointF rounded(const QPointF &p)
{
    return QPointF(std::round(p.x()), std::round(p.y()));
}

} // namespace

ChartIndicatorManager::ChartIndicatorManager(ListingDatastore *datastore, NewsModel *newsModel,
                                             EventsModel *eventsModel, QObject *parent)
    : QObject(parent)
    , m_datastore(datastore)
    , m_newsModel(newsModel)
    , m_eventsModel(eventsModel)
{
    // Either list may be null; its signals are then left unconnected, and the rebuild skips it.
    if (m_newsModel) {
        connect(m_newsModel, &QAbstractItemModel::rowsInserted, this, &ChartIndicatorManager::onNewsModelRowsInserted);
        connect(m_newsModel, &QAbstractItemModel::rowsRemoved, this, &ChartIndicatorManager::onNewsModelRowsRemoved);
        connect(m_newsModel, &QAbstractItemModel::dataChanged, this, &ChartIndicatorManager::onNewsDataChanged);
    }
    if (m_eventsModel) {
        connect(m_eventsModel, &QAbstractItemModel::rowsInserted, this,
                &ChartIndicatorManager::onEventsModelRowsInserted);
        connect(m_eventsModel, &QAbstractItemModel::rowsRemoved, this,
                &ChartIndicatorManager::onEventsModelRowsRemoved);
        connect(m_eventsModel, &QAbstractItemModel::dataChanged, this, &ChartIndicatorManager::onEventsDataChanged);
    }
}

ChartIndicatorManager::~ChartIndicatorManager() = default;

void ChartIndicatorManager::setChart(ChartWidget *chart)
{
    m_chart = chart;
    // With a null chart the pointer is already cleared at this point, so the slots and
    // processTrade return early from here on.
    if (!m_chart)
        return;
    chart->installEventFilter(this);
    connect(chart, &ChartWidget::dataChanged, this, &ChartIndicatorManager::onChartDataChanged);
    // The chart may already hold bars, in which case no further signal need come; this direct call
    // builds the markers at once. On a chart without bars it returns, and a later dataChanged does
    // the work.
    onChartDataChanged();
}

QMap<qint64, QSharedPointer<ChartIndicator>> &ChartIndicatorManager::markersOf(IndicatorType type)
{
    return type == IndicatorNews ? m_newsMarkersById : m_eventMarkersById;
}

// Converts an item's date-time once and answers later calls from the cache. The id alone decides:
// if the same id comes back with another date-time, the first one still counts. News and events
// pass separate hashes because their ids may coincide.
qint64 ChartIndicatorManager::timeOf(QHash<qint64, qint64> &times, qint64 id, const QDateTime &dateTime)
{
    auto it = times.find(id);
    if (it == times.end())
        it = times.insert(id, dateTime.toMSecsSinceEpoch());
    return it.value();
}

// Gathers what place needs from one news row. The row must be within the list, since at() does not
// accept an index out of range; the callers bound their loops by the list's size.
ChartIndicatorManager::Row ChartIndicatorManager::newsRow(int row)
{
    const NewsItem &item = m_newsModel->getData().at(row);
    Row out;
    out.id = qint64(item.getNewsId());
    out.time = timeOf(m_newsTimes, out.id, item.getDateTime());
    out.text = item.getHeadline();
    out.number = m_newsModel->data(m_newsModel->index(row), NewsModel::NumRole).toInt();
    out.row = row;
    return out;
}

// The events counterpart of newsRow, with the same demand on the row index. It also fills in the
// event type, which a news row leaves at its default.
ChartIndicatorManager::Row ChartIndicatorManager::eventsRow(int row)
{
    // Held in a local so that the item reference taken from it stays valid until the function
    // returns.
    const QList<EventsItem> rows = m_eventsModel->getData();
    const EventsItem &item = rows.at(row);
    Row out;
    out.id = item.getEventId();
    out.time = timeOf(m_eventTimes, out.id, item.getDateTime());
    out.text = item.getEvent();
    out.number = m_eventsModel->data(m_eventsModel->index(row), EventsModel::NumRole).toInt();
    out.eventType = item.getType();
    // Event markers get index 0 whatever their row is; only openStory reads the index, and it
    // looks at news markers alone.
    out.row = 0;
    return out;
}

// Expects a chart, which the callers have checked. The neighbour test uses the time of the bar,
// not of the item, so two items within one bar get the same centre and merge at any zoom.
void ChartIndicatorManager::place(IndicatorType type, const Row &row, bool atFront)
{
    qint64 barTime = 0;
    float open = 0;
    float close = 0;
    m_chart->getChartTimeOpenClose(row.time, barTime, open, close);
    const qint64 key = checkItemNeighbors(type, barTime);
    if (key < 0) {
        addIndicator(type, barTime, open, close, row.text, row.number, row.id, row.eventType, row.row);
        return;
    }
    // A merge changes only the marker's contents: it keeps its key, bar time and open and close.
    // During a rebuild its remembered centre therefore stays right as well.
    if (const QSharedPointer<ChartIndicator> marker = markersOf(type).value(key))
        marker->addEvent(row.number, row.text, row.eventType, atFront);
}

void ChartIndicatorManager::addIndicator(IndicatorType type, qint64 barTime, float open, float close,
                                         const QString &text, int number, qint64 id, EventType eventType, int row)
{
    // Markers stand on pane 0, the price pane. Without a chart or that pane nothing is created,
    // and the row is dropped without a marker.
    ChartSpace *pane = m_chart ? m_chart->getChartSpace(0) : nullptr;
    if (!pane)
        return;
    auto marker = QSharedPointer<ChartIndicator>::create(type, pane, m_chart.data(), barTime, open, close, text, number,
                                                         eventType);
    marker->setIndex(row);
    m_chart->addIndicator(marker);
    m_chart->update();
    // A marker replaced under its id stays on the pane until the next clear.
    if (type == IndicatorEvents)
        m_eventMarkersById.insert(id, marker);
    else if (type == IndicatorNews)
        m_newsMarkersById.insert(id, marker);
    else
        return;
    // Lets the later rows of the same rebuild find this marker as a neighbour. Outside a rebuild
    // the centres are worked out from the map when needed, so none are stored.
    if (m_rebuilding)
        rememberCentre(id, barTime);
}

// Works in pixels, so the outcome depends on the current zoom: items that merge when zoomed out
// can get separate markers when zoomed in. Where several markers are near enough, the one with the
// lowest id is taken, not the nearest one.
qint64 ChartIndicatorManager::checkItemNeighbors(IndicatorType type, qint64 barTime)
{
    ChartSpace *pane = m_chart ? m_chart->getChartSpace(0) : nullptr;
    if (!pane)
        return -1;
    const TransformInfo *transform = pane->getTransformInfo();
    const Timeline *timeline = m_chart->getTimeline();
    // Pixel position of the middle of the bar holding t. The fraction of the model position is cut
    // off and half a bar added: position 12.3 becomes 12.5, and with scaleX 8 and offsetX 60 the
    // centre is at 160. rememberCentre repeats this formula, and the two must stay equal or a
    // rebuild would merge differently from a live insert.
    const auto centre = [transform, timeline](qint64 t) -> float {
        const double bar = double(std::trunc(timeline->timeToModel(t))) + 0.5;
        return float(bar) * transform->scaleX + transform->offsetX;
    };
    // With x at 160, a marker at 169.5 is joined (9.5 becomes 9) and so is one at 159.5 (-0.5
    // becomes 0). One at 170 gives 10 and is not; one at 158 gives -2, which turns into a huge
    // unsigned value and fails too.
    const float x = centre(barTime);
    // Toward zero, then unsigned: 0 to 9 pixels to the right.
    const auto joins = [x](float markerX) { return unsigned(int(markerX - x)) < kMergeDistance; };
    if (m_rebuilding) {
        for (const auto &entry : m_centres) {
            if (joins(entry.second))
                return entry.first;
        }
        return -1;
    }
    // Outside a rebuild the scale and offset may have changed since the markers were made, so each
    // centre is computed afresh from the marker's bar time.
    const QMap<qint64, QSharedPointer<ChartIndicator>> &markers = type == IndicatorNews ? m_newsMarkersById
                                                                                        : m_eventMarkersById;
    for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
        if (joins(centre(it.value()->getTime())))
            return it.key();
    }
    return -1;
}

// Called only from addIndicator during a rebuild, after the pane was found there, so the chart and
// pane 0 are used unchecked.
void ChartIndicatorManager::rememberCentre(qint64 key, qint64 barTime)
{
    const TransformInfo *transform = m_chart->getChartSpace(0)->getTransformInfo();
    const double bar = double(std::trunc(m_chart->getTimeline()->timeToModel(barTime))) + 0.5;
    const float x = float(bar) * transform->scaleX + transform->offsetX;
    // Keeping the vector sorted by key gives checkItemNeighbors the same search order as the
    // marker map, so both of its branches choose the same marker.
    const auto at = std::lower_bound(m_centres.begin(), m_centres.end(), key,
                                     [](const std::pair<qint64, float> &entry, qint64 k) { return entry.first < k; });
    // An id met a second time in one rebuild has replaced its marker in the map, so its centre is
    // overwritten rather than listed twice.
    if (at != m_centres.end() && at->first == key)
        at->second = x;
    else
        m_centres.insert(at, {key, x});
}

void ChartIndicatorManager::onChartDataChanged()
{
    if (!m_chart)
        return;
    const int resolutionId = m_chart->getResolutionID();
    const int timeframeId = m_chart->getTimeframeID();
    // Leaves before the new ids are stored. Otherwise a change of resolution seen while the chart
    // is still empty would count as handled, and the first bars would bring no rebuild.
    if (m_chart->openStream().empty())
        return;
    // Rebuilt on the first bars and on a new resolution or timeframe only;
    // new bars keep the markers.
    if (resolutionId == m_resolutionId && timeframeId == m_timeframeId)
        return;
    m_resolutionId = resolutionId;
    m_timeframeId = timeframeId;

    // Map and chart are cleared together for each kind, so no marker remains on the chart that the
    // map no longer knows.
    m_newsMarkersById.clear();
    m_chart->clearIndicators(IndicatorNews);
    m_eventMarkersById.clear();
    m_chart->clearIndicators(IndicatorEvents);

    m_rebuilding = true;
    m_centres.clear();
    if (m_newsModel) {
        const int rows = m_newsModel->getData().size();
        for (int row = 0; row < rows; ++row)
            place(IndicatorNews, newsRow(row), false);
    }
    // The centres carry no kind. Left in place, news centres would match events, and place would
    // then look up a news id among the event markers.
    m_centres.clear();
    if (m_eventsModel) {
        const int rows = m_eventsModel->rowCount();
        for (int row = 0; row < rows; ++row)
            place(IndicatorEvents, eventsRow(row), false);
    }
    m_centres.clear();
    m_rebuilding = false;
}

void ChartIndicatorManager::onNewsModelRowsInserted(QModelIndex parent, int first, int last)
{
    Q_UNUSED(parent)
    if (!m_chart || !m_chart->getChartSpace(0))
        return;
    // The size is read again on each pass, so a range reaching past the end of the list stops at
    // its last row.
    for (int row = first; row <= last && row < m_newsModel->getData().size(); ++row)
        place(IndicatorNews, newsRow(row), false);
}

void ChartIndicatorManager::onEventsModelRowsInserted(QModelIndex parent, int first, int last)
{
    Q_UNUSED(parent)
    if (!m_chart || !m_chart->getChartSpace(0))
        return;
    // A live event goes first in the marker it joins.
    for (int row = first; row <= last && row < m_eventsModel->rowCount(); ++row)
        place(IndicatorEvents, eventsRow(row), true);
}

// Drops all news markers, whichever rows were removed, because a marker may hold several merged
// headlines and does not belong to one row.
void ChartIndicatorManager::onNewsModelRowsRemoved(QModelIndex parent, int first, int last)
{
    Q_UNUSED(parent)
    Q_UNUSED(first)
    Q_UNUSED(last)
    if (!m_chart)
        return;
    // The remaining rows come back with the next insertion or rebuild.
    m_newsMarkersById.clear();
    m_chart->clearIndicators(IndicatorNews);
}

// Clears all event markers for the same reason. The cached item times are kept, so an id that
// returns needs no new conversion.
void ChartIndicatorManager::onEventsModelRowsRemoved(QModelIndex parent, int first, int last)
{
    Q_UNUSED(parent)
    Q_UNUSED(first)
    Q_UNUSED(last)
    if (!m_chart)
        return;
    m_eventMarkersById.clear();
    m_chart->clearIndicators(IndicatorEvents);
}

// Passes changed row numbers on to the markers. A row whose item was merged into another marker
// finds no entry under its id and is skipped, so a marker shows the number of the item that
// created it.
void ChartIndicatorManager::renumber(IndicatorType type, const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    QAbstractItemModel *model = type == IndicatorNews ? static_cast<QAbstractItemModel *>(m_newsModel)
                                                      : static_cast<QAbstractItemModel *>(m_eventsModel);
    QMap<qint64, QSharedPointer<ChartIndicator>> &markers = markersOf(type);
    if (!model || markers.isEmpty() || !topLeft.isValid() || !bottomRight.isValid())
        return;
    const int rows = model->rowCount();
    // Both ends are clamped, since newsRow and eventsRow need a row that exists.
    for (int row = std::max(0, topLeft.row()); row <= bottomRight.row() && row < rows; ++row) {
        const Row values = type == IndicatorNews ? newsRow(row) : eventsRow(row);
        if (const QSharedPointer<ChartIndicator> marker = markers.value(values.id))
            marker->setId(values.number);
    }
}

void ChartIndicatorManager::onNewsDataChanged(QModelIndex topLeft, QModelIndex bottomRight, QVector<int> roles)
{
    Q_UNUSED(roles)
    renumber(IndicatorNews, topLeft, bottomRight);
}

void ChartIndicatorManager::onEventsDataChanged(QModelIndex topLeft, QModelIndex bottomRight, QVector<int> roles)
{
    Q_UNUSED(roles)
    renumber(IndicatorEvents, topLeft, bottomRight);
}

// Refreshes the open and close of the newest event marker while its bar is still the one being
// traded. Once trades fall into a later bar the times differ and the marker keeps its last values.
// The check for an empty map must come first, because last() needs an entry.
void ChartIndicatorManager::processTrade(const ListingId &listingId, float price, int size, qint64 time)
{
    Q_UNUSED(listingId)
    Q_UNUSED(price)
    Q_UNUSED(size)
    if (m_eventMarkersById.isEmpty() || !m_chart)
        return;
    qint64 barTime = 0;
    float open = 0;
    float close = 0;
    m_chart->getChartTimeOpenClose(time, barTime, open, close);
    // The newest event has the greatest id.
    const QSharedPointer<ChartIndicator> &newest = m_eventMarkersById.last();
    if (newest->getTime() == barTime)
        newest->setOpenClose(open, close);
}

// Finds the news marker under the point and opens its headline. The loop runs to the end instead
// of stopping at a hit, so of overlapping markers the one with the highest id wins, and all news
// markers lose their selection along the way.
void ChartIndicatorManager::openStory(const QPointF &point)
{
    qint64 hitKey = -1;
    QSharedPointer<ChartIndicator> hit;
    for (auto it = m_newsMarkersById.cbegin(); it != m_newsMarkersById.cend(); ++it) {
        it.value()->setSelected(false);
        if (it.value()->containsPoint(point)) {
            hitKey = it.key();
            hit = it.value();
        }
    }
    // A marker that merged several headlines opens nothing.
    if (!hit || hit->getIndex() < 0 || hit->getEventCount() != 1 || !m_newsModel)
        return;
    // Live headlines go in above the marker's row, so the row is looked up by
    // the headline's id; a headline that has left the list opens nothing.
    const QList<NewsItem> &rows = m_newsModel->getData();
    for (int row = 0; row < rows.size(); ++row) {
        if (qint64(rows.at(row).getNewsId()) == hitKey) {
            m_newsModel->openNewsAt(row);
            return;
        }
    }
}

bool ChartIndicatorManager::eventFilter(QObject *watched, QEvent *event)
{
    // Also turns events away once the chart is gone, as the guarded pointer is then null.
    if (watched != m_chart.data())
        return false;
    switch (event->type()) {
    case QEvent::HoverMove: {
        const QPointF point = rounded(static_cast<QHoverEvent *>(event)->posF());
        // The last marker under the point wins, news after events.
        QSharedPointer<ChartIndicator> hit;
        // Every marker is deselected before one is selected, so at most one stays selected across
        // both kinds, and moving to an empty spot clears the selection.
        for (const auto *markers : {&m_eventMarkersById, &m_newsMarkersById}) {
            for (const QSharedPointer<ChartIndicator> &marker : *markers) {
                marker->setSelected(false);
                if (marker->containsPoint(point))
                    hit = marker;
            }
        }
        if (hit)
            hit->setSelected(true);
        break;
    }
    case QEvent::MouseButtonDblClick:
        openStory(rounded(static_cast<QMouseEvent *>(event)->localPos()));
        break;
    default:
        break;
    }
    // False lets the chart handle the event itself as well; the filter only observes.
    return false;
}
