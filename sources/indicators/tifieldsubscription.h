#pragma once

#include <QObject>
#include <QSet>

#include <listingid.h>

// One consumer's claim on one indicator field: the listings it wants, or all
// of them. The consumer owns it; destroying it ends the claim.
class TIFieldSubscription : public QObject
{
    Q_OBJECT
public:
    // All listings.
    explicit TIFieldSubscription(int fieldId);
    TIFieldSubscription(int fieldId, const QSet<ListingId> &set);

    int fieldId() const { return m_fieldId; }
    bool allListings() const { return m_allListings; }
    const QSet<ListingId> &listingSet() const { return m_listingSet; }

    // The set changes also for an all-listings claim, though what it covers
    // does not.
    void addListing(const ListingId &listingId);
    void addListingSet(const QSet<ListingId> &set);
    void removeListing(const ListingId &listingId);

signals:
    void listingIdSetChanged();

private:
    const int m_fieldId;
    QSet<ListingId> m_listingSet;
    const bool m_allListings;
};
