#pragma once

#include "newsdataitem.h"

#include <listingid.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>

class NewsUpdater;
class RequestDispatcher;

// The application-wide store of news headlines, fed by its own poller. Keeps
// every item it accepts for the life of the program, indexed by the cache's
// news id, by the vendor's story id and by each listing the item names.
//
// GUI thread, except hasNewsForStock, which the news-scan filters call from
// their worker threads while the poller adds items: the indexes are guarded by
// one read-write lock for that.
class NewsDatastore : public QObject
{
    Q_OBJECT
public:
    using const_iterator = QHash<long long, NewsDataItemPtr>::const_iterator;

    // Nothing is requested before start(). The provider sends the poller's
    // requests and lends the listing store that symbols resolve against.
    NewsDatastore(RequestDispatcher *provider, QObject *parent = nullptr);
    ~NewsDatastore() override;

    // Polls at once, then every 30 s.
    void start();
    // One poll now, unless one is still out.
    void update();

    // Stores the item under the symbols that resolve to listings, unless an
    // item with this news id is already stored. Returns whether it was stored.
    // The poller's entry point.
    bool addNews(const QDateTime &dateTime, const QStringList &symbols, const QString &source,
                 const QString &headline, const QString &newsSource, const long long &id, const long long &vendorId,
                 bool secFiling);

    NewsDataItemPtr getItemWIthId(long long id) const;
    NewsDataItemPtr getItemWithQMId(long long vendorId) const;
    bool containsNews(long long vendorId) const;
    // Most recently added first.
    QList<NewsDataItemPtr> getItemsForStock(const ListingId &listingId) const;
    // Any thread.
    bool hasNewsForStock(const ListingId &listingId) const;

    void setCacheReceived(bool received);
    bool isCacheReceived() const { return m_cacheReceived; }
    void onUpdateEnded();

    // Every item, in the news-id index's own order. GUI thread.
    const_iterator cbegin() const { return m_itemsById.cbegin(); }
    const_iterator cend() const { return m_itemsById.cend(); }

    NewsUpdater *updater() const { return m_poller; }

signals:
    // A new item after the first reply; never for the first reply's items.
    void newData(NewsDataItemPtr item);
    // A later poll has been handed over.
    void updateEnded();
    // The first reply has been handed over: the items are there to list.
    void cacheReceived();

private:
    RequestDispatcher *m_provider = nullptr;
    NewsUpdater *m_poller = nullptr;
    QHash<long long, NewsDataItemPtr> m_itemsById;
    QHash<long long, long long> m_newsIdByVendorId;
    QMultiHash<ListingId, NewsDataItemPtr> m_itemsByListing;
    int m_nextSortingId = 0;
    bool m_cacheReceived = false;
    mutable QReadWriteLock m_lock;
};
