#pragma once

#include <QHash>
#include <QMutex>
#include <QSharedPointer>
#include <QString>

#include "datapacket.h"
#include "fieldvaluemap.h"
#include "listingid.h"
#include "runnable.h"
#include "stockupdate.h"
#include "variant.h"

class ListingData;
class ListingDatastore;

// Applies live Level I packets to today's listing records on a thread of its
// own and remembers which fields of which listings changed until the store's
// change timer takes them, each with its newest value.
//
// Per packet it first moves the indicator interval clock on for a trade (with
// no lock held, so the bar that closes does not yet hold the trade that closed
// it, and a trade of a listing the store lacks still moves the clock), then
// looks the record up (the store lock only for the look-up; records stay where
// they are), writes the record under its write lock and finally marks the
// changed fields under its own mutex.
//
// The newest value written to a field is the value the record holds, so the
// pending changes are only a set of field ids per listing: the hot path
// allocates nothing, and the values are read from the records when a batch
// is made.
class RealTimeDataProcessor : public Runnable
{
    Q_OBJECT
public:
    using Updates = QHash<ListingId, StockUpdate>;

    explicit RealTimeDataProcessor(ListingDatastore *datastore);
    ~RealTimeDataProcessor() override;

    // Any thread: hands over the pending changes, each field with the value
    // its record holds now, and starts an empty set. The caller owns (and
    // deletes) what it receives.
    Updates *takeUpdates();
    // Any thread: drops the pending changes.
    void clearUpdates();
    // Any thread: frees a batch on the processor's thread, which made it.
    void disposeOf(QSharedPointer<Updates> updates);
    // Any thread, with no record lock held: counts fields the store changed
    // outside a packet (an interval close resetting the interval fields) as
    // pending, so that the next batch announces what the record holds.
    void markChanged(const ListingId &listingId, const int *fieldIds, int count);

public slots:
    void run() override;
    void processData(FieldValueMap fieldValueMap, ListingId listingIdentifier, int dataType);
    // The packets of one hand-over, one after the other, as processData.
    void processBatch(const DataPacketBatch &packets);
    // Makes the batch of pending changes here, off the GUI thread, and hands
    // it to the store, which emits it (the store's change timer invokes it).
    void publishUpdates();
    // Ends the processor's thread, after the packets queued before. The
    // store invokes it when it goes and then deletes the processor itself.
    void stop();

private:
    // One bit per listing field 0..169.
    struct FieldSet
    {
        quint64 bits[3] = {0, 0, 0};
        void insert(int fieldId) { bits[fieldId >> 6] |= quint64(1) << (fieldId & 63); }
        void unite(const FieldSet &other)
        {
            bits[0] |= other.bits[0];
            bits[1] |= other.bits[1];
            bits[2] |= other.bits[2];
        }
        bool isEmpty() const { return !(bits[0] | bits[1] | bits[2]); }
    };
    using Pending = QHash<ListingId, FieldSet>;

    // Makes a batch from the pending changes. Refills `recycled` (an emitted
    // batch given back) where a listing changed the same fields again, which
    // spares the allocations of its lists; what it does not reuse it drops.
    Updates *makeBatch(Updates *recycled);

    void processTrade(const FieldValueMap &values, qint64 time);
    void processNewTrade(float price, int size, qint64 time);
    void updateIntervalFields(float price, int size);
    void processQuote(const FieldValueMap &values);
    void processFieldRecords(const FieldValueMap &values);

    void storeValuesFloat(int fieldId, float value);
    void storeValuesInt(int fieldId, int value);
    void storeValuesLong(int fieldId, qint64 value);
    void storeValuesString(int fieldId, const QString &value);

    const Variant &slot(int fieldId) const;
    bool isNull(int fieldId) const;
    float number(int fieldId) const;

    ListingDatastore *m_datastore;
    ListingData *m_currentRecord = nullptr;
    ListingId m_currentListing;
    // The fields the current packet wrote.
    FieldSet m_changed;
    int m_tradeSize = 0;

    // Guards m_pending.
    QMutex m_mutex;
    Pending *m_pending;
    // The last batch given back after its emission; only this thread uses it.
    Updates *m_recycled = nullptr;
};
