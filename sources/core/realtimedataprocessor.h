#pragma once

#include <QHash>
#include <QMutex>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "datapacketbatch.h"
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
// they are), writes the record under its write lock and finally notes the
// changed fields. The notes of a hand-over's packets are collected on this
// thread and become pending under one lock of its mutex, when the hand-over
// is done or a change batch is made in the middle of it: the pending changes
// are field ids whose values the records hold, so a note that becomes
// pending later still announces the newest value.
//
// The newest value written to a field is the value the record holds, so the
// pending changes are only a set of field ids per listing: the hot path
// allocates nothing, and the values are read from the records when a batch
// is made.
//
// A packet for a listing anywhere in the market finds its record through the
// processor's own open-addressed index (records never move or go while the
// store lives), which also gives the listing's entry, where its changes are
// collected and kept pending: a handful of cache misses per packet rather
// than a chain of them through the store's hash, and no allocation per tick.
// A hand-over's packets are looked up a few ahead, while their records are
// asked for, and not again.
//
// The listings are split into lanes by a hash of their number, each with
// its own index and entries. A large hand-over whose trades close no
// interval is applied by all lanes, each on a thread of its own (the
// processor's thread is lane 0) and each to its own listings, in stream
// order: a listing's packets still apply one after the other. The other
// lanes take such hand-overs from a short queue of their own, so the
// processor's thread goes on to the next one without waiting for them. Any
// other hand-over, a change batch, a change noted from outside a packet,
// and the processor's end wait until every lane has applied what it was
// given (waitForLanes), and then run on the processor's thread alone: an
// interval closes between the same two packets as it would with one lane,
// and a change batch holds every packet handed over before it.
class RealTimeDataProcessor : public Runnable
{
    Q_OBJECT
public:
    using Updates = QHash<ListingId, StockUpdate>;

    // `lanes`: 0 for defaultLaneCount().
    explicit RealTimeDataProcessor(ListingDatastore *datastore, int lanes = 0);
    ~RealTimeDataProcessor() override;

    // Lanes for this machine: the processor's own, and one more per core
    // beside the road's decoder, GUI and processor threads, at most six in
    // all.
    static int defaultLaneCount();
    int laneCount() const { return int(m_lanes.size()); }
    // Hand-overs of at least this many packets are applied by all lanes.
    static constexpr int ParallelFrom = 512;
    // Only on the processor's thread: returns once every lane has applied
    // all it was given, so that everything handed over before has been
    // applied.
    void waitForLanes();

    // Any thread: hands over the pending changes, each field with the value
    // its record holds now, and starts an empty set. The caller owns (and
    // deletes) what it receives.
    Updates *takeUpdates();
    // Any thread: drops the pending changes.
    void clearUpdates();
    // Any thread: frees a batch on the processor's thread, which made it.
    void disposeOf(QSharedPointer<Updates> updates);
    // Any thread: has the processor make the batch of pending changes as soon
    // as it can and hand it to the store (publishUpdates). A processor busy
    // with a backlog of packets does so between two packets, so the change
    // period holds whatever the backlog: the batch holds what has been
    // applied so far, the rest follows in the next one. One request at a
    // time; a request made while one is pending joins it.
    void requestPublish();

public slots:
    void run() override;
    void processData(FieldValueMap fieldValueMap, ListingId listingIdentifier, int dataType);
    // The packets of one hand-over, one after the other, as processData.
    void processBatch(const DataPacketBatchPtr &packets);
    // Serves a pending requestPublish: makes the batch of pending changes
    // here, off the GUI thread, and hands it to the store, which emits it.
    // Without a request pending it does nothing.
    void publishUpdates();
    // Ends the processor's thread, after the packets queued before. The
    // store invokes it when it goes and then deletes the processor itself.
    void stop();

private:
    friend class ListingDatastore;
    // Only on the thread that processes packets (an interval close runs
    // inside a trade; the store posts the others here), with no record lock
    // held: it touches the processor's index. Counts fields the store changed
    // outside a packet (an interval close resetting the interval fields) as
    // pending, so that the next batch announces what the record holds.
    void markChanged(const ListingId &listingId, ListingData *record, const int *fieldIds, int count);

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
    // One listing as the processor knows it, from its first packet on: its
    // record, the changes collected on the processor's thread and not yet
    // pending, and its pending changes. Entries are numbered densely, lie
    // in blocks and never move, so the pending list holds their addresses
    // and a change batch reads them from any thread.
    struct alignas(64) Entry
    {
        ListingData *record = nullptr;
        ListingId listing;
        // Only the processor's thread: the number of the batch of marks
        // that last took the entry's pending changes (makeBatch).
        quint32 taken = 0;
        // Only the processor's thread.
        FieldSet local;
        // Guarded by m_mutex.
        FieldSet pending;
    };
    // One listing's pending changes as a batch takes them.
    struct Mark
    {
        Entry *entry;
        FieldSet fields;
    };
    // A listing the processor knows, in its open-addressed index.
    struct Slot
    {
        ListingId listing;
        int entry = -1; // -1: an empty slot
        ListingData *record = nullptr;
    };
    static constexpr int EntriesPerBlock = 1024;
    // A share of the listings: its index and entries, and the changes its
    // packets collected and not yet made pending. Only the thread applying
    // the lane's packets uses it (the processor's thread whenever the lanes
    // are idle).
    struct alignas(64) Lane
    {
        std::vector<Slot> table;
        int used = 0;
        int shift = 32;
        std::vector<std::unique_ptr<Entry[]>> entries;
        int entryCount = 0;
        // The entries with changes collected and not yet pending.
        std::vector<Entry *> local;
        // A parallel hand-over's packets of this lane.
        std::vector<const DataPacket *> packets;

        // Lanes 1 and up: the hand-overs given to the lane's thread, and how
        // many it was given (written by the processor's thread) and has
        // applied (by the lane's thread). Long enough that a lane thread that
        // loses its core for a moment does not stop the processor's thread.
        static constexpr int QueueLength = 16;
        DataPacketBatchPtr queue[QueueLength];
        alignas(64) std::atomic<quint64> given{0};
        alignas(64) std::atomic<quint64> applied{0};

        Entry &entryAt(int index) { return entries[size_t(index) / EntriesPerBlock][size_t(index) % EntriesPerBlock]; }
        Slot *findSlot(const ListingId &listing);
        Slot *insertSlot(const ListingId &listing, ListingData *record);
        void growSlots();
    };
    // The lanes split the market by the batch's listing key, a hash of its
    // own, independent of the index's, so that each lane's listings still
    // spread over its whole index.
    static size_t laneIndexOf(quint8 listingKey, size_t lanes) { return (size_t(listingKey) * lanes) >> 8; }
    size_t laneIndexOf(quint8 listingKey) const { return laneIndexOf(listingKey, m_lanes.size()); }
    Lane &laneOf(const ListingId &listing) { return *m_lanes[laneIndexOf(DataPacketBatch::listingKey(listing))]; }

    // The slot of a listing the store holds (entered on its first packet),
    // or nullptr.
    Slot *slotOf(Lane &lane, const ListingId &listing);
    Slot *findSlot(const ListingId &listing) { return laneOf(listing).findSlot(listing); }
    // Adds `fields` to the listing's pending changes, under the processor's mutex.
    void markPending(Entry &entry, const FieldSet &fields);
    // The same with the mutex held.
    void markPendingLocked(Entry &entry, const FieldSet &fields);
    // Collects a packet's changes on the lane's thread; flushMarks makes
    // what a lane (or every lane) collected pending under one lock of the
    // mutex.
    static void markLocally(Lane &lane, Entry &entry, const FieldSet &fields);
    void flushMarks(Lane &lane);
    void flushMarks();
    // Asks for what the packet `ahead` places will need while this one is
    // applied: its slot first, then (nearer) its record. prefetchRecord
    // gives the listing's entry, or -1 when the processor does not know the
    // listing yet.
    static void prefetchSlot(const Lane &lane, const ListingId &listing);
    static int prefetchRecord(Lane &lane, const DataPacket &packet);

    // Makes a batch from the pending changes. Refills `recycled` (an emitted
    // batch given back) where a listing changed the same fields again, which
    // spares the allocations of its lists; what it does not reuse it drops.
    Updates *makeBatch(Updates *recycled);

    // `entryIndex`: the listing's entry in its lane as found ahead (its
    // record's lines already asked for), or -1 to look it up here.
    void processPacket(const DataPacket &packet, int entryIndex);
    // The packet's writes alone, without the clock's step for a trade.
    void applyPacket(Lane &lane, const DataPacket &packet, int entryIndex);
    // Gives packets to `apply` with their slots and records asked for ahead.
    template<class PacketAt, class LaneFor, class Apply>
    void applyAhead(size_t count, PacketAt packetAt, LaneFor laneFor, Apply apply);
    // A hand-over on the processor's thread alone, the clock stepped by
    // each trade.
    void processInOrder(const DataPacket *begin, const DataPacket *end);
    // One lane's packets of a hand-over, on the lane's thread.
    void processLane(size_t laneIndex, const DataPacketBatch &packets);
    // A hand-over applied by every lane: given to the other lanes' threads,
    // and lane 0's share applied here.
    void processInLanes(const DataPacketBatchPtr &packets);
    void startLaneThreads();
    void stopLaneThreads();
    void laneThreadMain(size_t laneIndex);
    // On a lane's thread: waits until the lane is given hand-over `next`;
    // false once the lanes stop.
    bool waitForHandOver(Lane &lane, quint64 next);
    // With the record's write lock held: write the packet's values and what
    // follows from them, and give the fields written.
    struct RecordWriter;
    FieldSet processTrade(ListingData *record, const PacketValues &values, qint64 time);
    FieldSet processNewTrade(ListingData *record, float price, int size, qint64 time);
    FieldSet updateIntervalFields(ListingData *record, float price, int size);
    FieldSet processQuote(ListingData *record, const PacketValues &values);
    FieldSet processFieldRecords(ListingData *record, const PacketValues &values);
    void publish();

    ListingDatastore *m_datastore;

    // Lane 0 is the processor's thread's own.
    std::vector<std::unique_ptr<Lane>> m_lanes;
    // Only the processor's thread: numbers the batches of marks made
    // (Entry::taken).
    quint32 m_batchSerial = 0;

    // The threads of lanes 1 and up, started with the first parallel
    // hand-over. A lane thread with nothing to do spins briefly, then sleeps
    // until woken.
    std::vector<std::thread> m_laneThreads;
    struct alignas(64) LaneWake
    {
        std::atomic<int> sleepers{0};
        // Guarded by the mutex.
        bool stopping = false;
        std::mutex mutex;
        std::condition_variable condition;
    } m_laneWake;

    // Guards m_pending and the entries' pending changes.
    QMutex m_mutex;
    // The entries with pending changes, each once.
    std::vector<Entry *> m_pending;
    // The last batch given back after its emission; only this thread uses it.
    Updates *m_recycled = nullptr;
    // A change batch is wanted (requestPublish).
    std::atomic<bool> m_publishRequested{false};
    // A packet handed in as a field-value map (processData) is read from
    // here; only the processing thread uses it.
    DataPacketBatch m_single;
};
