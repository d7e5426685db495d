#include "level2datastore.h"

void Level2Datastore::updateData(const ListingId &id, const QString &mmid, float price, bool bid, int size)
{
    QSharedPointer<Book> &book = books[id];
    // A quote that stores nothing still leaves the listing's (empty) book
    // behind: a view opened on it then finds a book, not "no data".
    if (!book)
        book = QSharedPointer<Book>::create();

    auto it = book->find(mmid);
    if (it == book->end()) {
        // A market maker enters the book only with a real quote; a price-0 or
        // size-0 side of an unknown MMID is noise.
        if (price == 0 || size == 0)
            return;
        it = book->insert(mmid, QSharedPointer<Level2Item>::create());
    }

    Level2Item &item = **it;
    if (bid) {
        item.bidSize = size;
        item.bidPrice = price;
    } else {
        item.askSize = size;
        item.askPrice = price;
    }

    if (item.bidSize == 0 && item.askSize == 0) {
        book->erase(it);
        if (book->isEmpty())
            removeData(id);
    }
}

void Level2Datastore::removeData(const ListingId &id)
{
    books.remove(id);
}

Level2Datastore::Book *Level2Datastore::getLevel2Map(const ListingId &id) const
{
    const auto it = books.constFind(id);
    return it == books.cend() ? nullptr : it.value().data();
}
