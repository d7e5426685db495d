#pragma once

#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <memory>

#include <livedatamodel.h>

#include "filterresultaction.h"

class FilterCondition;
class FilterResultWidgetHelper;
class QThread;
class WatchlistController;

// The live result table of one screener run in one tab: the listings that
// pass the tab's filter, one row per listing, kept in the order of the sort
// column while prices move. Published to QML as "dataModel".
//
// The tab runs a filter by handing its XML to setFilterCondition and then,
// holding the table's lock, offering every listing of the store to
// addListing. From then on the table's worker (FilterResultWidgetHelper, on
// the table's own thread) answers every live batch with a vector of row
// actions, which the table applies here on the GUI thread.
//
// Threads and locks. Everything here runs on the GUI thread; the worker
// reads, under the table's lock, the rows, the condition, the secondary
// filter and the snapshot of the rows' sort values that the table keeps.
// Every change of those happens under the same lock, and every change of
// the rows moves the table's generation on, so that a vector computed
// against older rows is recognised and computed again. Cells are read and
// written on the GUI thread only; data() takes no lock.
//
// Pausing holds back only the repainting of changed rows: rows still
// enter, leave and move, announced as always, and the end of a pause
// repaints every row. While removals are held, a listing that leaves keeps
// its row (and is logged as leaving), showing its values where they place
// it; when the hold ends, the held rows that the condition or the secondary
// filter still rejects go.
class FilterResultWidgetModel : public LiveDataModel
{
    Q_OBJECT
    Q_PROPERTY(bool addOrRemoveItemForbidden READ addOrRemoveItemForbidden WRITE setAddOrRemoveItemForbidden NOTIFY
                   addOrRemoveItemForbiddenChanged)
    Q_PROPERTY(bool pausedFilter READ filterPaused WRITE setFilterPaused NOTIFY filterPausedChanged)
    Q_PROPERTY(QString filterResultName READ getFilterResultName WRITE setFilterResultName NOTIFY
                   filterResultNameChanged)
    Q_PROPERTY(QString fullFilterString READ getFullFilterString WRITE setFullFilterString NOTIFY
                   fullFilterStringChanged)
    Q_PROPERTY(QPoint centralWidgetPosition READ getCentralWidgetPosition)
public:
    FilterResultWidgetModel(ListingDatastore *datastore, QObject *parent = nullptr);
    ~FilterResultWidgetModel() override;

    // --- Running a filter ------------------------------------------------------
    // Compiles the filter XML and makes it the table's condition; starts the
    // worker when it is not running. False (and no condition) when the XML
    // compiles to nothing.
    bool setFilterCondition(const QString &filterXml, WatchlistController *watchlists);
    // Drops the condition and stops the worker; the rows stay.
    void removeFilter();
    // Adds the listing of the symbol when it passes the time test, the
    // condition and the secondary filter, at its sorted row. Takes the lock;
    // a caller may hold it already.
    void addListing(const QString &symbol) override;
    // Rebuilds the rows for the shown day (the base calls it on a day
    // switch), once the worker lets the lock go.
    void resetModel() override;
    // Sorts the rows (the view's sort) and takes the new sort values as the
    // rows' snapshot, once the worker lets the lock go.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // --- Applying the worker's actions -------------------------------------------
    // Applies a vector of actions to the rows, under the lock. Nothing while
    // no condition is set or the previous day is shown.
    void commitDataChanges(FilterResultAction::Actions actions);
    void updateModel(int type, const FilterResultAction *action);
    // The row a sort value goes to within from..to of the rows, by the rows'
    // snapshot values (the worker's search).
    int findPosition(int from, int to, const QList<QSharedPointer<LiveDataItem>> &rows,
                     const SortValue &value) const;
    // Removes the row, or, while removals are held, keeps it as pending.
    // Under the lock (applying actions, ending the hold).
    void removeRow(int index);
    // Whether a listing belongs in the table on a shown day: the condition
    // (none passes all) and then the secondary filter accept it. What the
    // worker asks of every listing; under the lock.
    bool passesFilters(const QSharedPointer<LiveDataItem> &item, ListingDatastore::Day day) const;

    // --- Shown fields and the user's defaults ------------------------------------
    QVector<QString> &getShownFields() { return m_shownFields; }
    void setFieldsToShow(const QString &fields);
    QString getDefaultFields();
    QString getDefaultSortingColumn();
    int getDefaultSortingOrder();
    void saveSortingParameters();
    // The nine columns a new table shows, joined by "|".
    static QString defaultColumnText();

    void setIgnoreTimecheck(bool ignore) { m_ignoreTimeCheck = ignore; }
    // Whether the listing passes the secondary filter (true without one) on
    // the shown day.
    bool filterSecondaryFilter(QSharedPointer<LiveDataItem> item) const;

    // --- Properties --------------------------------------------------------------
    bool addOrRemoveItemForbidden() const { return m_addOrRemoveItemForbidden; }
    bool filterPaused() const { return m_pausedFilter; }
    QString getFilterResultName() const { return m_filterResultName; }
    void setFilterResultName(const QString &name);
    QString getFullFilterString() const { return m_fullFilterString; }
    void setFullFilterString(const QString &text);
    QPoint getCentralWidgetPosition() const;

    Q_INVOKABLE void setAddOrRemoveItemForbidden(bool forbidden);
    Q_INVOKABLE void reRunFilter();
    Q_INVOKABLE void setFilterPaused(bool pause);
    Q_INVOKABLE void saveDefaultColumns();
    Q_INVOKABLE void resetToFactoryDefaults();
    Q_INVOKABLE void restoreDefaultView();
    // Applies the bounds of a secondary filter's texts (a SecondaryFilterData)
    // to the rows, as the tab does when it opens the result.
    Q_INVOKABLE void applySecondaryFilter(QObject *secondaryFilterData);

    // A row's sort value under a column for a shown day, as the table's sort
    // reads it (texts on today's values, the symbol without its state
    // letter). Any thread, for row objects that thread alone uses.
    static SortValue sortValueFor(LiveDataItem *item, int role, ColumnKind kind, ListingDatastore::Day shownDay);

    // --- What the worker reads, under the table's lock -----------------------------
    // (also addOrRemoveItemForbidden, which changes only under it)
    FilterCondition *filterCondition() const { return m_filterCondition.get(); }
    quint64 generation() const { return m_generation; }
    const QHash<ListingId, SortValue> &sortSnapshot() const { return m_sortValues; }
    int snapshotRole() const { return m_snapshotRole; }
    int snapshotOrder() const { return m_snapshotOrder; }
    ListingDatastore::Day snapshotDay() const { return m_snapshotDay; }
    bool filterSecondaryFilter(const QSharedPointer<LiveDataItem> &item, ListingDatastore::Day day) const;
    // The time test of a listing not yet in the table: on a day the market
    // is open, with today shown, its last update must be from today's local
    // date and not between New York midnight and the pre-market start. Any
    // thread.
    bool passesTimeTest(const ListingId &listing, ListingDatastore::Day day) const;
    // Any thread.
    bool isWorkerThread() const;

    // --- Test hooks --------------------------------------------------------------
    const QSet<ListingId> &listingIdsForTest() const { return m_listingIds; }
    FilterResultWidgetHelper *workerForTest() const;
    // While held, the worker's vectors wait here as they arrive instead of
    // being applied; letting go takes each as it would have been taken on
    // arrival, against the table as it is then.
    void holdWorkerVectorsForTest(bool hold);
    int heldWorkerVectorsForTest() const { return m_heldVectors.size(); }

public slots:
    void clearSecondaryFilter();

signals:
    void listingAccepted(ListingId listingId);
    void listingRejected(ListingId listingId);
    void addOrRemoveItemForbiddenChanged();
    void filterPausedChanged();
    void filterResultNameChanged();
    void fullFilterStringChanged();
    void reRunFilterFromFilterResult();
    void restoreDefaultViewSignal();
    void showSavedColumnsMessagebox();
    void showRestoredToDefaultsMessagebox();
    void getCentralWidgetCoordinates();

private slots:
    void onWorkerVector(FilterResultAction::Actions actions, quint64 generation, quint64 serial);
    void refreshSortSnapshot(quint64 serial);

protected:
    // Vectors computed before are refused; the worker, which leaves alone
    // what it would judge while the filter waits, takes it up again.
    void secondaryFilterReplaced() override;

private:
    void startWorker();
    void stopWorker();
    void nextGeneration() { ++m_generation; }
    // Makes the snapshot follow the sort key and the shown day, reading
    // every row's cell when either changed. GUI thread, under the lock.
    void ensureSortSnapshot();
    // Drops every row and offers every listing of the store again, for the
    // shown day; under the lock.
    void rebuildRows();
    // Adds a listing that passes; the insertion is announced unless the
    // caller announces a reset around it.
    void acceptListing(const ListingId &id, bool announce);
    // Applies the actions under the lock; false when they were computed for
    // another generation (then nothing is applied).
    void applyActions(const FilterResultAction::Actions &actions);
    // Writes an update's (or a held removal's) values into the row's cells,
    // keeps its sort value and moves it from `current` to the action's new
    // row.
    void refreshRow(const FilterResultAction &action, int current);
    bool marketClosedToday() const;
    QString userKey(const QString &suffix) const;

    std::unique_ptr<FilterCondition> m_filterCondition;
    bool m_addOrRemoveItemForbidden = false;
    QSet<QSharedPointer<LiveDataItem>> m_pendingRemovals;
    QThread *m_workerThread = nullptr;
    QPointer<FilterResultWidgetHelper> m_worker;
    quint64 m_workerSerial = 0;
    QString m_filterResultName;
    QString m_fullFilterString;
    bool m_pausedFilter = false;
    std::atomic<bool> m_ignoreTimeCheck{false};

    // The rows' sort values as the worker compares them, by listing, for the
    // sort column m_snapshotRole and the day m_snapshotDay.
    QHash<ListingId, SortValue> m_sortValues;
    int m_snapshotRole = -1;
    int m_snapshotOrder = 0;
    ListingDatastore::Day m_snapshotDay = ListingDatastore::Today;
    quint64 m_generation = 0;
    // Cut before the base's destructor empties the rows.
    QVector<QMetaObject::Connection> m_rowWatch;

    // Test hooks: the vectors held back, in arrival order.
    struct HeldVector
    {
        FilterResultAction::Actions actions;
        quint64 generation;
        quint64 serial;
    };
    bool m_holdVectors = false;
    QVector<HeldVector> m_heldVectors;
};
