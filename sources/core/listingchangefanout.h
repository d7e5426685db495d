#pragma once

#include <QList>
#include <QObject>
#include <QVariant>

#include <functional>
#include <vector>

#include "listingid.h"

class ListingDatastore;

// One connection to a listing store's valuesChanged, shared by the receivers
// that hear every listing of every batch (the top lists, the live tables'
// helper, the halts list, alerts, news scans, the augur). A full market's
// batch emits valuesChanged for each of thousands of listings, and each
// connection of its own would cost each receiver a pass through the signal
// machinery per listing; here a listing costs one such pass in all.
//
// A receiver hears the same listings, in the same order and with the same
// lists, as a connection of its own would give it. The receivers are called
// one after the other in the order they were added, where the fan-out's own
// connection stands among the store's (it is made when the first receiver is
// added). As with a connection, one added during a call hears the next
// listing on, one removed during a call is not called again, and one is
// removed when its context object is destroyed.
//
// GUI thread only, like the store's change signals.
class ListingChangeFanOut : public QObject
{
    Q_OBJECT
public:
    using Receiver = std::function<void(const ListingId &, const QList<int> &, const QList<QVariant> &)>;

    // The store's fan-out, made as the store's child on first use.
    static ListingChangeFanOut *of(ListingDatastore *store);

    // Calls `receiver` for each valuesChanged of the store while `context`
    // lives, until remove(context).
    void add(QObject *context, Receiver receiver);
    void remove(const QObject *context);

    // Adds `receiver`'s member function `slot`.
    template<class Object>
    void add(Object *receiver,
             void (Object::*slot)(const ListingId &, const QList<int> &, const QList<QVariant> &))
    {
        add(receiver, [receiver, slot](const ListingId &listing, const QList<int> &fields,
                                       const QList<QVariant> &values) { (receiver->*slot)(listing, fields, values); });
    }

    int receiverCount() const;

private:
    explicit ListingChangeFanOut(ListingDatastore *store);
    void valuesChanged(const ListingId &listing, const QList<int> &fields, const QList<QVariant> &values);
    void settle();

    struct Entry
    {
        const QObject *context = nullptr;
        Receiver receiver;
    };
    std::vector<Entry> m_entries;
    // Added while a listing is being handed round: they join once it is done,
    // so that no entry moves while it is being called.
    std::vector<Entry> m_added;
    int m_depth = 0;
    bool m_removed = false;
};
