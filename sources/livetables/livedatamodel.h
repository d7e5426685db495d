#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QMutex>
#include <QRecursiveMutex>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>

#include <listingdatastore.h>
#include <listingid.h>

#include "livedatahelper.h"
#include "livedataitem.h"

class FilterCondition;
class TIFieldSubscription;

// The list model behind every table of listings: one row per listing (a
// LiveDataItem), one role per column, 256 + field id for the listing fields
// and 256 + indicator field id (from 426) for the indicator columns the view
// adds. Watchlists use it as it is; the predefined lists, the halts monitor,
// related stocks, the screener's results and the news scans' listing filter
// derive from it.
//
// Live values arrive once per refresh period from the shared LiveDataHelper
// and are written into the rows' cells; rows never move when values change,
// only when the table is sorted.
//
// Threads and locks. Everything here runs on the GUI thread, except what the
// screener's and the news scans' workers use: tryLock/unlock, the row list
// (getItemList) and the plain getters (datastore, selected day, sort key and
// order). The model lock (recursive) guards the row list. The GUI thread
// never waits for it with an event loop running (rows would move and the
// table could go meanwhile): runLocked runs its work at once when the lock
// is free, or once the worker that holds it lets go. Cells are read and
// written on the GUI thread only, so data() takes no lock; so is the row
// list of every table a view shows (only the news scans' listing filter,
// which no view shows, lets its worker change its rows). Lock order: model
// lock, m_filterMutex, the indicator mutex, the store's locks.
class LiveDataModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(int rowCount READ count NOTIFY rowCountChanged)
    Q_PROPERTY(bool predefined READ predefined NOTIFY predefinedChanged)
    Q_PROPERTY(QString listColor READ listColor WRITE setListColor NOTIFY listColorChanged)
public:
    // Stored as given: sortModel treats every value but 0 as descending, the
    // insertion search only 1.
    enum SortingOrder : int { Ascending = 0, Descending = 1 };
    Q_ENUM(SortingOrder)

    static constexpr int FIELD_ROLE_BASE = LiveDataItem::FIELD_ROLE_BASE;
    // The first indicator role: 256 + the first indicator field id.
    static constexpr int INDICATOR_ROLE_BASE = FIELD_ROLE_BASE + 170;
    // Subclasses number their own columns from here.
    static constexpr int OWN_ROLE_BASE = 500;
    static const QString SYMBOL_KEY; // "419"

    // With connectRefresh the table takes every batch of the shared helper.
    LiveDataModel(const QString &title, ListingDatastore *datastore, QObject *parent = nullptr,
                  bool connectRefresh = true);
    ~LiveDataModel() override;

    // The one batching helper of the process, created by the first table.
    static LiveDataHelper *dataHelper();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Sorts the rows by the sort key; views are told of the new order and
    // persistent indexes follow their rows.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QHash<int, QByteArray> roleNames() const override;

    // Drops every row's cells, so they are read again for the shown day.
    virtual void resetModel();
    virtual bool predefined() const;

    // --- Rows ----------------------------------------------------------------
    QSharedPointer<LiveDataItem> getItems(int row) const;
    // The row list, for use under the model lock.
    QList<QSharedPointer<LiveDataItem>> *getItemList() { return &m_items; }
    QList<QSharedPointer<LiveDataItem>> getModel() const { return m_items; }
    ListingDatastore *getDatastore() const { return m_datastore; }
    ListingDatastore::Day getSelectedDay() const { return m_selectedDay; }
    QString getTIValue(const ListingId &listingId, int fieldId) const;
    // Whether a role is one of the columns a subclass adds (from
    // OWN_ROLE_BASE up) rather than an indicator column.
    bool isOwnColumnRole(int role) const;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString listColor() const { return m_listColor; }
    void setListColor(const QString &listColor);

    // The watchlist text: the title, then "|id*symbol" per row.
    QString serialize() const;
    void deserialize(const QString &text);

    // --- Sorting -------------------------------------------------------------
    QString sortingColumnKey() const { return m_sortingColumnKey; }
    void setSortingColumnKey(const QString &key) { m_sortingColumnKey = key; }
    SortingOrder sortingOrder() const { return m_sortingOrder; }
    void setSortingOrder(SortingOrder order) { m_sortingOrder = order; }
    // The row a new row goes to within [first, end) under the sort key, or
    // -1 after the last.
    int checkPositionInsert(int first, int end, const QSharedPointer<LiveDataItem> &item) const;
    void checkPositionsUpdate(int row);
    bool checkOrderChange(QVariant &value, QVariant &neighbour, bool up, bool percentage) const;

    // How a column compares: as text, as a time, or as a number. The
    // insertion search knows fewer text columns than the sort.
    enum class ColumnKind { Text, Time, Number };
    static ColumnKind columnKind(int role, bool insertion = false);
    // One row's value under a column, as the comparisons read it.
    struct SortValue
    {
        float number = 0;
        qint64 time = 0;
        QString text;
        int textOffset = 0;
    };
    SortValue sortValue(const QSharedPointer<LiveDataItem> &item, int role, ColumnKind kind) const;
    // Whether a goes before b: numbers as numbers, NaN and missing values
    // after every number in both directions (no instant after every time),
    // texts by code unit.
    // Inline: the screener's worker compares tens of thousands of values a
    // batch.
    static bool sortsBefore(const SortValue &a, const SortValue &b, ColumnKind kind, bool descending)
    {
        switch (kind) {
        case ColumnKind::Text: {
            const QStringView left = QStringView(a.text).mid(a.textOffset);
            const QStringView right = QStringView(b.text).mid(b.textOffset);
            return descending ? right < left : left < right;
        }
        case ColumnKind::Time:
            // No instant (the store's times start at 0) goes after every
            // time, as a missing number goes after every number.
            if (a.time == 0)
                return false;
            if (b.time == 0)
                return true;
            return descending ? a.time > b.time : a.time < b.time;
        case ColumnKind::Number:
            // A NaN (also a missing value) compares false both ways; placed
            // last it keeps the order strict and weak.
            if (std::isnan(a.number))
                return false;
            if (std::isnan(b.number))
                return true;
            return descending ? a.number > b.number : a.number < b.number;
        }
        return false;
    }

    // --- Indicator columns, day switching ------------------------------------
    QMap<QString, TIFieldSubscription *> *getSubscriptions() { return &m_subscriptions; }
    void clearLiveDataModelNoSubscriptions();
    void switchDay();

    // --- The secondary filter --------------------------------------------------
    // Whether the row passes the secondary condition (true without one);
    // false for a row outside the table. Callers on other threads hold the
    // model lock.
    bool filterRows(int row) const;
    // Whether a secondary filter the user applied still waits for the model
    // lock (a worker holds it): whatever a worker judges by the secondary
    // filter meanwhile is judged by the one about to be replaced. Any
    // thread; a worker asks it under the lock, which the filter needs too.
    bool secondaryFilterWaiting() const { return m_secondaryFiltersWaiting.load() > 0; }

    // --- The model lock ------------------------------------------------------
    // GUI thread. Runs `work` under the model lock, then `after` without it:
    // at once when the lock is free or this thread holds it already,
    // otherwise as soon as the worker that holds it lets go, after the work
    // that waits before it. Nothing waits meanwhile; work still waiting when
    // the table goes is dropped. True when it ran at once.
    bool runLocked(std::function<void()> work, std::function<void()> after = {});
    bool tryLock(int timeout);
    // A worker that lets go while work waits hands the turn to the GUI
    // thread.
    void unlock();

    // Sorting, clearing, the secondary filter and a batch change the rows
    // under the lock, through runLocked: at once, or once a worker lets go.

    // Sorts by the column and order unless they are the table's already.
    Q_INVOKABLE void sortModel(const QString &columnKey, int order, bool refresh = true);
    // Sorts by the column and order now, also when they are the table's
    // already (the rows do not move with their values).
    Q_INVOKABLE void resortModel(const QString &columnKey, int order, bool refresh = true);
    // A column for the indicator the parameters text names, over the
    // table's listings: its role, or 0 (nothing subscribed) when the text
    // names no indicator or the store refuses it (refusalTI says why).
    Q_INVOKABLE int createSubscription(const QString &parameters);
    // Why the store would refuse the indicator column the parameters text
    // names, in plain words; empty when it would take it (or names none).
    static QString refusalTI(const QString &parameters);
    Q_INVOKABLE int count() const;
    Q_INVOKABLE QVariant getValue(int row, const QString &role);
    Q_INVOKABLE QString getSymbolName(int row);
    Q_INVOKABLE void removeSubscription(const QString &subscriptionTitle);
    Q_INVOKABLE void clearLiveDataModel();
    Q_INVOKABLE void clearSubscriptions();
    Q_INVOKABLE QString getColumnNameTI(const QString &roleTI) const;
    Q_INVOKABLE int getDataType(int role) const;
    Q_INVOKABLE void setItemCursor(const QString &shape);
    Q_INVOKABLE QColor getRowColor(int r, const QColor &c) const;
    Q_INVOKABLE void refreshView();
    Q_INVOKABLE int getSavedHeight() const { return m_savedHeight; }
    Q_INVOKABLE void saveHeight(int h) { m_savedHeight = h; }
    Q_INVOKABLE bool sortingColumnChanged(const QString &column) const;
    Q_INVOKABLE QString getSybolForRow(int row);
    // Replaces the secondary condition with the one of `cond` (the screener's
    // legacy condition text, every known market, stock type and sector) and
    // removes the rows it rejects. Their listings stay in the table's set:
    // the condition keeps out later rows too, and a wider one brings no row
    // back. An empty text still keeps out listings whose market, stock type
    // or sector is unknown.
    Q_INVOKABLE void setSecondaryFilterCondition(const QString &cond);

public slots:
    virtual void addListing(const QString &tickerSymbol);
    // The view's removal: the listing of that row now, removed under the
    // lock (at once, or once a worker lets go, wherever its row is then).
    void removeRow(int index);
    void columnAdded(const QString &fieldName);
    void commitDataChanges(LiveDataHelper::ChangedValues changedValues);
    void createFullView(const QVariant &symbol);
    void openView(const QVariant &symbol, const QVariant &listColor);

signals:
    void titleChanged();
    void rowCountChanged();
    void refreshTI();
    void clearLog();
    void predefinedChanged();
    void startUpdateFields();
    void saveFilterResultWidgetState();
    void listColorChanged();
    // Around every batch that changes at least one row, the second once the
    // lock is released: a proxy stops following the rows' own dataChanged
    // in between and re-sorts and repaints once per batch.
    void batchAboutToBeCommitted();
    void batchCommitted();

protected:
    Q_INVOKABLE void filterResultPropertyChanged();
    Q_INVOKABLE void clearAddedColumns();

    // Runs a reorder of m_items announced as a layout change, with the
    // persistent indexes moved to their rows' new places.
    void announceReorder(const std::function<void()> &reorder);
    // Writes one listing's batch into its row's cells.
    void applyChanges(LiveDataItem &item, const ChangedFields &changes, const QModelIndex &index);
    // The secondary filter has just been replaced, under the lock: a table
    // whose worker judges listings by it treats what that worker computed
    // before as stale.
    virtual void secondaryFilterReplaced() {}
    // Removes a row with its listing, announced; under the lock.
    void takeRow(int index);
    // Empties the rows, the listing set and the indicator columns; under the
    // lock.
    void clearRows();
    // The row holding this very row object, searched outward from `near`;
    // -1 when the table does not hold it.
    int rowOfItem(const QSharedPointer<LiveDataItem> &item, int near) const;
    // The value kind of a field (0 text, 1 float, 2 int, 3 long, 4 byte).
    int fieldKind(int field) const;
    void rebuildRowIndex();

    QSet<ListingId> m_listingIds;
    SortingOrder m_sortingOrder = Ascending;
    QString m_sortingColumnKey;
    std::unique_ptr<FilterCondition> m_secondaryFilter;
    QMutex m_filterMutex;
    int m_ignoreDaySwitch = 0;
    QVector<QString> m_shownFields;
    QString m_title;
    QList<QSharedPointer<LiveDataItem>> m_items;
    ListingDatastore *m_datastore;
    QHash<ListingId, int> m_rowIndex;
    QMap<QString, TIFieldSubscription *> m_subscriptions;
    ListingDatastore::Day m_selectedDay = ListingDatastore::Today;
    int m_savedHeight = -1;
    bool m_connectRefresh;
    std::unique_ptr<QRecursiveMutex> m_mutex;
    QString m_listColor;

private:
    // Above this many runs of rejected rows the secondary filter announces a
    // reset rather than one removal per run.
    static constexpr int kMaxAnnouncedRemovals = 32;

    void sortRows(Qt::SortOrder order);
    void connectToHelper();
    // Makes the condition the secondary filter and removes the rows it
    // rejects; under the lock.
    void applySecondaryFilter(std::unique_ptr<FilterCondition> condition);
    // Writes a batch into the rows' cells; false when no row changed. Under
    // the lock.
    bool applyBatch(const LiveDataHelper::ChangedValues &changedValues);
    // Runs the work that waits for the lock, in order, while the lock can be
    // had at once.
    void runWaitingWork();

    struct LockedWork
    {
        std::function<void()> work;
        std::function<void()> after;
    };
    // GUI thread only.
    std::deque<LockedWork> m_lockedWork;
    int m_guiLockDepth = 0;
    // Read by the workers when they let go.
    std::atomic<bool> m_workWaiting{false};
    // Secondary filters set but not yet in force; read by the workers.
    std::atomic<int> m_secondaryFiltersWaiting{0};

    QMetaObject::Connection m_refreshConnection;
    bool m_inAnnouncedSort = false;
    // Value kinds by field id, from the data layer's wire map on first use.
    mutable QVector<qint8> m_fieldKinds;
};
