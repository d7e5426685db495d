#include "predefinedwatchlistmodel.h"

#include <listingchangefanout.h>
#include <listingdata.h>
#include <marketdata.h>
#include <storelockers.h>
#include <storevalues.h>
#include <technicalconstants.h>
#include <tifieldsubscription.h>
#include <timezone.h>

#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

using F = SimpleListingFieldEnum;

namespace {

// QVariant's own isNull, toFloat and toLongLong, read in place for the
// kinds the store sends for numbers: every list reads every listing of a
// full market's batch, and a call into QVariant for each read was a good
// part of that.
bool isNullValue(const QVariant &value)
{
    const QVariant::Private &d = value.data_ptr();
    switch (d.type) {
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return d.is_null;
    default:
        return value.isNull();
    }
}

float floatValue(const QVariant &value)
{
    const QVariant::Private &d = value.data_ptr();
    return d.type == QMetaType::Float ? d.data.f : value.toFloat();
}

qint64 longValue(const QVariant &value)
{
    const QVariant::Private &d = value.data_ptr();
    switch (d.type) {
    case QMetaType::LongLong:
        return d.data.ll;
    case QMetaType::Int:
        return d.data.i;
    default:
        return value.toLongLong();
    }
}

} // namespace

PredefinedWatchlistModel::PredefinedWatchlistModel(const QString &title, ListingDatastore *datastore, Compare compare,
                                                   int field, int sortOrder, bool minValueFilter, QObject *parent,
                                                   Order order)
    : LiveDataModel(title, datastore, parent, true)
    , m_compare(std::move(compare))
    , m_order(order)
    , m_minValueFilter(minValueFilter)
    , m_field(field)
{
    // After the base class's own connection to the helper: each period's
    // batch is in the rows before they are brought in line.
    ListingChangeFanOut::of(datastore)->add(this, &PredefinedWatchlistModel::datastoreValuesChanged);
    connect(dataHelper(), &LiveDataHelper::refreshValues, this, &PredefinedWatchlistModel::acceptChanges);
    connect(datastore, &ListingDatastore::tradingStarted, this, &PredefinedWatchlistModel::resetModel);

    m_sortingColumnKey = QString::number(m_field + FIELD_ROLE_BASE);
    m_sortingOrder = SortingOrder(sortOrder);
    if (m_field == F::ePercChange) {
        rebuild(ListingDatastore::Today);
    } else {
        // The lists of the day's new highs and lows only ever show today.
        m_ignoreDaySwitch = 1;
        if (m_field == F::eHigh || m_field == F::eLow)
            m_sortingOrder = Descending;
    }
}

PredefinedWatchlistModel::~PredefinedWatchlistModel() = default;

QList<ListingId> PredefinedWatchlistModel::candidates() const
{
    QList<ListingId> listings;
    listings.reserve(m_candidates.size());
    for (const QSharedPointer<LiveDataItem> &item : m_candidates)
        listings.append(item->getListingId());
    return listings;
}

int PredefinedWatchlistModel::candidateIndex(const ListingId &listing) const
{
    if (!(m_rankedIds & rankedBit(listing)))
        return -1;
    for (int i = 0; i < m_ranking.size(); ++i) {
        if (m_ranking.at(i).listing == listing)
            return i;
    }
    return -1;
}

int PredefinedWatchlistModel::placeFor(const QVariant &value, float number) const
{
    // A full market's batch walks every listing past the candidates of
    // every list; comparing floats in place of calling `compare` is what
    // keeps that cheap. A comparison with NaN is false either way.
    const int count = m_ranking.size();
    // The ranked numbers other than NaN are in order, so one that does not
    // go before the last of them goes before none: most of a batch's
    // listings are told so in one comparison.
    if (count > 0 && !std::isnan(m_ranking.at(count - 1).number)) {
        const float tail = m_ranking.at(count - 1).number;
        if ((m_order == Order::HighestFirst && !(tail < number))
            || (m_order == Order::LowestFirst && !(tail > number)))
            return count;
    }
    int position = 0;
    switch (m_order) {
    case Order::HighestFirst:
        while (position < count && !(m_ranking.at(position).number < number))
            ++position;
        break;
    case Order::LowestFirst:
        while (position < count && !(m_ranking.at(position).number > number))
            ++position;
        break;
    case Order::ByCompare:
        while (position < count && !m_compare(m_ranking.at(position).value, value))
            ++position;
        break;
    }
    return position;
}

void PredefinedWatchlistModel::removeCandidate(int index)
{
    m_candidates.removeAt(index);
    m_ranking.removeAt(index);
    m_rankedIds = 0;
    for (const Ranked &ranked : qAsConst(m_ranking))
        m_rankedIds |= rankedBit(ranked.listing);
}

void PredefinedWatchlistModel::addRanked(int position, const ListingId &listing, const QVariant &value, float number)
{
    m_ranking.insert(position, {listing, value, number});
    m_rankedIds |= rankedBit(listing);
}

// --- The entry filter ----------------------------------------------------------

PredefinedWatchlistModel::LocalDay PredefinedWatchlistModel::localDay() const
{
    if (!m_localDay.valid) {
        const QDateTime now = TimeZone::currentLocalDateTime();
        const qint64 nowMs = now.toMSecsSinceEpoch();
        // East of New York the local date turns while New York's day runs
        // (in Tokyo in the middle of its session, in London in its evening),
        // so that date would also hold the end of New York's day before: in
        // the New York pre-market the lists would fill with listings that
        // have not traded since. There the day is New York's own date.
        m_localDay.newYorksDate = now.toLocalTime().offsetFromUtc() > MarketData::marketOffsetAt(nowMs);
        if (m_localDay.newYorksDate) {
            const QDate today = MarketData::marketDate(nowMs);
            m_localDay.start = MarketData::marketTimeToMSecs(today, QTime(0, 0));
            m_localDay.end = MarketData::marketTimeToMSecs(today.addDays(1), QTime(0, 0));
            m_localDay.preMarketStartMs = MarketData::marketTimeToMSecs(today, PRE_MARKET_START_TIME);
        } else {
            const QDate today = now.toLocalTime().date();
            m_localDay.start = today.startOfDay().toMSecsSinceEpoch();
            m_localDay.end = today.addDays(1).startOfDay().toMSecsSinceEpoch();
        }
        m_localDay.workedOutAt = nowMs;
        m_localDay.valid = true;
    }
    // Set when the offset from New York changes.
    m_localDay.dayStart = TimeZone::getDayStart();
    m_localDay.preMarketStart = TimeZone::getPreMarketStartTime();
    return m_localDay;
}

bool PredefinedWatchlistModel::withinPriceAndVolume(float lastPrice, qint64 volume) const
{
    return !(lastPrice > m_maxPrice || lastPrice < m_minPrice || volume < m_minVolume);
}

bool PredefinedWatchlistModel::checkHardcodedFilter(const ListingId &, float lastPrice, qint64 volume,
                                                    qint64 time) const
{
    if (!withinPriceAndVolume(lastPrice, volume))
        return false;
    if (m_selectedDay == ListingDatastore::PreviousDay)
        return true;

    const LocalDay day = localDay();
    if (time < day.start || time >= day.end)
        return false;
    // Refused: after New York midnight and before the New York pre-market
    // opens.
    if (day.newYorksDate)
        return !(time > day.start && time < day.preMarketStartMs);
    // A day of 24 hours has no clock change: the clock time is the time
    // since midnight; on the two days a year that have one, ask the zone.
    const QTime clock = day.end - day.start == 24 * 3600 * 1000
        ? QTime::fromMSecsSinceStartOfDay(int(time - day.start))
        : QDateTime::fromMSecsSinceEpoch(time).time();
    // Refused: after New York midnight and before the New York pre-market
    // opens. West of New York those hours straddle local midnight.
    const bool smallHours = day.dayStart < day.preMarketStart
        ? clock > day.dayStart && clock < day.preMarketStart
        : clock > day.dayStart || clock < day.preMarketStart;
    return !smallHours;
}

bool PredefinedWatchlistModel::checkHardcodedFilter(const ListingId &listing, const ListingData &record) const
{
    return checkHardcodedFilter(listing, record.getSimpleFieldVariant(F::eLast).asFloat(),
                                StoreValues::toLong(record.getSimpleFieldVariant(F::eVolume)),
                                record.getSimpleField(F::eTime).toLongLong());
}

// --- Rebuild -------------------------------------------------------------------

void PredefinedWatchlistModel::resetModel()
{
    if (m_field == F::ePercChange)
        rebuild(getSelectedDay());
    else
        LiveDataModel::resetModel();
}

void PredefinedWatchlistModel::rebuild(ListingDatastore::Day day)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_candidates.clear();
    m_ranking.clear();
    m_rankedIds = 0;
    m_ranking.reserve(m_topCount + 1);
    m_localDay.valid = false;

    for (auto it = m_datastore->begin(day), end = m_datastore->end(day); it != end; ++it) {
        const ListingData &record = *it;
        QVariant value;
        {
            StoreReadLocker locker(record.getLock());
            if (!checkHardcodedFilter(it.key(), record))
                continue;
            if (m_minValueFilter && !record.isValueGreaterOrEqualThen(m_field, m_minValue))
                continue;
            value = record.getSimpleField(m_field);
        }
        const float number = value.toFloat();
        const int position = placeFor(value, number);
        // One that would be appended to a full list is dropped at once.
        if (position >= m_topCount)
            continue;
        m_candidates.insert(position, QSharedPointer<LiveDataItem>::create(m_datastore, it.key()));
        addRanked(position, it.key(), value, number);
        if (m_candidates.size() > m_topCount)
            removeCandidate(m_candidates.size() - 1);
    }

    const int before = m_items.size();
    beginResetModel();
    m_items = m_candidates.mid(0, m_topCount);
    endResetModel();
    syncListingsWithRows();
    if (m_items.size() != before)
        emit rowCountChanged();
    m_changed = false;
}

// --- Live placement ------------------------------------------------------------

void PredefinedWatchlistModel::datastoreValuesChanged(const ListingId &listing, const QList<int> &fields,
                                                      const QList<QVariant> &values)
{
    if (m_selectedDay == ListingDatastore::PreviousDay)
        return;
    // Where the change carries the values this list needs; a field named
    // twice counts with its later value.
    int lastAt = -1;
    int volumeAt = -1;
    int valueAt = -1;
    int timeAt = -1;
    for (int i = 0; i < fields.size(); ++i) {
        const int field = fields.at(i);
        if (field == m_field)
            valueAt = i;
        if (field == F::eLast)
            lastAt = i;
        if (field == F::eVolume)
            volumeAt = i;
        if (field == F::eTime)
            timeAt = i;
    }
    const bool byExtreme = m_field == F::eHigh || m_field == F::eLow;
    if (valueAt < 0 && (byExtreme || (lastAt < 0 && volumeAt < 0)))
        return;

    // The change carries what the store holds once it is at rest, and a
    // full market's batch would otherwise take a locked read per listing,
    // field and list; only what the change lacks is read.
    // The change's own values are used where they lie, not copied: every
    // list sees every listing of the batch.
    // Those read are held only when they are: most changes read none.
    const auto read = [&](int at, int field, std::optional<QVariant> &held) -> const QVariant & {
        if (at >= 0 && at < values.size())
            return values.at(at);
        held = m_datastore->getValue(listing, field, ListingDatastore::Today);
        return *held;
    };
    std::optional<QVariant> heldLast;
    std::optional<QVariant> heldVolume;
    std::optional<QVariant> heldValue;
    const QVariant &last = read(lastAt, F::eLast, heldLast);
    const QVariant &volume = read(volumeAt, F::eVolume, heldVolume);
    const QVariant &value = read(valueAt, m_field, heldValue);
    // A listing with a value missing keeps its place, if it has one.
    if (isNullValue(last) || isNullValue(volume) || isNullValue(value))
        return;

    const int found = candidateIndex(listing);
    const float number = floatValue(value);
    if (m_minValueFilter && number < m_minValue) {
        if (found >= 0) {
            removeCandidate(found);
            m_changed = m_changed || found < m_topCount;
        }
        return;
    }

    QSharedPointer<LiveDataItem> item;
    if (found >= 0) {
        item = m_candidates.at(found);
        removeCandidate(found);
        m_changed = m_changed || found < m_topCount;
    }
    const float lastPrice = floatValue(last);
    // Read as 64 bits: share counts above 2^31 occur among these prices.
    const qint64 shares = longValue(volume);
    // Most of the market fails on price or volume: no clock read for those.
    if (!withinPriceAndVolume(lastPrice, shares))
        return;
    const int position = placeFor(value, number);
    // One that was not ranked and would not be placed changes nothing,
    // whatever its time says: most of a full market's changes end here,
    // without a locked read of the time.
    if (!item && position >= m_candidates.size() && m_candidates.size() >= m_topCount)
        return;
    std::optional<QVariant> heldTime;
    const qint64 time = longValue(read(timeAt, F::eTime, heldTime));
    if (!checkHardcodedFilter(listing, lastPrice, shares, time))
        return;
    if (!item)
        item = QSharedPointer<LiveDataItem>::create(m_datastore, listing);
    if (position < m_candidates.size()) {
        m_candidates.insert(position, item);
        addRanked(position, listing, value, number);
        m_changed = m_changed || position < m_topCount;
    } else if (m_candidates.size() < m_topCount) {
        m_candidates.append(item);
        addRanked(m_ranking.size(), listing, value, number);
        m_changed = true;
    }
    if (m_candidates.size() > m_topCount)
        removeCandidate(m_candidates.size() - 1);
}

// --- Bringing the rows in line -------------------------------------------------------

void PredefinedWatchlistModel::acceptChanges()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // The clock may have passed midnight since the last period, or the
    // system's zone have changed.
    if (m_localDay.valid) {
        const qint64 now = TimeZone::currentMSecsSinceEpoch();
        if (now < m_localDay.start || now >= m_localDay.end || now - m_localDay.workedOutAt >= 60 * 1000
            || now < m_localDay.workedOutAt)
            m_localDay.valid = false;
    }
    // No worker shares a top list's lock: it is free, or held by this thread
    // further up, and taken at once.
    tryLock(-1);
    if (!m_changed) {
        unlock();
        return;
    }
    const int before = m_items.size();
    const int shown = qMin(m_topCount, m_candidates.size());
    // Each shown candidate's place.
    QHash<const LiveDataItem *, int> wanted;
    wanted.reserve(shown);
    for (int j = 0; j < shown; ++j)
        wanted.insert(m_candidates.at(j).data(), j);

    for (int row = 0; row < m_items.size();) {
        if (wanted.contains(m_items.at(row).data())) {
            ++row;
            continue;
        }
        beginRemoveRows(QModelIndex(), row, row);
        m_items.removeAt(row);
        endRemoveRows();
    }

    // The rows left are among the wanted ones, and are put in the
    // candidates' order with as few moves as can be: the most rows that are
    // already in that order among themselves stay, and each other row moves
    // once, to its place among the rows in order. A view re-reads every row
    // a move passes over, and a list whose head drops a few places would
    // otherwise move each row it passes.
    const int kept = m_items.size();
    QVector<int> places(kept);
    for (int row = 0; row < kept; ++row)
        places[row] = wanted.value(m_items.at(row).data());
    QSet<const LiveDataItem *> inOrder;
    {
        // Longest increasing subsequence of places; a list holds 15 rows at
        // most.
        QVector<int> length(kept, 1);
        QVector<int> previous(kept, -1);
        int end = -1;
        for (int row = 0; row < kept; ++row) {
            for (int earlier = 0; earlier < row; ++earlier) {
                if (places.at(earlier) < places.at(row) && length.at(earlier) + 1 > length.at(row)) {
                    length[row] = length.at(earlier) + 1;
                    previous[row] = earlier;
                }
            }
            if (end < 0 || length.at(row) > length.at(end))
                end = row;
        }
        for (int row = end; row >= 0; row = previous.at(row))
            inOrder.insert(m_items.at(row).data());
    }
    QVector<QPair<int, const LiveDataItem *>> outOfOrder;
    for (int row = 0; row < kept; ++row) {
        if (!inOrder.contains(m_items.at(row).data()))
            outOfOrder.append({places.at(row), m_items.at(row).data()});
    }
    std::sort(outOfOrder.begin(), outOfOrder.end());
    for (const auto &moving : qAsConst(outOfOrder)) {
        const int place = moving.first;
        int from = -1;
        // The rows in order with the nearest place before and after.
        int afterRow = -1;
        int beforeRow = -1;
        int afterPlace = -1;
        int beforePlace = shown;
        for (int row = 0; row < m_items.size(); ++row) {
            const LiveDataItem *item = m_items.at(row).data();
            if (item == moving.second) {
                from = row;
                continue;
            }
            if (!inOrder.contains(item))
                continue;
            const int itemPlace = wanted.value(item);
            if (itemPlace < place && itemPlace > afterPlace) {
                afterPlace = itemPlace;
                afterRow = row;
            }
            if (itemPlace > place && itemPlace < beforePlace) {
                beforePlace = itemPlace;
                beforeRow = row;
            }
        }
        Q_ASSERT(from >= 0 && (afterRow >= 0 || beforeRow >= 0));
        // The row's index once it has moved.
        const int to = afterRow >= 0 ? (afterRow < from ? afterRow + 1 : afterRow)
                                     : (beforeRow < from ? beforeRow : beforeRow - 1);
        if (to != from) {
            beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
            m_items.move(from, to);
            endMoveRows();
        }
        inOrder.insert(moving.second);
    }

    // The rows are in the candidates' order: the newcomers go in between.
    for (int j = 0; j < shown; ++j) {
        const QSharedPointer<LiveDataItem> &candidate = m_candidates.at(j);
        if (j < m_items.size() && m_items.at(j) == candidate)
            continue;
        // Its cells were read, if at all, while it was ranked: the view
        // reads them afresh.
        candidate->clearValues();
        beginInsertRows(QModelIndex(), j, j);
        m_items.insert(j, candidate);
        endInsertRows();
    }
    if (!m_items.isEmpty())
        emit dataChanged(index(0, 0), index(m_items.size() - 1, 0), {});
    syncListingsWithRows();
    m_changed = false;
    unlock();
    if (m_items.size() != before)
        emit rowCountChanged();
}

void PredefinedWatchlistModel::syncListingsWithRows()
{
    QSet<ListingId> listings;
    listings.reserve(m_items.size());
    for (const QSharedPointer<LiveDataItem> &item : qAsConst(m_items))
        listings.insert(item->getListingId());
    if (!m_subscriptions.isEmpty()) {
        const QSet<ListingId> gone = QSet<ListingId>(m_listingIds).subtract(listings);
        const QSet<ListingId> added = QSet<ListingId>(listings).subtract(m_listingIds);
        for (TIFieldSubscription *subscription : qAsConst(m_subscriptions)) {
            for (const ListingId &listing : gone)
                subscription->removeListing(listing);
            if (!added.isEmpty())
                subscription->addListingSet(added);
        }
    }
    m_listingIds = listings;
    rebuildRowIndex();
}
