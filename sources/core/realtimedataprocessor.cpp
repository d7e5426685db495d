#include "realtimedataprocessor.h"

#include "listingdata.h"
#include "listingdatastore.h"
#include "pricedifference.h"
#include "simplelistingfieldenum.h"
#include "storelockers.h"
#include "storevalues.h"

#include <QDebug>
#include <QThread>

#include <chrono>
#include <limits>

#include <pthread.h>

using F = SimpleListingFieldEnum;

// Unrolled, a loop over a run of fields names each field by a constant: the
// compiler then finds the field's place in the record at compile time
// rather than in the layout tables at every value a trade reads or writes.
#if defined(__clang__)
#define QV_UNROLLED _Pragma("unroll 8")
#elif defined(__GNUC__)
#define QV_UNROLLED _Pragma("GCC unroll 8")
#else
#define QV_UNROLLED
#endif

namespace {

// A stored value as the change signal carries it: of the kind it is stored as.
QVariant toQVariant(const Variant &value)
{
    switch (value.kind()) {
    case Variant::Int:
        return QVariant(value.asInt());
    case Variant::Float:
        return QVariant(value.rawFloat());
    case Variant::Long:
        return QVariant(static_cast<qlonglong>(value.rawLong()));
    case Variant::Double:
        // Kept in double only so the running sum does not stall; readers
        // get the field's float like every other price field.
        return QVariant(value.asFloat());
    default:
        return QVariant();
    }
}

// The conversions of the kinds the decoder does not give these fields, out
// of line: the packet's own kinds are read in place of every call.
Q_NEVER_INLINE float convertedFloat(const PacketValues &values, const PacketValue &value)
{
    return values.toVariant(value).toFloat();
}

Q_NEVER_INLINE int convertedInt(const PacketValues &values, const PacketValue &value)
{
    return values.toVariant(value).toInt();
}

Q_NEVER_INLINE qint64 convertedLong(const PacketValues &values, const PacketValue &value)
{
    return values.toVariant(value).toLongLong();
}

// A packet value read as the QVariant it stands for would convert, without
// making one for the kinds the decoder gives these fields.
inline float floatOf(const PacketValues &values, int field)
{
    const PacketValue *value = values.find(field);
    if (!value)
        return 0.0f;
    return Q_LIKELY(value->kind == PacketValue::Float) ? value->payload.f : convertedFloat(values, *value);
}

inline int intOf(const PacketValues &values, int field)
{
    const PacketValue *value = values.find(field);
    if (!value)
        return 0;
    return Q_LIKELY(value->kind == PacketValue::Int) ? value->payload.i : convertedInt(values, *value);
}

inline qint64 longOf(const PacketValues &values, int field)
{
    const PacketValue *value = values.find(field);
    if (!value)
        return 0;
    if (Q_LIKELY(value->kind == PacketValue::Long))
        return value->payload.l;
    if (value->kind == PacketValue::Int)
        return value->payload.i;
    return convertedLong(values, *value);
}

int lowestBit(quint64 bits)
{
    return __builtin_ctzll(bits);
}

// Fibonacci hashing: listing numbers are dense and often run in steps, and
// the top bits of the product spread them over the whole table.
quint32 slotHash(const ListingId &listing)
{
    return static_cast<quint32>(listing.toInt()) * 0x9E3779B1u;
}

} // namespace

// One packet's writes to its record and the fields they changed. Each
// function that writes keeps one on its stack, where the compiler holds the
// record's address and the field set in registers: kept in the processor,
// both would be read and written back around each of the hundred or so
// values a trade stores, since a record's byte-wide kinds may alias anything.
struct RealTimeDataProcessor::RecordWriter
{
    explicit RecordWriter(ListingData *record) : record(record) {}

    ListingData *const record;
    FieldSet changed;
    bool classificationChanged = false;

    Q_ALWAYS_INLINE void storeValuesFloat(int fieldId, float value)
    {
        record->setSimpleFieldVariant(fieldId, Variant(value));
        changed.insert(fieldId);
    }
    // A running sum kept in double precision (the turnover).
    Q_ALWAYS_INLINE void storeValuesDouble(int fieldId, double value)
    {
        record->setSimpleFieldVariant(fieldId, Variant(value));
        changed.insert(fieldId);
    }
    Q_ALWAYS_INLINE void storeValuesInt(int fieldId, int value)
    {
        record->setSimpleFieldVariant(fieldId, Variant(value));
        changed.insert(fieldId);
    }
    Q_ALWAYS_INLINE void storeValuesLong(int fieldId, qint64 value)
    {
        record->setSimpleFieldVariant(fieldId, Variant(static_cast<long long>(value)));
        changed.insert(fieldId);
    }
    // A QString, or Latin-1 text (QLatin1String).
    template<class Text>
    void storeValuesString(int fieldId, const Text &value)
    {
        record->setSimpleFieldString(fieldId, value);
        changed.insert(fieldId);
        if (fieldId >= F::eSectorName && fieldId <= F::eSubIndustry)
            classificationChanged = true;
    }

    Q_ALWAYS_INLINE Variant slot(int fieldId) const { return record->getSimpleFieldVariant(fieldId); }
    Q_ALWAYS_INLINE bool isNull(int fieldId) const { return slot(fieldId).isNull(); }
    // A count: an int is read as it lies, other kinds convert as asInt().
    Q_ALWAYS_INLINE int count(int fieldId) const
    {
        const Variant value = slot(fieldId);
        return Q_LIKELY(value.isInt()) ? static_cast<qint32>(value.rawPayload()) : value.asInt();
    }
    // A float is read as it lies; other kinds convert as the slot's value.
    // Always inlined, so that the field's place is a constant.
    Q_ALWAYS_INLINE float number(int fieldId) const
    {
        return ListingRecordLayout::isWideField(fieldId) ? slot(fieldId).asFloat()
                                                         : record->narrowFieldAsFloat(fieldId);
    }
};

RealTimeDataProcessor::RealTimeDataProcessor(ListingDatastore *datastore, int lanes)
    : m_datastore(datastore)
{
    const int count = lanes > 0 ? qMin(lanes, 16) : defaultLaneCount();
    for (int i = 0; i < count; ++i)
        m_lanes.push_back(std::make_unique<Lane>());
}

RealTimeDataProcessor::~RealTimeDataProcessor()
{
    stopLaneThreads();
    delete m_recycled;
}

int RealTimeDataProcessor::defaultLaneCount()
{
    // The road's decoder, GUI and processor threads take three cores (its
    // socket thread only reads, a small part of one); the lanes take the
    // rest. A lane applies its share of a flood with most of its time in
    // waits for memory, so lanes gain from sharing cores with the road's
    // lighter threads: on eight cores five lanes carry more than four. Past
    // six the decoder and the GUI thread bound the road.
    return qBound(1, QThread::idealThreadCount() - 3, 6);
}

void RealTimeDataProcessor::run()
{
    qWarning().noquote() << QStringLiteral("Real tima data processing is done in thread: %1")
                                .arg(quintptr(QThread::currentThreadId()));
}

void RealTimeDataProcessor::stop()
{
    stopLaneThreads();
    // The last thing this object does on its thread: the owner deletes it
    // once the thread has ended (finished() is not emitted, so nothing else
    // deletes it; see ListingDatastore's destructor).
    QThread::currentThread()->quit();
}

RealTimeDataProcessor::Updates *RealTimeDataProcessor::takeUpdates()
{
    Updates *recycled = nullptr;
    if (QThread::currentThread() == thread()) {
        // The batch holds every packet handed over before it.
        waitForLanes();
        std::swap(recycled, m_recycled);
    }
    return makeBatch(recycled);
}

RealTimeDataProcessor::Updates *RealTimeDataProcessor::makeBatch(Updates *recycled)
{
    std::vector<Mark> taken;
    {
        StoreMutexLocker locker(&m_mutex);
        taken.reserve(m_pending.size());
        // The entries lie all over the market: fetched a few ahead.
        constexpr size_t Lead = 8;
        const size_t count = m_pending.size();
        for (size_t i = 0; i < count; ++i) {
            if (i + Lead < count)
                __builtin_prefetch(m_pending[i + Lead], 1);
            Entry *entry = m_pending[i];
            taken.push_back({entry, entry->pending});
            entry->pending = FieldSet();
        }
        m_pending.clear();
    }
    Updates *batch = recycled ? recycled : new Updates;
    if (recycled) {
        // Only the processor's thread gets a batch to refill (takeUpdates),
        // so the entries' numbers and the slots are its own to use here.
        const quint32 serial = ++m_batchSerial;
        for (const Mark &mark : taken)
            mark.entry->taken = serial;
        for (auto it = batch->begin(); it != batch->end();) {
            Lane &lane = laneOf(it.key());
            const Slot *slot = lane.findSlot(it.key());
            if (slot && lane.entryAt(slot->entry).taken == serial)
                ++it;
            else
                it = batch->erase(it);
        }
    }
    batch->reserve(int(taken.size()));

    int fieldIds[StockUpdate::FieldCount];
    for (const Mark &mark : taken) {
        const ListingData *record = mark.entry->record;
        int count = 0;
        for (int word = 0; word < 3; ++word) {
            for (quint64 bits = mark.fields.bits[word]; bits; bits &= bits - 1)
                fieldIds[count++] = word * 64 + lowestBit(bits);
        }
        StockUpdate &update = (*batch)[mark.entry->listing];
        bool sameFields = update.size() == count;
        for (int i = 0; sameFields && i < count; ++i)
            sameFields = update.fieldIds().at(i) == fieldIds[i];
        if (!sameFields)
            update.resetFields(fieldIds, count);

        StoreReadLocker locker(record->getLock());
        for (int i = 0; i < count; ++i) {
            const int fieldId = fieldIds[i];
            update.replaceValueAt(i, fieldId >= F::eSymbol ? QVariant(record->getSimpleFieldString(fieldId))
                                                           : toQVariant(record->getSimpleFieldVariant(fieldId)));
        }
    }
    return batch;
}

void RealTimeDataProcessor::clearUpdates()
{
    StoreMutexLocker locker(&m_mutex);
    for (Entry *entry : m_pending)
        entry->pending = FieldSet();
    m_pending.clear();
}

RealTimeDataProcessor::Slot *RealTimeDataProcessor::Lane::findSlot(const ListingId &listing)
{
    if (table.empty())
        return nullptr;
    const size_t mask = table.size() - 1;
    for (size_t i = slotHash(listing) >> shift;; i = (i + 1) & mask) {
        Slot &slot = table[i];
        if (slot.entry < 0)
            return nullptr;
        if (slot.listing == listing)
            return &slot;
    }
}

RealTimeDataProcessor::Slot *RealTimeDataProcessor::slotOf(Lane &lane, const ListingId &listing)
{
    if (Slot *slot = lane.findSlot(listing))
        return slot;
    // A listing the store does not hold (yet) is asked for again next time.
    ListingData *record = m_datastore->todayRecord(listing);
    if (!record)
        return nullptr;
    return lane.insertSlot(listing, record);
}

RealTimeDataProcessor::Slot *RealTimeDataProcessor::Lane::insertSlot(const ListingId &listing, ListingData *record)
{
    // At most half full, so that a miss ends soon.
    if (size_t(used + 1) * 2 > table.size())
        growSlots();
    const size_t mask = table.size() - 1;
    size_t i = slotHash(listing) >> shift;
    while (table[i].entry >= 0)
        i = (i + 1) & mask;
    if (entryCount % EntriesPerBlock == 0)
        entries.emplace_back(new Entry[EntriesPerBlock]);
    Entry &entry = entryAt(entryCount);
    entry.record = record;
    entry.listing = listing;
    Slot &slot = table[i];
    slot.listing = listing;
    slot.entry = entryCount++;
    slot.record = record;
    ++used;
    return &slot;
}

void RealTimeDataProcessor::Lane::growSlots()
{
    std::vector<Slot> old(table.empty() ? size_t(1024) : table.size() * 2);
    old.swap(table);
    shift = 32 - __builtin_ctzll(table.size());
    const size_t mask = table.size() - 1;
    for (const Slot &slot : old) {
        if (slot.entry < 0)
            continue;
        size_t i = slotHash(slot.listing) >> shift;
        while (table[i].entry >= 0)
            i = (i + 1) & mask;
        table[i] = slot;
    }
}

void RealTimeDataProcessor::requestPublish()
{
    // The flag is seen between two packets of a backlog; the queued call
    // serves a processor that has nothing queued.
    if (!m_publishRequested.exchange(true, std::memory_order_acq_rel))
        QMetaObject::invokeMethod(this, "publishUpdates", Qt::QueuedConnection);
}

void RealTimeDataProcessor::publishUpdates()
{
    if (m_publishRequested.exchange(false, std::memory_order_acq_rel))
        publish();
}

void RealTimeDataProcessor::publish()
{
    // Made here and freed here (disposeOf): the GUI thread only emits.
    QSharedPointer<Updates> updates(takeUpdates());
    ListingDatastore *store = m_datastore;
    auto deliver = [store, updates] { store->emitBatch(updates); };
    QMetaObject::invokeMethod(store, std::move(deliver), Qt::QueuedConnection);
}

void RealTimeDataProcessor::disposeOf(QSharedPointer<Updates> updates)
{
    auto recycle = [this, updates]() mutable {
        // Kept for the next batch; the lists the receivers let go of are
        // refilled in place instead of allocated anew.
        auto *kept = new Updates;
        kept->swap(*updates);
        updates.reset();
        delete m_recycled;
        m_recycled = kept;
    };
    if (QThread::currentThread() == thread()) {
        recycle();
        return;
    }
    // Queued ahead of stop(), which the store sends last, so it always runs.
    QMetaObject::invokeMethod(this, std::move(recycle), Qt::QueuedConnection);
}

void RealTimeDataProcessor::markChanged(const ListingId &listingId, ListingData *record, const int *fieldIds,
                                        int count)
{
    FieldSet changed;
    for (int i = 0; i < count; ++i) {
        if (fieldIds[i] >= 0 && fieldIds[i] < F::eCount)
            changed.insert(fieldIds[i]);
    }
    if (changed.isEmpty())
        return;
    // The lanes' indexes are this thread's once they are idle.
    waitForLanes();
    // The record is given: the caller may hold the store's lock, which the
    // look-up would take again.
    Lane &lane = laneOf(listingId);
    Slot *slot = lane.findSlot(listingId);
    if (!slot)
        slot = lane.insertSlot(listingId, record);
    markPending(lane.entryAt(slot->entry), changed);
}

void RealTimeDataProcessor::markPending(Entry &entry, const FieldSet &fields)
{
    StoreMutexLocker locker(&m_mutex);
    markPendingLocked(entry, fields);
}

inline void RealTimeDataProcessor::markPendingLocked(Entry &entry, const FieldSet &fields)
{
    if (entry.pending.isEmpty())
        m_pending.push_back(&entry);
    entry.pending.unite(fields);
}

inline void RealTimeDataProcessor::markLocally(Lane &lane, Entry &entry, const FieldSet &fields)
{
    if (entry.local.isEmpty())
        lane.local.push_back(&entry);
    entry.local.unite(fields);
}

void RealTimeDataProcessor::flushMarks(Lane &lane)
{
    if (lane.local.empty())
        return;
    // The entries were written by this hand-over's packets, most of them
    // lately: one lock of the mutex for all of them, and few misses.
    StoreMutexLocker locker(&m_mutex);
    for (Entry *entry : lane.local) {
        markPendingLocked(*entry, entry->local);
        entry->local = FieldSet();
    }
    locker.unlock();
    lane.local.clear();
}

void RealTimeDataProcessor::flushMarks()
{
    for (const std::unique_ptr<Lane> &lane : m_lanes)
        flushMarks(*lane);
}

namespace {
// A trade reads and writes fields all over its record: every cache line of
// them is asked for at once.
inline void prefetchTradeFields(const ListingData *record)
{
    const char *first = reinterpret_cast<const char *>(record);
    const char *end = static_cast<const char *>(record->tradeFieldsEnd());
    for (const char *line = first; line < end; line += 64)
        __builtin_prefetch(line, 1);
}
} // namespace

inline void RealTimeDataProcessor::prefetchSlot(const Lane &lane, const ListingId &listing)
{
    if (!lane.table.empty())
        __builtin_prefetch(&lane.table[slotHash(listing) >> lane.shift]);
}

inline int RealTimeDataProcessor::prefetchRecord(Lane &lane, const DataPacket &packet)
{
    const Slot *slot = lane.findSlot(packet.listingId);
    if (!slot)
        return -1;
    const ListingData *record = slot->record;
    __builtin_prefetch(&lane.entryAt(slot->entry), 1);
    // The lock, then the values the packet reads and writes: for a trade
    // most of the record, for the others the places of their fields.
    __builtin_prefetch(record->getLock(), 1);
    if (packet.type == DataPacket::Trade) {
        prefetchTradeFields(record);
    } else if (packet.type == DataPacket::Quote) {
        __builtin_prefetch(record->simpleFieldAddress(F::eBid), 1);
        __builtin_prefetch(record->simpleFieldAddress(F::eSpread), 1);
    } else {
        for (const PacketValue &value : packet.values) {
            if (value.field >= 0 && value.field < F::eSymbol)
                __builtin_prefetch(record->simpleFieldAddress(value.field), 1);
        }
    }
    return slot->entry;
}

namespace {

// Most packets are for a record that is not in cache, found through a slot
// that is not either: both are asked for a few packets ahead, so that the
// misses of several packets overlap instead of coming one after the other.
constexpr ptrdiff_t SlotLead = 8;
constexpr ptrdiff_t RecordLead = 4;
static_assert((RecordLead & (RecordLead - 1)) == 0, "");

inline void spinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// A wait for another lane, which is at work: it ends soon, unless that
// lane's thread lost its core.
inline void backOff(int spins)
{
    if (spins < 4096)
        spinPause();
    else
        std::this_thread::yield();
}

// How long a lane thread waits for the next hand-over awake. Briefly: the
// processor's thread does not wait for a lane that is slow to wake (its
// queue takes up the delay), and a lane that spun while the road was
// bound elsewhere would only burn a core.
constexpr auto LaneSpin = std::chrono::microseconds(10);

} // namespace

void RealTimeDataProcessor::processBatch(const DataPacketBatchPtr &packets)
{
    if (!packets)
        return;
    // The lanes may share a hand-over only when no trade of it closes an
    // interval: a close must fall between the same two packets for every
    // listing. The clock then takes the hand-over's latest trade at once.
    const bool inLanes = m_lanes.size() > 1 && packets->size() >= ParallelFrom && packets->tradeTimesKnown()
        && (packets->latestTradeTime() == std::numeric_limits<qint64>::min()
            || m_datastore->advanceIntervalClockWithinInterval(packets->latestTradeTime()));
    if (!inLanes) {
        waitForLanes();
        processInOrder(packets->begin(), packets->end());
        flushMarks();
        return;
    }
    processInLanes(packets);
    // A change tick waits for the lanes' queues at most, a few hundred
    // microseconds.
    if (m_publishRequested.load(std::memory_order_relaxed))
        publishUpdates();
}

// Hands `count` packets to `apply` in order, each with its entry as found
// ahead (-1: not found, looked up again): their slots and records are asked
// for a few packets ahead. Entries never move, so each packet's look-up is
// done once.
template<class PacketAt, class LaneFor, class Apply>
inline void RealTimeDataProcessor::applyAhead(size_t count, PacketAt packetAt, LaneFor laneFor, Apply apply)
{
    int found[RecordLead];
    for (size_t i = 0; i < count && i < size_t(SlotLead); ++i)
        prefetchSlot(laneFor(packetAt(i)), packetAt(i).listingId);
    for (size_t i = 0; i < count && i < size_t(RecordLead); ++i)
        found[i & (RecordLead - 1)] = prefetchRecord(laneFor(packetAt(i)), packetAt(i));
    for (size_t i = 0; i < count; ++i) {
        const size_t at = i & (RecordLead - 1);
        const int entry = found[at];
        if (i + SlotLead < count)
            prefetchSlot(laneFor(packetAt(i + SlotLead)), packetAt(i + SlotLead).listingId);
        if (i + RecordLead < count)
            found[at] = prefetchRecord(laneFor(packetAt(i + RecordLead)), packetAt(i + RecordLead));
        apply(packetAt(i), entry);
    }
}

void RealTimeDataProcessor::processInOrder(const DataPacket *begin, const DataPacket *end)
{
    applyAhead(
        size_t(end - begin), [begin](size_t i) -> const DataPacket & { return begin[i]; },
        [this](const DataPacket &packet) -> Lane & { return laneOf(packet.listingId); },
        [this](const DataPacket &packet, int entry) {
            processPacket(packet, entry);
            // A change tick does not wait for the rest of a backlog.
            if (m_publishRequested.load(std::memory_order_relaxed)) {
                flushMarks();
                publishUpdates();
            }
        });
}

void RealTimeDataProcessor::processLane(size_t laneIndex, const DataPacketBatch &batch)
{
    Lane &lane = *m_lanes[laneIndex];
    std::vector<const DataPacket *> &packets = lane.packets;
    const DataPacket *const all = batch.begin();
    const quint8 *const keys = batch.listingKeys();
    const size_t total = size_t(batch.size());
    packets.resize(total);
    const DataPacket **const own = packets.data();
    const size_t lanes = m_lanes.size();
    size_t count = 0;
    for (size_t i = 0; i < total; ++i) {
        own[count] = all + i;
        count += laneIndexOf(keys[i], lanes) == laneIndex;
    }
    applyAhead(
        count, [own](size_t i) -> const DataPacket & { return *own[i]; },
        [&lane](const DataPacket &) -> Lane & { return lane; },
        [this, &lane](const DataPacket &packet, int entry) { applyPacket(lane, packet, entry); });
    flushMarks(lane);
}

void RealTimeDataProcessor::processInLanes(const DataPacketBatchPtr &packets)
{
    if (m_laneThreads.empty())
        startLaneThreads();
    for (size_t index = 1; index < m_lanes.size(); ++index) {
        Lane &lane = *m_lanes[index];
        const quint64 given = lane.given.load(std::memory_order_relaxed);
        // A lane a whole queue behind holds the others back; the decoder's
        // batches in flight bound the road behind it anyway.
        for (int spins = 0; given - lane.applied.load(std::memory_order_acquire) >= Lane::QueueLength; ++spins)
            backOff(spins);
        lane.queue[given % Lane::QueueLength] = packets;
        lane.given.store(given + 1, std::memory_order_seq_cst);
    }
    if (m_laneWake.sleepers.load(std::memory_order_seq_cst) != 0) {
        std::lock_guard<std::mutex> locker(m_laneWake.mutex);
        m_laneWake.condition.notify_all();
    }
    processLane(0, *packets);
}

void RealTimeDataProcessor::waitForLanes()
{
    for (size_t index = 1; index < m_lanes.size(); ++index) {
        const Lane &lane = *m_lanes[index];
        const quint64 given = lane.given.load(std::memory_order_relaxed);
        for (int spins = 0; lane.applied.load(std::memory_order_acquire) != given; ++spins)
            backOff(spins);
    }
}

void RealTimeDataProcessor::startLaneThreads()
{
    for (size_t lane = 1; lane < m_lanes.size(); ++lane)
        m_laneThreads.emplace_back([this, lane] { laneThreadMain(lane); });
}

void RealTimeDataProcessor::stopLaneThreads()
{
    if (m_laneThreads.empty())
        return;
    waitForLanes();
    {
        std::lock_guard<std::mutex> locker(m_laneWake.mutex);
        m_laneWake.stopping = true;
        m_laneWake.condition.notify_all();
    }
    for (std::thread &thread : m_laneThreads)
        thread.join();
    m_laneThreads.clear();
}

bool RealTimeDataProcessor::waitForHandOver(Lane &lane, quint64 next)
{
    const auto awakeUntil = std::chrono::steady_clock::now() + LaneSpin;
    for (int spins = 1; lane.given.load(std::memory_order_acquire) == next; ++spins) {
        spinPause();
        if (spins % 64 != 0 || std::chrono::steady_clock::now() < awakeUntil)
            continue;
        std::unique_lock<std::mutex> locker(m_laneWake.mutex);
        m_laneWake.sleepers.fetch_add(1, std::memory_order_seq_cst);
        while (lane.given.load(std::memory_order_seq_cst) == next && !m_laneWake.stopping)
            m_laneWake.condition.wait(locker);
        m_laneWake.sleepers.fetch_sub(1, std::memory_order_relaxed);
        // The lanes stop only once they have applied all they were given.
        return !m_laneWake.stopping;
    }
    return true;
}

void RealTimeDataProcessor::laneThreadMain(size_t laneIndex)
{
    // Named, so that a profile or a list of the threads tells them apart.
    pthread_setname_np(pthread_self(), ("Store lane " + QByteArray::number(qulonglong(laneIndex))).constData());
    Lane &lane = *m_lanes[laneIndex];
    for (quint64 next = 0; waitForHandOver(lane, next);) {
        DataPacketBatchPtr &packets = lane.queue[next % Lane::QueueLength];
        processLane(laneIndex, *packets);
        // Let go here: the last holder gives the batch back to its pool.
        packets = DataPacketBatchPtr();
        lane.applied.store(++next, std::memory_order_release);
    }
}

void RealTimeDataProcessor::processData(FieldValueMap fieldValueMap, ListingId listingIdentifier, int dataType)
{
    waitForLanes();
    m_single.clear();
    m_single.addPacket(listingIdentifier, dataType, 0, fieldValueMap);
    processPacket(m_single.first(), -1);
    flushMarks();
}

void RealTimeDataProcessor::processPacket(const DataPacket &packet, int entryIndex)
{
    if (packet.type == DataPacket::Trade) {
        // Before the trade is written, with no lock held: the boundaries it
        // lies past close with the bars of the intervals that ended, and the
        // trade then counts in the new ones. The clock follows every trade,
        // also one of a listing the store does not hold.
        m_datastore->advanceIntervalClock(longOf(packet.values, F::eTime));
    }
    applyPacket(laneOf(packet.listingId), packet, entryIndex);
}

void RealTimeDataProcessor::applyPacket(Lane &lane, const DataPacket &packet, int entryIndex)
{
    const int dataType = packet.type;
    if (entryIndex < 0) {
        // A listing the store does not hold is dropped without a trace.
        const Slot *slot = slotOf(lane, packet.listingId);
        if (!slot)
            return;
        entryIndex = slot->entry;
        // A trade reads and writes fields all over the record, which is
        // seldom in cache: ask for all of it at once rather than one miss at
        // a time.
        if (dataType == DataPacket::Trade)
            prefetchTradeFields(slot->record);
    }
    Entry &entry = lane.entryAt(entryIndex);
    ListingData *record = entry.record;
    const qint64 tradeTime = dataType == DataPacket::Trade ? longOf(packet.values, F::eTime) : 0;

    FieldSet changed;
    {
        StoreWriteLocker locker(record->getLock());
        switch (dataType) {
        case DataPacket::Trade:
            changed = processTrade(record, packet.values, tradeTime);
            break;
        case DataPacket::Quote:
            changed = processQuote(record, packet.values);
            break;
        default:
            changed = processFieldRecords(record, packet.values);
            break;
        }
    }
    if (changed.isEmpty())
        return;

    markLocally(lane, entry, changed);
}

RealTimeDataProcessor::FieldSet RealTimeDataProcessor::processTrade(ListingData *record, const PacketValues &values,
                                                                     qint64 time)
{
    RecordWriter w(record);
    const float price = floatOf(values, F::eLast);
    const int size = intOf(values, F::eTradeSize);

    w.storeValuesLong(F::eTime, time);
    w.storeValuesLong(F::eLastTradeTime, time);
    w.storeValuesLong(F::eLastChangeTime, time);
    w.storeValuesFloat(F::eLast, price);

    w.changed.unite(processNewTrade(record, price, size, time));
    w.changed.unite(updateIntervalFields(record, price, size));
    return w.changed;
}

RealTimeDataProcessor::FieldSet RealTimeDataProcessor::processNewTrade(ListingData *record, float price, int size,
                                                                        qint64 time)
{
    RecordWriter w(record);
    const qint64 volume = StoreValues::toLong(w.slot(F::eVolume)) + size;
    w.storeValuesLong(F::eVolume, volume);
    w.storeValuesInt(F::eTrades, w.count(F::eTrades) + 1);

    const bool highNull = w.isNull(F::eHigh);
    const bool lowNull = w.isNull(F::eLow);
    float high = w.number(F::eHigh);
    float low = w.number(F::eLow);
    float high52 = w.number(F::e52WeekHigh);
    float low52 = w.number(F::e52WeekLow);
    const float dayOpen = w.number(F::eDayOpen);
    const float close5 = w.number(F::eClose5DaysAgo);
    const int baseId = StoreValues::isZero(w.number(F::ePrevDayClose)) ? int(F::eDayOpen) : int(F::ePrevDayClose);
    const bool hasBase = !w.isNull(baseId);
    const float base = w.number(baseId);

    // A day without a High or a Low yet takes the trade as it; otherwise a
    // trade makes a new high or a new low, never both.
    const bool newHigh = highNull || price > high;
    const bool newLow = lowNull || ((!newHigh || highNull) && price < low);
    if (newHigh) {
        w.storeValuesFloat(F::eHigh, price);
        w.storeValuesLong(F::eLastHighTime, time);
        QV_UNROLLED
        for (int id = F::e5DayHigh; id <= F::e52WeekHigh; ++id) {
            if (!w.isNull(id))
                w.storeValuesFloat(id, qMax(price, w.number(id)));
        }
        high = price;
        // What is off the 52-week high is measured from the high this trade
        // may just have made: a trade above it is 0 off, never below 0.
        high52 = w.number(F::e52WeekHigh);
    }
    if (newLow) {
        w.storeValuesFloat(F::eLow, price);
        w.storeValuesLong(F::eLastLowTime, time);
        QV_UNROLLED
        for (int id = F::e5DayLow; id <= F::e52WeekLow; ++id) {
            if (!w.isNull(id))
                w.storeValuesFloat(id, qMin(price, w.number(id)));
        }
        low = price;
        low52 = w.number(F::e52WeekLow);
    }

    if (!w.isNull(F::eOutstandingShares)) {
        const double capitalisation = double(StoreValues::toLong(w.slot(F::eOutstandingShares))) * double(price);
        if (StoreValues::fitsLong(capitalisation))
            w.storeValuesLong(F::eMarketCapitalization, static_cast<qint64>(capitalisation));
    }

    static constexpr std::pair<int, int> priceRatios[] = {
        {F::e5SMA, F::eX5SMA},   {F::e10SMA, F::eX10SMA}, {F::e15SMA, F::eX15SMA},
        {F::e20SMA, F::eX20SMA}, {F::e30SMA, F::eX30SMA}, {F::e60SMA, F::eX60SMA},
        {F::eClose3DaysAgo, F::ePercChg3Days},            {F::eClose5DaysAgo, F::ePercChg5Days},
    };
    QV_UNROLLED
    for (const auto &ratio : priceRatios) {
        if (!w.isNull(ratio.first))
            w.storeValuesFloat(ratio.second, price / w.number(ratio.first));
    }

    // A field whose operand is unknown (no 52-week range, no open, no
    // previous close yet) is left as it is rather than computed against 0.
    const bool has52High = !w.isNull(F::e52WeekHigh);
    const bool has52Low = !w.isNull(F::e52WeekLow);
    const bool hasOpen = !w.isNull(F::eDayOpen);
    w.storeValuesFloat(F::ePercOffHigh, (1.0f - price / high) * 100.0f);
    w.storeValuesFloat(F::ePercOffLow, (price / low - 1.0f) * 100.0f);
    if (has52High)
        w.storeValuesFloat(F::ePercOff52H, (1.0f - price / high52) * 100.0f);
    if (has52Low)
        w.storeValuesFloat(F::ePercOff52L, (price / low52 - 1.0f) * 100.0f);
    if (hasOpen)
        w.storeValuesFloat(F::ePercOffOpen, (price / dayOpen - 1.0f) * 100.0f);
    // Differences of two prices are shown as prices. From $512 up a float is
    // too coarse for the plain difference to keep its cents (one cent shows
    // as 0.0099), so there they come from the decimals the prices stand for.
    // One test for the whole trade keeps ordinary prices on the plain
    // subtraction; a test per difference cost half as much again.
    // Prices are not negative: a negative one (a broken feed) keeps the
    // plain subtraction.
    const bool has5DayClose = !w.isNull(F::eClose5DaysAgo);
    float top = qMax(price, qMax(high, low));
    top = qMax(top, qMax(has52High ? high52 : 0.0f, has52Low ? low52 : 0.0f));
    top = qMax(top, qMax(hasOpen ? dayOpen : 0.0f, hasBase ? base : 0.0f));
    top = qMax(top, has5DayClose ? close5 : 0.0f);
    const bool coarse = !(top < PriceDifference::CoarseFrom);
    float offHigh = high - price;
    float off52H = high52 - price;
    float offLow = price - low;
    float off52L = price - low52;
    float offOpen = price - dayOpen;
    float netChange = price - base;
    float change5Days = price - close5;
    if (Q_UNLIKELY(coarse)) {
        offHigh = PriceDifference::ofDecimals(high, price);
        off52H = PriceDifference::ofDecimals(high52, price);
        offLow = PriceDifference::ofDecimals(price, low);
        off52L = PriceDifference::ofDecimals(price, low52);
        offOpen = PriceDifference::ofDecimals(price, dayOpen);
        netChange = PriceDifference::ofDecimals(price, base);
        change5Days = PriceDifference::ofDecimals(price, close5);
    }
    w.storeValuesFloat(F::eOffHigh, offHigh);
    if (has52High)
        w.storeValuesFloat(F::eOff52H, off52H);
    w.storeValuesFloat(F::eOffLow, offLow);
    if (has52Low)
        w.storeValuesFloat(F::eOff52L, off52L);
    if (hasOpen)
        w.storeValuesFloat(F::eOffOpen, offOpen);
    if (hasBase) {
        w.storeValuesFloat(F::eAbsChg, netChange);
        w.storeValuesFloat(F::ePercAbsChg, (price / base - 1.0f) * 100.0f);
        w.storeValuesFloat(F::eNetChange, netChange);
        w.storeValuesFloat(F::ePercChange, netChange / base * 100.0f);
    }
    if (has5DayClose)
        w.storeValuesFloat(F::eChg5Days, change5Days);

    QV_UNROLLED
    for (int k = 0; k < 6; ++k) {
        const int average = F::e5ADV + k;
        if (!w.isNull(average))
            w.storeValuesFloat(F::eX5ADV + k, float(volume) / w.number(average));
    }

    // High equal to Low has no range to measure against.
    if (high != low) {
        const float pullback = (high - price) * 100.0f / (high - low);
        w.storeValuesFloat(F::ePullback, pullback);
        w.storeValuesFloat(F::eReclimb, 100.0f - pullback);
    }

    if (newHigh || newLow) {
        const float range = Q_UNLIKELY(coarse) ? PriceDifference::ofDecimals(high, low) : high - low;
        w.storeValuesFloat(F::eDayRange, range);
        w.storeValuesFloat(F::eDailyVolatility, range / ((low + high) * 0.5f));
        QV_UNROLLED
        for (int k = 0; k < 6; ++k) {
            const int average = F::e5ADR + k;
            if (!w.isNull(average))
                w.storeValuesFloat(F::eX5ADR + k, range / w.number(average));
        }
    }

    // Summed in double: near 1e10 a float's step is 1024, so the trades of a
    // large stock would stop adding to it and VWAP would drift.
    const double turnover = double(size) * double(price) + w.slot(F::eTurnover).asDouble();
    w.storeValuesDouble(F::eTurnover, turnover);
    // Without a volume there is no average price: VWAP stays as it was.
    if (volume != 0)
        w.storeValuesFloat(F::eVWAP, float(turnover / double(volume)));
    return w.changed;
}

RealTimeDataProcessor::FieldSet RealTimeDataProcessor::updateIntervalFields(ListingData *record, float price,
                                                                             int size)
{
    RecordWriter w(record);
    QV_UNROLLED
    for (int k = 0; k < 5; ++k) {
        const int highId = F::eHigh1Min + k;
        const int lowId = F::eLow1Min + k;
        const int openId = F::eOpen1Min + k;
        if (w.isNull(highId) || price > w.number(highId))
            w.storeValuesFloat(highId, price);
        if (w.isNull(lowId) || price < w.number(lowId))
            w.storeValuesFloat(lowId, price);
        if (w.isNull(openId))
            w.storeValuesFloat(openId, price);
    }
    QV_UNROLLED
    for (int id = F::eVolume1Min; id <= F::eVolume60Min; ++id)
        w.storeValuesInt(id, w.count(id) + size);
    return w.changed;
}

RealTimeDataProcessor::FieldSet RealTimeDataProcessor::processQuote(ListingData *record, const PacketValues &values)
{
    RecordWriter w(record);
    const float bid = qMax(0.0f, floatOf(values, F::eBid));
    const float ask = qMax(0.0f, floatOf(values, F::eAsk));
    w.storeValuesFloat(F::eBid, bid);
    w.storeValuesFloat(F::eAsk, ask);
    // Not clamped: a crossed quote shows as a negative spread.
    w.storeValuesFloat(F::eSpread, PriceDifference::subtract(ask, bid));
    return w.changed;
}

RealTimeDataProcessor::FieldSet RealTimeDataProcessor::processFieldRecords(ListingData *record,
                                                                            const PacketValues &values)
{
    RecordWriter w(record);
    for (const PacketValue &value : values) {
        const int id = value.field;
        if (id < 0 || id >= F::eCount)
            continue;
        // The kinds the decoder gives each range of fields are stored as
        // they lie; anything else is read as the QVariant it stands for.
        if (id >= F::eSymbol) {
            // The decoder's texts are Latin-1: written over the text held.
            if (value.kind == PacketValue::Latin1Text)
                w.storeValuesString(id, values.latin1(value));
            else
                w.storeValuesString(id, value.isText() ? values.text(value) : values.toVariant(value).toString());
        } else if (id >= F::eTime) {
            w.storeValuesLong(id, value.kind == PacketValue::Long  ? value.payload.l
                                  : value.kind == PacketValue::Int ? value.payload.i
                                                                   : values.toVariant(value).toLongLong());
        } else if (value.kind == PacketValue::Float) {
            w.storeValuesFloat(id, value.payload.f);
        } else {
            w.storeValuesInt(id, value.kind == PacketValue::Int ? value.payload.i : values.toVariant(value).toInt());
        }
    }
    if (w.classificationChanged)
        m_datastore->noteClassificationChange();
    return w.changed;
}
