#pragma once

#include "livedatamodel.h"

#include <QTime>

#include <functional>

class ListingData;

// A live table that fills itself: the 15 best listings by one field among
// those that pass a fixed entry filter (last price from 0.25 to 20.0, at
// least 10,000 shares traded, and, while today is shown, a time from today
// outside New York's small hours). The watchlist controller makes four of
// them: "Top % Gainers", "Top % Losers", "New Highs" and "New Lows".
//
// The ranking (the candidates) follows every change of the store as it
// arrives; the rows catch up with it once per refresh period, after the
// base class has written the period's batch into them, so a list reorders
// at most once a period however fast the market moves. Rows and candidates
// share their LiveDataItem objects.
//
// The lists ranked by % change are rebuilt from the store when made, when
// regular trading opens and when the shown day changes. "New Highs" and
// "New Lows" start empty, always show today, and put each listing whose day
// high (or low) changed at the head.
//
// GUI thread only: the store's signals, the shared helper's batches and the
// day switch all arrive there. Rows change under the model lock; the
// candidates need none. A rebuild holds one listing's read lock at a time,
// only while reading its record, never across a call into the store.
//
// No meta-object of its own: its handlers are connected by pointer.
class PredefinedWatchlistModel : public LiveDataModel
{
public:
    // Whether an incoming value goes before a candidate's value.
    using Compare = std::function<bool(const QVariant &candidate, const QVariant &incoming)>;

    // How `compare` orders values, when the caller knows it: HighestFirst
    // for a compare that is `candidate < incoming` and LowestFirst for
    // `candidate > incoming`, both as float. The model then ranks by the
    // floats themselves, as `compare` would, without calling it for every
    // candidate a change walks past.
    enum class Order { ByCompare, HighestFirst, LowestFirst };

    PredefinedWatchlistModel(const QString &title, ListingDatastore *datastore, Compare compare, int field,
                             int sortOrder, bool minValueFilter, QObject *parent = nullptr,
                             Order order = Order::ByCompare);
    ~PredefinedWatchlistModel() override;

    // Rebuilds a % change list for the shown day; the others only drop
    // their rows' cells.
    void resetModel() override;
    bool predefined() const override { return true; }

    // Places one changed listing among the candidates.
    void datastoreValuesChanged(const ListingId &listing, const QList<int> &fields, const QList<QVariant> &values);
    // Brings the rows in line with the candidates.
    void acceptChanges();

    // The entry filter: true when the listing may enter the list.
    bool checkHardcodedFilter(const ListingId &listing, float lastPrice, qint64 volume, qint64 time) const;
    // The same with the values read from the record; the caller holds its
    // read lock.
    bool checkHardcodedFilter(const ListingId &listing, const ListingData &record) const;

    int field() const { return m_field; }

    // --- For tests ---------------------------------------------------------------
    // The ranked listings, best first.
    QList<ListingId> candidates() const;

private:
    // Today's local day, as the entry filter reads it. Working it out reads
    // the local zone, which costs a look at the zone's file each time: it is
    // worked out again at each rebuild, when the clock leaves the day, and
    // at the first period after a minute, which is as long as a change of
    // the system's zone may take to show.
    struct LocalDay
    {
        qint64 start = 0; // local midnight, ms since the epoch
        qint64 end = 0;   // the next local midnight
        qint64 workedOutAt = 0;
        QTime dayStart;   // local clock time of New York midnight
        QTime preMarketStart;
        // East of New York: start and end are New York's midnights, and the
        // pre-market's opening on that date is here.
        bool newYorksDate = false;
        qint64 preMarketStartMs = 0;
        bool valid = false;
    };
    LocalDay localDay() const;

    // Whether the last price and the volume are within the entry filter's
    // bounds: its first test, which needs no clock.
    bool withinPriceAndVolume(float lastPrice, qint64 volume) const;

    void rebuild(ListingDatastore::Day day);
    // The first candidate that `value` goes before, or the number of
    // candidates; `number` is the value as float.
    int placeFor(const QVariant &value, float number) const;
    int candidateIndex(const ListingId &listing) const;
    void removeCandidate(int index);
    void addRanked(int position, const ListingId &listing, const QVariant &value, float number);
    static quint64 rankedBit(const ListingId &listing) { return quint64(1) << (quint32(listing.toInt()) & 63u); }
    // Brings m_listingIds, the row index and every indicator column in step
    // with the rows.
    void syncListingsWithRows();

    const int m_topCount = 15;
    const float m_maxPrice = 20.0f;
    const float m_minPrice = 0.25f;
    const qint64 m_minVolume = 10000;
    const float m_minValue = 5.0f;
    QList<QSharedPointer<LiveDataItem>> m_candidates;
    // In step with m_candidates: each candidate's listing and the value it
    // was last placed with. Every change of a candidate's values places it
    // again, so this is the store's value once the store is at rest, while
    // a row's cell catches up only at the next refresh.
    struct Ranked
    {
        ListingId listing;
        QVariant value;
        float number; // value as float
    };
    QVector<Ranked> m_ranking;
    // A bit for each ranked listing's id modulo 64: most listings of a
    // batch are not ranked, and are told so without walking the ranking.
    quint64 m_rankedIds = 0;
    Compare m_compare;
    Order m_order;
    bool m_minValueFilter;
    int m_field;
    bool m_changed = false;
    mutable LocalDay m_localDay;
};
