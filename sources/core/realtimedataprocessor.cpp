#include "realtimedataprocessor.h"

#include "listingdata.h"
#include "listingdatastore.h"
#include "pricedifference.h"
#include "simplelistingfieldenum.h"
#include "storelockers.h"
#include "storevalues.h"

#include <QDebug>
#include <QThread>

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

RealTimeDataProcessor::RealTimeDataProcessor(ListingDatastore *datastore)
    : m_datastore(datastore)
{
}

RealTimeDataProcessor::~RealTimeDataProcessor()
{
    delete m_recycled;
}

void RealTimeDataProcessor::run()
{
    qWarning().noquote() << QStringLiteral("Real tima data processing is done in thread: %1")
                                .arg(quintptr(QThread::currentThreadId()));
}

void RealTimeDataProcessor::stop()
{
    // The last thing this object does on its thread: the owner deletes it
    // once the thread has ended (finished() is not emitted, so nothing else
    // deletes it; see ListingDatastore's destructor).
    StoreLocking::handOver(this);
    QThread::currentThread()->quit();
}

RealTimeDataProcessor::Updates *RealTimeDataProcessor::takeUpdates()
{
    Updates *recycled = nullptr;
    if (QThread::currentThread() == thread())
        std::swap(recycled, m_recycled);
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
            const Slot *slot = findSlot(it.key());
            if (slot && entryAt(slot->entry).taken == serial)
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

RealTimeDataProcessor::Slot *RealTimeDataProcessor::findSlot(const ListingId &listing)
{
    if (m_slots.empty())
        return nullptr;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = slotHash(listing) >> m_slotShift;; i = (i + 1) & mask) {
        Slot &slot = m_slots[i];
        if (slot.entry < 0)
            return nullptr;
        if (slot.listing == listing)
            return &slot;
    }
}

RealTimeDataProcessor::Slot *RealTimeDataProcessor::slotOf(const ListingId &listing)
{
    if (Slot *slot = findSlot(listing))
        return slot;
    // A listing the store does not hold (yet) is asked for again next time.
    ListingData *record = m_datastore->todayRecord(listing);
    if (!record)
        return nullptr;
    return insertSlot(listing, record);
}

RealTimeDataProcessor::Slot *RealTimeDataProcessor::insertSlot(const ListingId &listing, ListingData *record)
{
    // At most half full, so that a miss ends soon.
    if (size_t(m_slotsUsed + 1) * 2 > m_slots.size())
        growSlots();
    const size_t mask = m_slots.size() - 1;
    size_t i = slotHash(listing) >> m_slotShift;
    while (m_slots[i].entry >= 0)
        i = (i + 1) & mask;
    if (m_entryCount % EntriesPerBlock == 0)
        m_entries.emplace_back(new Entry[EntriesPerBlock]);
    Entry &entry = entryAt(m_entryCount);
    entry.record = record;
    entry.listing = listing;
    Slot &slot = m_slots[i];
    slot.listing = listing;
    slot.entry = m_entryCount++;
    slot.record = record;
    ++m_slotsUsed;
    return &slot;
}

void RealTimeDataProcessor::growSlots()
{
    std::vector<Slot> old(m_slots.empty() ? size_t(1024) : m_slots.size() * 2);
    old.swap(m_slots);
    m_slotShift = 32 - __builtin_ctzll(m_slots.size());
    const size_t mask = m_slots.size() - 1;
    for (const Slot &slot : old) {
        if (slot.entry < 0)
            continue;
        size_t i = slotHash(slot.listing) >> m_slotShift;
        while (m_slots[i].entry >= 0)
            i = (i + 1) & mask;
        m_slots[i] = slot;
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
    auto deliver = [store, updates] {
        StoreLocking::takeOver(&store->m_batchChannel);
        store->emitBatch(updates);
    };
    StoreLocking::QueuedHandOver handOver(&store->m_batchChannel);
    QMetaObject::invokeMethod(store, std::move(deliver), Qt::QueuedConnection);
}

void RealTimeDataProcessor::disposeOf(QSharedPointer<Updates> updates)
{
    auto recycle = [this, updates]() mutable {
        StoreLocking::takeOver(&m_pending);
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
    StoreLocking::QueuedHandOver handOver(&m_pending);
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
    // The record is given: the caller may hold the store's lock, which the
    // look-up would take again.
    Slot *slot = findSlot(listingId);
    if (!slot)
        slot = insertSlot(listingId, record);
    markPending(entryAt(slot->entry), changed);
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

inline void RealTimeDataProcessor::markLocally(Entry &entry, const FieldSet &fields)
{
    if (entry.local.isEmpty())
        m_local.push_back(&entry);
    entry.local.unite(fields);
}

void RealTimeDataProcessor::flushMarks()
{
    if (m_local.empty())
        return;
    // The entries were written by this hand-over's packets, most of them
    // lately: one lock of the mutex for all of them, and few misses.
    StoreMutexLocker locker(&m_mutex);
    for (Entry *entry : m_local) {
        markPendingLocked(*entry, entry->local);
        entry->local = FieldSet();
    }
    locker.unlock();
    m_local.clear();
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

inline void RealTimeDataProcessor::prefetchSlot(const ListingId &listing) const
{
    if (!m_slots.empty())
        __builtin_prefetch(&m_slots[slotHash(listing) >> m_slotShift]);
}

inline int RealTimeDataProcessor::prefetchRecord(const DataPacket &packet)
{
    const Slot *slot = findSlot(packet.listingId);
    if (!slot)
        return -1;
    const ListingData *record = slot->record;
    __builtin_prefetch(&entryAt(slot->entry), 1);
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

void RealTimeDataProcessor::processBatch(const DataPacketBatchPtr &packets)
{
    if (!packets)
        return;
    StoreLocking::takeOver(m_datastore);
    // Most packets are for a record that is not in cache, found through a
    // slot that is not either: both are asked for a few packets ahead, so
    // that the misses of several packets overlap instead of coming one
    // after the other.
    constexpr ptrdiff_t SlotLead = 8;
    constexpr ptrdiff_t RecordLead = 4;
    static_assert((RecordLead & (RecordLead - 1)) == 0, "");
    const DataPacket *const begin = packets->begin();
    const DataPacket *const end = packets->end();
    // The entries found ahead, by packet position: entries never move, so
    // each packet's look-up is done once (-1: not found, looked up again).
    int found[RecordLead];
    for (const DataPacket *packet = begin; packet < end && packet < begin + SlotLead; ++packet)
        prefetchSlot(packet->listingId);
    for (const DataPacket *packet = begin; packet < end && packet < begin + RecordLead; ++packet)
        found[(packet - begin) & (RecordLead - 1)] = prefetchRecord(*packet);
    for (const DataPacket *packet = begin; packet != end; ++packet) {
        const ptrdiff_t at = (packet - begin) & (RecordLead - 1);
        const int entry = found[at];
        if (end - packet > SlotLead)
            prefetchSlot(packet[SlotLead].listingId);
        if (end - packet > RecordLead)
            found[at] = prefetchRecord(packet[RecordLead]);
        processPacket(*packet, entry);
        // A change tick does not wait for the rest of a backlog.
        if (m_publishRequested.load(std::memory_order_relaxed)) {
            flushMarks();
            publishUpdates();
        }
    }
    flushMarks();
}

void RealTimeDataProcessor::processData(FieldValueMap fieldValueMap, ListingId listingIdentifier, int dataType)
{
    StoreLocking::takeOver(m_datastore);
    m_single.clear();
    m_single.addPacket(listingIdentifier, dataType, 0, fieldValueMap);
    processPacket(m_single.first(), -1);
    flushMarks();
}

void RealTimeDataProcessor::processPacket(const DataPacket &packet, int entryIndex)
{
    const ListingId listingIdentifier = packet.listingId;
    const int dataType = packet.type;

    qint64 tradeTime = 0;
    if (dataType == DataPacket::Trade) {
        tradeTime = longOf(packet.values, F::eTime);
        // Before the trade is written, with no lock held: the boundaries it
        // lies past close with the bars of the intervals that ended, and the
        // trade then counts in the new ones. The clock follows every trade,
        // also one of a listing the store does not hold.
        m_datastore->advanceIntervalClock(tradeTime);
    }

    if (entryIndex < 0) {
        // A listing the store does not hold is dropped without a trace.
        const Slot *slot = slotOf(listingIdentifier);
        if (!slot)
            return;
        entryIndex = slot->entry;
        // A trade reads and writes fields all over the record, which is
        // seldom in cache: ask for all of it at once rather than one miss at
        // a time.
        if (dataType == DataPacket::Trade)
            prefetchTradeFields(slot->record);
    }
    Entry &entry = entryAt(entryIndex);
    ListingData *record = entry.record;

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

    markLocally(entry, changed);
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
    const float high52 = w.number(F::e52WeekHigh);
    const float low52 = w.number(F::e52WeekLow);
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
