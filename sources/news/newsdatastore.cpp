#include "newsdatastore.h"

#include "newsupdater.h"

#include <listingdatastore.h>
#include <requestdispatcher.h>
#include <storelockers.h>

#include <QPair>
#include <QVector>

namespace {
// The longest symbol the listings carry; anything longer is not one of ours.
constexpr int longestSymbol = 5;
}

NewsDatastore::NewsDatastore(RequestDispatcher *provider, QObject *parent)
    : QObject(parent)
    , m_provider(provider)
{
    // Users connect newData by signature, some of them across threads.
    qRegisterMetaType<NewsDataItemPtr>("NewsDataItemPtr");
    m_poller = new NewsUpdater(provider, this);
}

NewsDatastore::~NewsDatastore() = default;

void NewsDatastore::start()
{
    m_poller->start();
}

void NewsDatastore::update()
{
    m_poller->update();
}

bool NewsDatastore::addNews(const QDateTime &dateTime, const QStringList &symbols, const QString &source,
                            const QString &headline, const QString &newsSource, const long long &id,
                            const long long &vendorId, bool secFiling)
{
    // Only this thread writes the indexes, so it reads them without the lock.
    if (m_itemsById.contains(id))
        return false;

    ListingDatastore *listings = m_provider ? m_provider->listingDatastore() : nullptr;
    if (!listings)
        return false;
    QVector<QPair<QString, ListingId>> kept;
    QStringList keptSymbols;
    for (const QString &received : symbols) {
        // Measured as received: padding makes a symbol too long as well.
        if (received.size() > longestSymbol)
            continue;
        const QString symbol = received.trimmed().toUpper();
        const ListingId listingId = listings->getListingId(symbol, false);
        if (listingId.isNull())
            continue;
        kept.append(qMakePair(symbol, listingId));
        keptSymbols.append(symbol);
    }
    if (kept.isEmpty())
        return false;

    const NewsDataItemPtr item = NewsDataItemPtr::create(dateTime, source, headline, newsSource,
                                                         static_cast<unsigned long long>(id), secFiling,
                                                         m_nextSortingId++);
    {
        StoreWriteLocker locker(&m_lock);
        for (const auto &pair : qAsConst(kept)) {
            item->addSymbol(pair.first, pair.second);
            m_itemsByListing.insert(pair.second, item);
        }
        m_itemsById.insert(id, item);
        m_newsIdByVendorId.insert(vendorId, id);
    }

    // Outside the lock: the listing store has locks of its own, and slots of
    // newData may come back to ask.
    if (item->hasEarningsReport())
        listings->addToEarnings(ListingDatastore::Within24Hours, keptSymbols);
    if (m_cacheReceived)
        emit newData(item);
    return true;
}

NewsDataItemPtr NewsDatastore::getItemWIthId(long long id) const
{
    StoreReadLocker locker(&m_lock);
    return m_itemsById.value(id);
}

NewsDataItemPtr NewsDatastore::getItemWithQMId(long long vendorId) const
{
    StoreReadLocker locker(&m_lock);
    return m_itemsById.value(m_newsIdByVendorId.value(vendorId, 0));
}

bool NewsDatastore::containsNews(long long vendorId) const
{
    StoreReadLocker locker(&m_lock);
    return m_newsIdByVendorId.contains(vendorId);
}

QList<NewsDataItemPtr> NewsDatastore::getItemsForStock(const ListingId &listingId) const
{
    StoreReadLocker locker(&m_lock);
    return m_itemsByListing.values(listingId);
}

bool NewsDatastore::hasNewsForStock(const ListingId &listingId) const
{
    StoreReadLocker locker(&m_lock);
    return m_itemsByListing.contains(listingId);
}

void NewsDatastore::setCacheReceived(bool received)
{
    m_cacheReceived = received;
    if (received)
        emit cacheReceived();
}

void NewsDatastore::onUpdateEnded()
{
    emit updateEnded();
}
