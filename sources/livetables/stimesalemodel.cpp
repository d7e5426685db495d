#include "stimesalemodel.h"

#include <formatnumeric.h>
#include <marketdataprovider.h>
#include <qmtradesdatacompoundrequest.h>
#include <settings.h>
#include <timezone.h>
#include <utilities.h>

#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <tuple>

namespace {

const QString SHOW_PREVIOUS_TRADES_KEY = QStringLiteral("showPreviousTrades");
constexpr qint64 MS_PER_SECOND = 1000;

qint64 wholeSecond(qint64 msecs)
{
    return msecs - msecs % MS_PER_SECOND;
}

// Trades services answer in whole seconds: a trade is told apart from another
// by its second, price and size.
using TradeKey = std::tuple<qint64, float, qint64>;

TradeKey keyOf(qint64 time, float price, double size)
{
    return TradeKey(wholeSecond(time), price, std::llround(size));
}

TradeKey keyOf(const STimeSaleItem &item)
{
    return keyOf(item.getTime().toLongLong(), item.getPrice().toFloat(), item.getSize().toDouble());
}

// A trade's tick against the next older one: 1 up, -1 down, 0 level.
int directionOf(const STimeSaleItem &newer, const STimeSaleItem &older)
{
    const float newerPrice = newer.getPrice().toFloat();
    const float olderPrice = older.getPrice().toFloat();
    if (olderPrice > newerPrice)
        return -1;
    if (newerPrice > olderPrice)
        return 1;
    return 0;
}

} // namespace

STimeSaleModel::STimeSaleModel(MarketDataProvider *provider, QObject *parent)
    : QAbstractListModel(parent)
    , m_provider(provider)
{
    qRegisterMetaType<HistoricalTimeAndSalesData>("HistoricalTimeAndSalesData");
    if (provider)
        connect(provider, &MarketDataProvider::tradeOccurred, this, &STimeSaleModel::onLiveDataReceived);
    connect(this, &QAbstractItemModel::rowsInserted, this, &STimeSaleModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &STimeSaleModel::countChanged);
}

STimeSaleModel::~STimeSaleModel() = default;

QDateTime STimeSaleModel::newYorkWallClock(qint64 msecsSinceEpoch)
{
    return TimeZone::marketWallTimeAt(msecsSinceEpoch);
}

qint64 STimeSaleModel::currentNewYorkDayStart()
{
    // New York midnight as local wall time, then as an instant.
    const QDateTime newYorkMidnight(TimeZone::currentMarketWallTime().date(), QTime(0, 0), Qt::UTC);
    const QDateTime localWall = newYorkMidnight.addSecs(-TimeZone::getOffset());
    return QDateTime(localWall.date(), localWall.time(), Qt::LocalTime).toMSecsSinceEpoch();
}

int STimeSaleModel::getDirection(int row) const
{
    if (row < 0 || row >= count())
        return 0;
    return m_rows[row]->getDirection();
}

int STimeSaleModel::rowCount(const QModelIndex &parent) const
{
    // A list: rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant STimeSaleModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= count())
        return QVariant();
    const STimeSaleItem &item = *m_rows[row];
    switch (role) {
    case TimeRole:
        return newYorkWallClock(item.getTime().toLongLong()).time().toString(QStringLiteral("hh:mm:ss"));
    case PriceRole:
        return FormatNumeric::movingDecimals(item.getPrice().toFloat(), 2, 4, true, false);
    case SizeRole:
        if (item.getSize().toInt() < 1)
            return QStringLiteral("-");
        return item.getSize();
    case DirectionRole:
        return item.getDirection();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> STimeSaleModel::roleNames() const
{
    return {{TimeRole, "time"}, {PriceRole, "price"}, {SizeRole, "size"}, {DirectionRole, "direction"}};
}

void STimeSaleModel::setListingId(ListingId listing)
{
    Q_ASSERT(QThread::currentThread() == thread());
    removeAllRows();
    forgetRequests();
    m_listing = listing;
    if (listing.isNull())
        return;

    if (!showPreviousTrades())
        return;
    auto *request = new QMTradesDataCompoundRequest(listing, m_provider, this);
    watchRequest(request, HistoryRequest());
}

bool STimeSaleModel::showPreviousTrades()
{
    const QString path = Utilities::getMainSettingsFilePath();
    QFileInfo file(path);
    const QDateTime modified = file.exists() ? file.lastModified() : QDateTime();
    const qint64 size = file.exists() ? file.size() : -1;
    if (m_settingsSize >= 0 && modified == m_settingsModified && size == m_settingsSize)
        return m_showPreviousTrades;
    m_showPreviousTrades = Settings(path).value(SHOW_PREVIOUS_TRADES_KEY, true).toBool();
    // Read after the settings object made the file, so the next call finds
    // it unchanged.
    file.refresh();
    m_settingsModified = file.lastModified();
    m_settingsSize = file.size();
    return m_showPreviousTrades;
}

void STimeSaleModel::clearData()
{
    removeAllRows();
    forgetRequests();
}

void STimeSaleModel::loadMoreHistoricalData()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_listing.isNull() || !m_requests.isEmpty())
        return;

    HistoryRequest record;
    record.loadMore = true;
    QDateTime end;
    if (m_rows.empty()) {
        end = TimeZone::currentMarketWallTime();
    } else {
        record.windowEnd = m_rows.back()->getTime().toLongLong();
        end = newYorkWallClock(record.windowEnd);
    }
    sendLoadMore(end, record);
}

void STimeSaleModel::sendLoadMore(const QDateTime &end, const HistoryRequest &record)
{
    const QDateTime start = end.addSecs(-LOAD_MORE_SECONDS);
    auto *request = new QMTradesDataCompoundRequest(m_listing, start, end, m_provider, nullptr);
    watchRequest(request, record);
}

void STimeSaleModel::watchRequest(QMTradesDataCompoundRequest *request, const HistoryRequest &record)
{
    const quint64 id = ++m_nextRequestId;
    const bool wasPending = isHistoryPending();
    m_requests.insert(id, record);
    connect(request, &QMTradesDataCompoundRequest::finished, this,
            [this, id](const HistoricalTimeAndSalesData &data, MarketDataRequest::ErrorCode code) {
                onHistoryRequestFinished(id, data, code);
            });
    // A request reports before it goes; one that goes without reporting
    // must not hold the next one back.
    connect(request, &QObject::destroyed, this, [this, id] { forgetRequest(id); });
    if (!wasPending)
        emit historyPendingChanged();
}

void STimeSaleModel::forgetRequest(quint64 id)
{
    if (m_requests.remove(id) > 0 && m_requests.isEmpty())
        emit historyPendingChanged();
}

void STimeSaleModel::forgetRequests()
{
    // Their answers no longer belong to the rows; they are dropped when they
    // come.
    if (m_requests.isEmpty())
        return;
    m_requests.clear();
    emit historyPendingChanged();
}

void STimeSaleModel::onHistoryRequestFinished(quint64 id, const HistoricalTimeAndSalesData &data,
                                              MarketDataRequest::ErrorCode code)
{
    const auto it = m_requests.find(id);
    if (it == m_requests.end())
        return;
    const HistoryRequest request = it.value();
    forgetRequest(id);
    if (code != MarketDataRequest::NoError || data.time.isEmpty())
        return;
    if (mergeHistory(data, &request) > 0 || !request.loadMore || request.stepBack || request.windowEnd < 0)
        return;
    // The window ends in the oldest row's second, and a service that
    // includes its end sends that second back. When nothing else came, the
    // request stopped there rather than looking further back, and the next
    // "Earlier" would ask for the same window again: look again from the
    // second before, whose trades the rows do not hold.
    const qint64 heldSecond = wholeSecond(request.windowEnd);
    const bool onlyHeldSecond = std::all_of(data.time.cbegin(), data.time.cend(),
                                            [heldSecond](qint64 time) { return time >= heldSecond; });
    if (!onlyHeldSecond || m_rows.empty() || m_rows.back()->getTime().toLongLong() != request.windowEnd)
        return;
    HistoryRequest record = request;
    record.stepBack = true;
    sendLoadMore(newYorkWallClock(heldSecond - MS_PER_SECOND), record);
}

void STimeSaleModel::onHistoricalDataReceived(const HistoricalTimeAndSalesData &data, MarketDataRequest::ErrorCode code)
{
    if (code != MarketDataRequest::NoError || data.time.isEmpty())
        return;
    mergeHistory(data, nullptr);
}

int STimeSaleModel::mergeHistory(const HistoricalTimeAndSalesData &data, const HistoryRequest *request)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Trades the rows already hold. From `overlapFrom` on, a trade that
    // matches one of `held` (one for one) is left out; from `cutoff` on,
    // every trade is, as the live feed has delivered it.
    qint64 overlapFrom = LLONG_MAX;
    qint64 cutoff = LLONG_MAX;
    std::map<TradeKey, int> held;
    if (request && request->loadMore && request->windowEnd >= 0) {
        // The window ends in the oldest row's second: that second's rows.
        overlapFrom = wholeSecond(request->windowEnd);
        for (auto it = m_rows.crbegin(); it != m_rows.crend(); ++it) {
            const qint64 time = (*it)->getTime().toLongLong();
            if (time >= overlapFrom + MS_PER_SECOND)
                break;
            if (time >= overlapFrom)
                ++held[keyOf(**it)];
        }
    } else if (request && !request->loadMore && request->liveSeen) {
        cutoff = request->firstLiveTime;
        overlapFrom = wholeSecond(cutoff);
        for (const STimeSaleItem &item : request->firstSecondTrades)
            ++held[keyOf(item)];
    }

    const qint64 todayStart = currentNewYorkDayStart();
    const int count = std::min({data.time.size(), data.price.size(), data.volume.size()});
    int searchStart = 0;
    int inserted = 0;
    // Into an empty table (a listing just opened) the trades go in as one
    // insertion, in the order and with the directions they get one by one:
    // told row by row, the view would follow each of them.
    const bool intoEmpty = m_rows.empty();
    Rows batch;
    for (int i = count - 1; i >= 0; --i) {
        const qint64 time = data.time.at(i);
        if (time < todayStart)
            continue; // an earlier New York day
        const float price = data.price.at(i);
        const float volume = data.volume.at(i);
        if (time >= overlapFrom) {
            const auto match = held.find(keyOf(time, price, volume));
            if (match != held.end() && match->second > 0) {
                --match->second;
                continue;
            }
            if (time >= cutoff)
                continue;
        }
        if (intoEmpty) {
            const int row = rowFor(batch, quint64(time), searchStart, SameTime::Below);
            if (row < int(batch.size()))
                searchStart = row;
            batch.insert(batch.begin() + row, std::make_unique<STimeSaleItem>(time, price, volume));
        } else {
            insert(STimeSaleItem(time, price, volume), &searchStart, SameTime::Below);
        }
        ++inserted;
    }
    if (!batch.empty()) {
        // Each row's direction is against the next older one; the oldest
        // row has none to go by.
        for (size_t row = 1; row < batch.size(); ++row)
            batch[row - 1]->setDirection(directionOf(*batch[row - 1], *batch[row]));
        beginInsertRows(QModelIndex(), 0, int(batch.size()) - 1);
        m_rows = std::move(batch);
        endInsertRows();
    }
    return inserted;
}

int STimeSaleModel::rowFor(const Rows &rows, quint64 time, int searchStart, SameTime sameTime)
{
    // The rows are ordered newest first, so the first row from the search
    // start that the item goes above is found by bisection.
    const bool below = sameTime == SameTime::Below;
    const int start = qBound(0, searchStart, int(rows.size()));
    const auto found = std::partition_point(rows.begin() + start, rows.end(),
                                            [time, below](const std::unique_ptr<STimeSaleItem> &row) {
                                                const quint64 rowTime = row->getTime().toULongLong();
                                                return rowTime > time || (below && rowTime == time);
                                            });
    return int(found - rows.begin());
}

void STimeSaleModel::onLiveDataReceived(const ListingId &listing, float price, int size, qint64 time)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_listing.isNull() || listing != m_listing)
        return;
    const STimeSaleItem item(time, price, size);

    // The latest trades on their way may hold this one too.
    for (HistoryRequest &request : m_requests) {
        if (request.loadMore)
            continue;
        if (!request.liveSeen) {
            request.liveSeen = true;
            request.firstLiveTime = time;
        }
        if (wholeSecond(time) == wholeSecond(request.firstLiveTime))
            request.firstSecondTrades.append(item);
    }

    int searchStart = 0;
    insert(item, &searchStart);
}

void STimeSaleModel::insert(STimeSaleItem item, int *searchStart, SameTime sameTime)
{
    const int rows = count();
    if (rows == 0) {
        beginInsertRows(QModelIndex(), 0, 0);
        m_rows.push_back(std::make_unique<STimeSaleItem>(std::move(item)));
        endInsertRows();
        return;
    }

    const int row = rowFor(m_rows, item.getTime().toULongLong(), *searchStart, sameTime);
    const auto found = m_rows.begin() + row;

    if (row < rows) {
        beginInsertRows(QModelIndex(), row, row);
        m_rows.insert(found, std::make_unique<STimeSaleItem>(std::move(item)));
        endInsertRows();
        *searchStart = row;
        if (row > 0)
            checkAndSetItemDirection(row);
        checkAndSetItemDirection(row + 1);
        return;
    }

    // Older than every row from the search start: the new bottom row.
    beginInsertRows(QModelIndex(), rows, rows);
    m_rows.push_back(std::make_unique<STimeSaleItem>(std::move(item)));
    endInsertRows();
    checkAndSetItemDirection(rows);
}

void STimeSaleModel::checkAndSetItemDirection(int row)
{
    if (row < 1 || row >= count())
        return;
    setItemDirection(row - 1, directionOf(*m_rows[row - 1], *m_rows[row]));
}

void STimeSaleModel::setItemDirection(int row, int direction)
{
    m_rows[row]->setDirection(direction);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

void STimeSaleModel::addData(const STimeSaleItem &item)
{
    beginInsertRows(QModelIndex(), count(), count());
    m_rows.push_back(std::make_unique<STimeSaleItem>(item));
    endInsertRows();
}

void STimeSaleModel::addNewData(const STimeSaleItem &item)
{
    beginInsertRows(QModelIndex(), 0, 0);
    m_rows.push_front(std::make_unique<STimeSaleItem>(item));
    endInsertRows();
}

void STimeSaleModel::removeAllRows()
{
    if (m_rows.empty())
        return;
    beginRemoveRows(QModelIndex(), 0, count() - 1);
    m_rows.clear();
    endRemoveRows();
}
