/*
 * Keeps the set of listings a claim covers and emits listingIdSetChanged when an edit really
 * alters it.
 */
#include "tifieldsubscription.h"

TIFieldSubscription::TIFieldSubscription(int fieldId) : m_fieldId(fieldId), m_allListings(true) {}

TIFieldSubscription::TIFieldSubscription(int fieldId, const QSet<ListingId> &set)
    : m_fieldId(fieldId), m_listingSet(set), m_allListings(false)
{
}

void TIFieldSubscription::addListing(const ListingId &listingId)
{
    // Inserting a listing already held leaves the size as it was, so a duplicate emits nothing.
    const int before = m_listingSet.size();
    m_listingSet.insert(listingId);
    if (m_listingSet.size() != before)
        emit listingIdSetChanged();
}

void TIFieldSubscription::addListingSet(const QSet<ListingId> &set)
{
    // A union can just grow the set, so an equal size means nothing was new.
    const int before = m_listingSet.size();
    m_listingSet.unite(set);
    if (m_listingSet.size() != before)
        emit listingIdSetChanged();
}

void TIFieldSubscription::removeListing(const ListingId &listingId)
{
    if (m_listingSet.remove(listingId))
        emit listingIdSetChanged();
}
