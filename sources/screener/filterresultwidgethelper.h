#pragma once

#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

#include <livedatahelper.h>
#include <livedatamodel.h>
#include <listingid.h>

#include "filterresultaction.h"
#include "resultmirror.h"
#include "todayrecordcache.h"

#include <vector>

class ListingData;
class RecordCondition;

class FilterResultWidgetModel;

// The worker of one screener result table. It lives on the table's own
// thread and answers the live batches with vectors of row actions: which
// listings enter the result, leave it, change, and where they go in the
// table's order. The table applies each vector on the GUI thread.
//
// At most one vector is in flight. Batches that arrive meanwhile are merged
// (the latest value of a field wins) and computed once the table reports
// the vector applied. A vector computed against a table that has changed
// since (its rows, its filter or its secondary filter) is not applied: the
// table refuses it, and every listing of its batch, also those it judged
// to stay out, is computed again against the table as it is. Likewise a
// batch judged while a new secondary filter waits for the table's lock is
// neither sent nor dropped: it waits, with what arrives meanwhile, until
// the filter is in force.
//
// The worker reads the table's rows and its condition under the table's
// lock, the listings through the store's own locks, and never reads or
// writes the cells of the table's rows: the sort values of the rows come
// from the table's snapshot, and new values travel in the actions.
class FilterResultWidgetHelper : public QObject
{
    Q_OBJECT
public:
    // Listing and sort value of each row, in row order.
    using Mirror = QVector<QPair<ListingId, LiveDataModel::SortValue>>;

    explicit FilterResultWidgetHelper(FilterResultWidgetModel *model);

    // Which vectors are this worker's: the table applies only those of its
    // current worker.
    void setSerial(quint64 serial) { m_serial = serial; }
    quint64 serial() const { return m_serial; }

    // The order the searches follow: the sort column's role and its order
    // (0 ascending, any other value descending). Set from the table's
    // snapshot for every batch.
    void setSorting(int role, int order);

    // The searches on the rows as a plain vector. A batch keeps its rows in
    // a ResultMirror, whose searches give the same rows in logarithmic time.
    //
    // The row a value goes to within from..to (inclusive) of the mirror; 0
    // for an empty range. Equal values go after.
    int findPosition(int from, int to, const Mirror &mirror, const LiveDataModel::SortValue &value) const;
    // The mirror index of the entry's listing, searched outward from where
    // its value would go; -1 when the mirror does not hold it.
    int indexOf(const Mirror &mirror, const QPair<ListingId, LiveDataModel::SortValue> &entry) const;
    // Whether the value may stay between its two neighbours in the table's
    // order.
    bool checkOrder(const LiveDataModel::SortValue &before, const LiveDataModel::SortValue &value,
                    const LiveDataModel::SortValue &after) const;

    // What reading a listing's changed fields into a row's cells does: the
    // time fields, percentages and texts as they come, other numbers as
    // "r" and the number when lower than the cell they replace, else "g".
    // GUI thread: the table applies it to its rows when an action arrives.
    static void updateItem(LiveDataItem &item, const ChangedFields &changes, ListingDatastore::Day day);

public slots:
    // One batch of the shared LiveDataHelper.
    void calculateDataChanges(LiveDataHelper::ChangedValues changedValues);
    // The table has applied this worker's vector (or refreshed its
    // snapshot); `again` are changes to compute once more, older than any
    // that arrived meanwhile.
    void vectorApplied(LiveDataHelper::ChangedValues again);
    // The table has refused the vector in flight: its batch is computed
    // again, with any changes that arrived meanwhile.
    void vectorRefused();
    // The table's new secondary filter is in force: what waited for it is
    // computed.
    void secondaryFilterApplied();

signals:
    // The batch's actions, never empty, for the rows of the table's
    // generation `generation`.
    void commitDataChanges(FilterResultAction::Actions actions, quint64 generation, quint64 serial);
    // The table's snapshot lacks rows: the table refreshes it and then calls
    // vectorApplied.
    void snapshotWanted(quint64 serial);

private:
    // One listing of the batch under way.
    struct Entry
    {
        ListingId listing;
        ChangedFields changes;
        const ListingData *record = nullptr;
        bool row = false;
        bool passes = false;
        // A row's sort field is among its changes.
        bool sortChanged = false;
        // Listings placed by a new value (passing ones, and rows whose
        // removal is held): that value, and the row object of a listing
        // that enters.
        LiveDataModel::SortValue value;
        QSharedPointer<LiveDataItem> item;
    };

    void process();
    // Decides whether the listing passes and, where it is placed by a new
    // value, reads that value: what the batch reads of the store, for one
    // listing.
    void evaluate(Entry &entry, const FilterCondition *condition, const RecordCondition *byRecord, int role,
                  int sortField, ListingDatastore::Day day, bool removalsHeld);
    // Asks for the record's lines that evaluate reads.
    void prefetch(const ListingData *record) const;
    void merge(const LiveDataHelper::ChangedValues &values, bool newer);
    bool goesBefore(const LiveDataModel::SortValue &a, const LiveDataModel::SortValue &b) const;

    FilterResultWidgetModel *m_model;
    quint64 m_serial = 0;
    LiveDataHelper::ChangedValues m_pending;
    // The batch of the vector in flight: what a refusal computes again.
    LiveDataHelper::ChangedValues m_inFlightBatch;
    bool m_inFlight = false;
    LiveDataModel::ColumnKind m_kind = LiveDataModel::ColumnKind::Text;
    bool m_descending = false;
    // The rows of the batch under way; empty between batches (kept only so
    // that its memory serves the next batch).
    ResultMirror m_mirror;
    TodayRecordCache m_records;
    // The batch's listings in its order; empty between batches.
    std::vector<Entry> m_entries;
    // Where in a record the lock and the fields that the batch reads lie,
    // in bytes from its start, in order.
    std::vector<int> m_readOffsets;
    // The worker's own row object for a listing that does not enter.
    QSharedPointer<LiveDataItem> m_scratch;
};
