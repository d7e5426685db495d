#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <listingdatastore.h>
#include <listingid.h>
#include <newsdataitem.h>

class LiveDataModel;
class NewsDataFilterModel;
class NewsDataListingItem;
class NewsDatastore;
class QDomElement;
class QXmlStreamWriter;
class SecondaryFilterData;
class WatchlistController;

// One news scan: the headlines of the news store that pass the scan's
// conditions, the latest arrivals first. The conditions are the kind (news,
// SEC filings or both), a headline search, the listings of the attached
// watchlists and a listing filter built from the scan's quick-filter bounds
// (NewsDataFilterModel), whose accepted listings bring their headlines in.
//
// Rows hold only the item's news id and arrival number; values are looked up
// in the news store, which keeps every item for the life of the program.
//
// The scan follows the watchlists the user chose as list objects, not by
// title: titles repeat (two user lists, a user list titled like a top
// list). A list removed leaves every scan at once; no pointer to it outlives
// it. The news-scans file keeps the lists by title, joined by ";": reading
// it back, the n-th mention of a title is the n-th list of that title.
//
// GUI thread only; it takes no lock of its own.
class NewsDataModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool checkForMore READ checkForMore WRITE setCheckForMore NOTIFY checkForMoreChanged)
    Q_PROPERTY(bool detached READ detached WRITE setDetached NOTIFY detachedChanged)
    Q_PROPERTY(QString searchString READ searchString WRITE setSearchString NOTIFY searchStringChanged)
    Q_PROPERTY(int customColumn READ customColumn WRITE setCustomColumn NOTIFY customColumnChanged)
    // The number of rows, for views.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Roles {
        TimeRole = Qt::UserRole + 1, // 257
        SymbolRole,                  // 258
        CustomRole,                  // 259
        TypeRole,                    // 260: "SEC" or "News"
        HeadlineRole,                // 261
        SourceRole                   // 262
    };

    // Custom column choices.
    enum CustomColumn { NoCustomColumn = 0, LastPriceColumn = 1, PercentChangeColumn = 2, NetChangeColumn = 3 };

    // While the news store has no cache yet, every rebuild is tried again
    // after this long.
    static constexpr int CACHE_RETRY_MS = 1000;

    NewsDataModel(NewsDatastore *newsStore, ListingDatastore *listingStore, WatchlistController *watchlistController,
                  const QString &title, QObject *parent = nullptr);
    ~NewsDataModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    bool checkForMore() const { return m_checkForMore; }
    void setCheckForMore(bool value);
    bool detached() const { return m_detached; }
    void setDetached(bool value);
    QString searchString() const { return m_searchString; }
    void setSearchString(const QString &text);
    int customColumn() const { return m_customColumn; }
    void setCustomColumn(int column);
    int count() const { return m_newsIds.size(); }

    Q_INVOKABLE QObject *getSecondaryFilterData();
    // The listing filter's condition, in the screener's legacy condition text;
    // empty lists the items without the listing filter. The rows are not
    // rebuilt here.
    Q_INVOKABLE void setSecondaryFilterCondition(const QString &cond);
    Q_INVOKABLE void reRunFilter();
    Q_INVOKABLE void openNewsAt(int index);
    Q_INVOKABLE bool checkIfRowIsSEC(int index);
    Q_INVOKABLE int getSavedHeight() { return m_savedHeight; }
    // Emits savedHeightChanged when the height differs.
    Q_INVOKABLE void saveHeight(int h);
    Q_INVOKABLE void addModel(const QString &title);
    Q_INVOKABLE void removeModel(const QString &title);
    Q_INVOKABLE bool hasModel(const QString &title);
    // The same for one list object, whatever other list shares its title:
    // what the scan's menu offers.
    Q_INVOKABLE bool hasList(QObject *list) const;
    Q_INVOKABLE void addList(QObject *list);
    Q_INVOKABLE void removeList(QObject *list);
    Q_INVOKABLE QString tooltipForItem(int row, const QString &role);
    Q_INVOKABLE void showNewsOnly();
    Q_INVOKABLE void showSECFilingsOnly();
    Q_INVOKABLE void showAll();
    Q_INVOKABLE QStringList getSymbolsForRow(int row);
    Q_INVOKABLE QStringList getColumnRoles() { return m_columnRoles; }
    Q_INVOKABLE void setColumnRoles(const QStringList &colRoles);
    // The widths the user gave the columns, parallel to the column roles
    // (0: the view's width).
    Q_INVOKABLE QVariantList getColumnWidths() const;
    Q_INVOKABLE void setColumnWidths(const QVariantList &widths);
    // Which kinds are shown: 0 all, 1 news only, 2 SEC filings only.
    Q_INVOKABLE int shownKinds() const;

    void setSharedSecondaryFilterData(SecondaryFilterData *data) { m_sharedFilterData = data; }
    // Copies the shared bounds the left panel edits into the scan's own,
    // all 27 of them.
    void copySecondaryFilterData();
    void serialize(QXmlStreamWriter &writer) const;
    void deserialize(const QDomElement &element);
    void datastoreValuesChanged(const ListingId &listing, const QList<int> &fields, const QList<QVariant> &values);
    void checkDayTimeFormat();
    void loadSymbols();

    void addItem(NewsDataItemPtr item);
    void addNews(NewsDataItemPtr item);
    void addItemAtPosition(NewsDataItemPtr item, int position);
    int findPosition(NewsDataItemPtr item) const;
    bool isTypeValid(NewsDataItemPtr item) const;
    bool fitsSearchConditions(NewsDataItemPtr item) const;
    bool isSymbolValid(NewsDataItemPtr item) const;

    QString filterCondition() const { return m_filterCondition; }
    QStringList watchlistTitles() const;
    // The lists the scan follows, in the order they were chosen.
    QList<LiveDataModel *> watchlists() const;
    NewsDataFilterModel *listingFilter() const { return m_listingFilter; }
    QString timeFormat() const { return m_timeFormat; }

signals:
    void titleChanged();
    void customColumnChanged();
    void searchStringChanged();
    void openUrl(QUrl url);
    void checkForMoreChanged();
    void detachedChanged();
    void countChanged();
    // What the news-scans file keeps of the scan has changed (its title,
    // detached flag, custom column, columns, search, the lists it follows
    // or their titles, its own quick-filter bounds): the controller writes
    // the file at once. Not emitted while the scan is read from the file,
    // nor when a list goes with its controller at the end of the run.
    void storedFormChanged();
    // The height of the scan's view changed: kept in the file too, but it
    // moves with every step of a drag.
    void savedHeightChanged();

public slots:
    void dayTimeFormatChanged();

private slots:
    void onNewNews(NewsDataItemPtr item);
    void onListingAccepted(const ListingId &id);
    void onListingRejected(const ListingId &id);
    // The controller took this list out: every scan lets go of it now,
    // before it is deleted.
    void onWatchlistModelRemoved(QObject *list);
    // A list deleted without the controller saying so first (the
    // controller going with the window): let go of, and no change of what
    // the scan follows to keep.
    void onWatchlistDestroyed(QObject *list);
    void onRowCountChanged();
    void onUpdateEnded();
    void resetModel();

private:
    // Every row's shown values change (a column or the time format), none
    // moves.
    void allRowsChanged();
    bool passes(const NewsDataItemPtr &item) const;
    bool isListed(const NewsDataItemPtr &item) const;
    bool hasAcceptedListing(const NewsDataItemPtr &item) const;
    NewsDataItemPtr itemAt(int row) const;
    LiveDataModel *findWatchlist(const QString &title) const;
    // The list of that title after `rank` others of it, in the watchlists'
    // order (the top lists first); none when there are fewer.
    LiveDataModel *findWatchlist(const QString &title, int rank) const;
    // Starts and stops following a list: its row count and its end.
    void follow(LiveDataModel *list);
    void unfollow(LiveDataModel *list);
    // Drops every entry of the list (and every emptied one); whether any went.
    bool dropWatchlist(QObject *list);
    void insertRow(const NewsDataItemPtr &item);
    void removeRowAt(int row);
    void clearRows();

    NewsDatastore *m_newsStore;
    ListingDatastore *m_listingStore;
    WatchlistController *m_watchlistController;
    QList<qint64> m_newsIds;
    QList<int> m_sortingIds;
    // The same ids as sets, for the duplicate tests.
    QSet<qint64> m_listedNewsIds;
    QSet<int> m_listedSortingIds;
    QString m_title;
    QList<QPointer<LiveDataModel>> m_watchlists;
    QString m_searchString;
    QString m_filterCondition;
    QString m_timeFormat;
    QStringList m_watchlistSymbols;
    QStringList m_columnRoles;
    QList<int> m_columnWidths;
    QHash<int, QSharedPointer<NewsDataListingItem>> m_listingItems;
    SecondaryFilterData *m_ownFilterData;
    SecondaryFilterData *m_sharedFilterData = nullptr;
    NewsDataFilterModel *m_listingFilter;
    // What the listing filter has taken in since it was last emptied. It
    // reports a listing only once, so later headlines of these come in here.
    QSet<ListingId> m_acceptedListings;
    bool m_checkForMore = true;
    bool m_detached = false;
    int m_savedHeight = -1;
    bool m_hideSecFilings = false;
    bool m_hideNews = false;
    int m_customColumn = NoCustomColumn;
    // While the rows are rebuilt, accepted listings' items go in without
    // row notifications: the reset announces them.
    bool m_inReset = false;
};
