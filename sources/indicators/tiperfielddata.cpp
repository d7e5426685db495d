/*
 * Turns the listing sets of many subscriptions into one coverage and reports when that coverage
 * changes. A subscription's change, arrival or destruction leads to updateCacheAndEmit(), which
 * rebuilds the union from scratch and compares it with the cached one. The last subscription's
 * destruction is reported separately, after the coverage change it causes.
 */
#include "tiperfielddata.h"

#include "tifieldsubscription.h"

TIPerFieldData::TIPerFieldData(std::unique_ptr<TIListingField> field, int fieldId)
    : m_field(std::move(field)), m_fieldId(fieldId)
{
    // Lets the coverage signal cross threads and be recorded by spies.
    qRegisterMetaType<QSet<ListingId>>("QSet<ListingId>");
}

TIPerFieldData::~TIPerFieldData()
{
    // Subscriptions that outlive the field must not call back into it.
    for (TIFieldSubscription *subscription : qAsConst(m_subscriptions))
        disconnect(subscription, nullptr, this, nullptr);
}

bool TIPerFieldData::contains(const ListingId &listingId) const
{
    // While all listings are covered the set is empty, so the flag has to be asked too.
    return m_allListings || m_listingIdSet.contains(listingId);
}

void TIPerFieldData::addSubscription(TIFieldSubscription *subscription)
{
    // A second connection for the same subscription would run the slot twice per change.
    if (!subscription || m_subscriptions.contains(subscription))
        return;
    connect(subscription, &TIFieldSubscription::listingIdSetChanged, this,
            &TIPerFieldData::onSubscriptionListingIdSetChanged);
    connect(subscription, &QObject::destroyed, this, &TIPerFieldData::onSubscriptionDestroyed);
    m_subscriptions.insert(subscription, subscription);
    updateCacheAndEmit();
}

void TIPerFieldData::onSubscriptionListingIdSetChanged()
{
    updateCacheAndEmit();
}

void TIPerFieldData::onSubscriptionDestroyed(QObject *subscription)
{
    // Already being destroyed: only its address may be used.
    if (!m_subscriptions.remove(subscription))
        return;
    // The coverage is reported before noSubscriptionsLeft(), so receivers see the listings go
    // first.
    updateCacheAndEmit();
    if (m_subscriptions.isEmpty())
        emit noSubscriptionsLeft();
}

void TIPerFieldData::updateCacheAndEmit()
{
    QSet<ListingId> set;
    bool all = false;
    for (const TIFieldSubscription *subscription : qAsConst(m_subscriptions)) {
        if (subscription->allListings()) {
            all = true;
            // Emptying the set gives "all" a single form; otherwise the comparison below could see
            // a change where there is none.
            set.clear();
            break;
        }
        set.unite(subscription->listingSet());
    }
    if (all == m_allListings && set == m_listingIdSet)
        return;
    const bool prevAll = m_allListings;
    QSet<ListingId> prevSet = std::move(m_listingIdSet);
    m_allListings = all;
    m_listingIdSet = std::move(set);
    emit listingSetChanged(prevAll, prevSet, m_allListings, m_listingIdSet);
}
