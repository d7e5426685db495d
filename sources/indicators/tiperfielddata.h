#pragma once

#include <QHash>
#include <QObject>
#include <QSet>

#include <memory>

#include <listingid.h>

#include "tilistingfield.h"

class TIFieldSubscription;

// The listing store's record of one indicator field: its description and id,
// its subscriptions and the union of the listings they want. Every change of
// that union, and only a change, is reported once, so the store knows which
// listings to start and stop computing. Lives on the GUI thread; the id and
// the description never change, so other threads may read them unlocked.
class TIPerFieldData : public QObject, public std::enable_shared_from_this<TIPerFieldData>
{
    Q_OBJECT
public:
    TIPerFieldData(std::unique_ptr<TIListingField> field, int fieldId);
    ~TIPerFieldData() override;

    const TIListingField &tiField() const { return *m_field; }
    int fieldId() const { return m_fieldId; }

    bool contains(const ListingId &listingId) const;
    bool coversAllListings() const { return m_allListings; }
    const QSet<ListingId> &coveredListings() const { return m_listingIdSet; }

    // The subscription leaves again only by being destroyed.
    void addSubscription(TIFieldSubscription *subscription);

signals:
    // The coverage before and after a change; contains() already answers by
    // the new one.
    void listingSetChanged(bool prevAllListings, QSet<ListingId> prevListingIdSet, bool allListings,
                           QSet<ListingId> listingIdSet);
    void noSubscriptionsLeft();

private:
    void onSubscriptionListingIdSetChanged();
    void onSubscriptionDestroyed(QObject *subscription);
    void updateCacheAndEmit();

    std::unique_ptr<TIListingField> m_field;
    const int m_fieldId;
    // Not owned; an entry is only dereferenced while the subscription lives.
    // Keyed by the object, which is all a subscription's destroyed signal
    // may still be used as.
    QHash<QObject *, TIFieldSubscription *> m_subscriptions;
    QSet<ListingId> m_listingIdSet;
    bool m_allListings = false;
};
