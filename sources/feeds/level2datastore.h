#pragma once

#include <level2item.h>
#include <listingid.h>

#include <QHash>
#include <QSharedPointer>
#include <QString>

// The current Level II book of every listing that has one: per listing, per
// market maker (MMID), the latest bid and ask with their sizes. Used on the
// GUI thread only, so it takes no locks.
class Level2Datastore
{
public:
    using Book = QHash<QString, QSharedPointer<Level2Item>>;

    // Applies one side of one market maker's quote.
    void updateData(const ListingId &id, const QString &mmid, float price, bool bid, int size);
    // Drops the listing's book, if it has one.
    void removeData(const ListingId &id);
    // The listing's book, or null when it has none. Valid until the book is
    // removed: use it at once, do not keep it.
    Book *getLevel2Map(const ListingId &id) const;

private:
    QHash<ListingId, QSharedPointer<Book>> books;
};
