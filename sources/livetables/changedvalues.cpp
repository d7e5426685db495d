/*
 * Keeps a batch of changed field values per listing in flat arrays. The index maps a listing id to
 * a position in listings, and that listing heads a chain of entries linked by position. Plain
 * numbers and bools sit in the entry itself; other values go to held, and the entry keeps their
 * position. ChangedValues is the whole batch, while ChangedFields looks at one listing in such a
 * storage. A listing emptied by drop() stays known until clear(), so lookups test its field count
 * as well as its position.
 */
#include "changedvalues.h"

#include <algorithm>

// --- The storage ---------------------------------------------------------------

namespace {
// Ids of neighbouring listings land in one group of slots, a cache line of
// the index; the groups themselves are spread by a multiplicative mix.
constexpr quint32 kGroupBits = 3;
}

// The index must not be empty, and its size must be a power of two for the mask to work; grow()
// sees to both.
int ChangedValuesData::slotOf(ListingId id) const
{
    const quint32 v = quint32(id.toInt());
    // Ids 40 to 47 all give group 5 before the mix, and their low three bits place them in eight
    // neighbouring slots.
    quint32 group = (v >> kGroupBits) * 0x9E3779B1u;
    // Brings high bits down, as the mask below keeps just the low ones.
    group ^= group >> 16;
    return int(((group << kGroupBits) | (v & ((1u << kGroupBits) - 1))) & quint32(index.size() - 1));
}

int ChangedValuesData::find(ListingId id) const
{
    if (index.empty())
        return -1;
    const int mask = int(index.size()) - 1;
    const qint32 key = id.toInt();
    // Linear probing that wraps at the end. It ends because at least half the slots are free, and
    // a free slot proves absence because single listings are not taken out of the index.
    for (int slot = slotOf(id);; slot = (slot + 1) & mask) {
        const Slot &at = index[size_t(slot)];
        if (at.listing < 0)
            return -1;
        if (at.id == key)
            return at.listing;
    }
}

void ChangedValuesData::grow(size_t listingCount)
{
    size_t size = std::max<size_t>(16, index.size());
    // Doubling from 16 keeps the size a power of two. Nine listings need 18 slots and so get 32.
    while (size < 2 * listingCount)
        size *= 2;
    if (size == index.size())
        return;
    // Slots depend on the index size, so each listing is placed again. Positions in listings do
    // not change, and the entry chains stay valid.
    index.assign(size, Slot{0, -1});
    const int mask = int(size) - 1;
    for (int listing = 0; listing < int(listings.size()); ++listing) {
        const ListingId id = listings[size_t(listing)].id;
        int slot = slotOf(id);
        while (index[size_t(slot)].listing >= 0)
            slot = (slot + 1) & mask;
        index[size_t(slot)] = {id.toInt(), listing};
    }
}

int ChangedValuesData::findOrAdd(ListingId id)
{
    // At most half full, so that a miss ends soon.
    if (2 * (listings.size() + 1) > index.size())
        grow(listings.size() + 1);
    const int mask = int(index.size()) - 1;
    const qint32 key = id.toInt();
    int slot = slotOf(id);
    for (;; slot = (slot + 1) & mask) {
        const Slot &at = index[size_t(slot)];
        if (at.listing < 0)
            break;
        if (at.id == key)
            return at.listing;
    }
    const int listing = int(listings.size());
    // A new listing has no fields yet and is not counted in filled until it gets one.
    listings.push_back({id, -1, -1, 0});
    index[size_t(slot)] = {key, listing};
    return listing;
}

void ChangedValuesData::store(Entry &entry, const QVariant &value, bool reuseHeld)
{
    // Read in place: the kind is known without a call per value.
    const QVariant::Private &d = value.data_ptr();
    // A null value takes the held path even if its type is a number, because a bare number could
    // not keep its nullness.
    if (!d.is_shared && !d.is_null) {
        switch (d.type) {
        case QMetaType::Float:
            entry.type = QMetaType::Float;
            entry.f = d.data.f;
            return;
        case QMetaType::Double:
            entry.type = QMetaType::Double;
            entry.d = d.data.d;
            return;
        case QMetaType::Int:
            entry.type = QMetaType::Int;
            entry.i = d.data.i;
            return;
        case QMetaType::UInt:
            entry.type = QMetaType::UInt;
            entry.u = d.data.u;
            return;
        case QMetaType::LongLong:
            entry.type = QMetaType::LongLong;
            entry.ll = d.data.ll;
            return;
        case QMetaType::ULongLong:
            entry.type = QMetaType::ULongLong;
            entry.ull = d.data.ull;
            return;
        case QMetaType::Bool:
            entry.type = QMetaType::Bool;
            entry.b = d.data.b;
            return;
        default:
            break;
        }
    }
    // Overwriting in place keeps held from growing with each update of a field. A held value
    // replaced by a number stays in the array until clear().
    if (reuseHeld && entry.type == Held) {
        held[size_t(entry.held)] = value;
        return;
    }
    entry.type = Held;
    entry.held = int(held.size());
    held.push_back(value);
}

ChangedValuesData::Entry ChangedValuesData::made(int field, const QVariant &value)
{
    Entry fresh;
    fresh.field = field;
    fresh.next = -1;
    fresh.type = QMetaType::UnknownType;
    fresh.ll = 0;
    // The fresh entry owns no held value, so there is none to reuse.
    store(fresh, value, false);
    return fresh;
}

QVariant ChangedValuesData::valueOf(const Entry &entry) const
{
    switch (entry.type) {
    case QMetaType::Float:
        return QVariant(entry.f);
    case QMetaType::Double:
        return QVariant(entry.d);
    case QMetaType::Int:
        return QVariant(entry.i);
    case QMetaType::UInt:
        return QVariant(entry.u);
    case QMetaType::LongLong:
        return QVariant(entry.ll);
    case QMetaType::ULongLong:
        return QVariant(entry.ull);
    case QMetaType::Bool:
        return QVariant(entry.b);
    default:
        return held[size_t(entry.held)];
    }
}

// A 64-bit integer above 2^53 is rounded twice on the way through double, so a direct cast could
// give a different last bit.
float ChangedValuesData::floatOf(const Entry &entry) const
{
    // As QVariant::toFloat converts: other numbers by way of a double.
    switch (entry.type) {
    case QMetaType::Float:
        return entry.f;
    case QMetaType::Double:
        return float(entry.d);
    case QMetaType::Int:
        return float(double(entry.i));
    case QMetaType::UInt:
        return float(double(entry.u));
    case QMetaType::LongLong:
        return float(double(entry.ll));
    case QMetaType::ULongLong:
        return float(double(entry.ull));
    case QMetaType::Bool:
        return entry.b ? 1.0f : 0.0f;
    default:
        return held[size_t(entry.held)].toFloat();
    }
}

// Overwrites the field if the listing has it, else appends it to the chain. An overwritten field
// keeps its place, so the chain is in order of first insertion.
void ChangedValuesData::set(int listing, int field, const QVariant &value)
{
    Listing &entry = listings[size_t(listing)];
    for (int e = entry.first; e >= 0; e = entries[size_t(e)].next) {
        if (entries[size_t(e)].field == field) {
            store(entries[size_t(e)], value, true);
            return;
        }
    }
    const int added = int(entries.size());
    entries.push_back(made(field, value));
    // The first field makes the listing count as changed; later ones are linked behind the current
    // tail.
    if (entry.first < 0) {
        entry.first = added;
        ++filled;
    } else {
        entries[size_t(entry.last)].next = added;
    }
    entry.last = added;
    ++entry.count;
}

void ChangedValuesData::drop(int listing)
{
    Listing &entry = listings[size_t(listing)];
    // A listing already empty was not counted, so dropping it twice must not lower the count
    // again.
    if (entry.count > 0)
        --filled;
    // Its old fields stay in the array, unreachable, until the batch is
    // cleared: only a listing's entry replaced whole does this.
    entry.first = entry.last = -1;
    entry.count = 0;
}

void ChangedValuesData::clear()
{
    // The numbers need no destructor: only the held values are destroyed.
    entries.clear();
    held.clear();
    listings.clear();
    // The index keeps its size and every slot becomes free, ready for the next batch without
    // growing.
    std::fill(index.begin(), index.end(), Slot{0, -1});
    filled = 0;
}

void ChangedValuesData::reserve(int listingCount, int fieldCount)
{
    entries.reserve(size_t(std::max(0, fieldCount)));
    listings.reserve(size_t(std::max(0, listingCount)));
    // Negative counts are taken as 0. Room for 100 listings asks for at least 200 slots, which
    // gives 256 when starting from 16.
    grow(std::max(listings.size(), size_t(std::max(0, listingCount))));
}

// --- One listing's fields -------------------------------------------------------------

ChangedFields::ChangedFields(std::initializer_list<std::pair<int, QVariant>> fields)
    : m_d(new ChangedValuesData)
{
    // A storage of its own with a single listing under the default id; later reads go by the
    // position and not by that id.
    m_listing = m_d->findOrAdd(ListingId());
    for (const auto &field : fields)
        m_d->set(m_listing, field.first, field.second);
}

ChangedFields::ChangedFields(const QHash<int, QVariant> &fields)
    : m_d(new ChangedValuesData)
{
    m_listing = m_d->findOrAdd(ListingId());
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        m_d->set(m_listing, it.key(), it.value());
}

int ChangedFields::entryOf(int field) const
{
    // Fields made without a storage hold nothing. constData() below reads without making a private
    // copy.
    if (!m_d)
        return -1;
    const ChangedValuesData *d = m_d.constData();
    for (int e = d->listings[size_t(m_listing)].first; e >= 0; e = d->entries[size_t(e)].next) {
        if (d->entries[size_t(e)].field == field)
            return e;
    }
    return -1;
}

bool ChangedFields::contains(int field) const
{
    return entryOf(field) >= 0;
}

QVariant ChangedFields::value(int field, const QVariant &fallback) const
{
    const int e = entryOf(field);
    return e >= 0 ? m_d->valueOf(m_d->entries[size_t(e)]) : fallback;
}

QList<int> ChangedFields::keys() const
{
    QList<int> fields;
    fields.reserve(size());
    for (auto it = cbegin(); it != cend(); ++it)
        fields.append(it.key());
    return fields;
}

QHash<int, QVariant> ChangedFields::toHash() const
{
    QHash<int, QVariant> fields;
    fields.reserve(size());
    for (auto it = cbegin(); it != cend(); ++it)
        fields.insert(it.key(), it.value());
    return fields;
}

// The order of fields does not matter: with equal sizes and no field twice in a chain, finding
// each field in the other is enough.
bool ChangedFields::operator==(const ChangedFields &other) const
{
    if (size() != other.size())
        return false;
    for (auto it = cbegin(); it != cend(); ++it) {
        const int e = other.entryOf(it.key());
        if (e < 0 || !(other.m_d->valueOf(other.m_d->entries[size_t(e)]) == it.value()))
            return false;
    }
    return true;
}

// --- The batch -----------------------------------------------------------------

void ChangedValues::const_iterator::skipEmpty()
{
    const ChangedValuesData *d = m_owner->m_d.constData();
    // Passes over listings that were dropped and not refilled; stops at the end of listings if
    // none follows.
    while (m_listing < int(d->listings.size()) && d->listings[size_t(m_listing)].count == 0)
        ++m_listing;
}

// Starts with a storage, so the batch's methods use it without a null test.
ChangedValues::ChangedValues()
    : m_d(new ChangedValuesData)
{
}

ChangedValues::ChangedValues(const QHash<ListingId, QHash<int, QVariant>> &values)
    : ChangedValues()
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        insert(it.key(), it.value());
}

ChangedValues::ChangedValues(std::initializer_list<std::pair<ListingId, ChangedFields>> values)
    : ChangedValues()
{
    for (const auto &listing : values)
        insert(listing.first, listing.second);
}

int ChangedValues::size() const
{
    // The length of listings would also count the emptied ones.
    return m_d->filled;
}

void ChangedValues::clear()
{
    // Acquire: a worker that let go of the batch on its thread has done
    // reading it before it is written here again.
    if (m_d.constData()->ref.loadAcquire() == 1) {
        // As sole owner, the batch empties its storage in place and can use the arrays again.
        m_d->clear();
        return;
    }
    // A receiver still holds the batch: it keeps that one.
    m_d = new ChangedValuesData;
}

void ChangedValues::reserve(int listings, int fields)
{
    m_d->reserve(listings, fields);
}

// Adds to what the listing already has, unlike the overloads that take a whole set of fields and
// replace it.
void ChangedValues::insert(ListingId listing, int field, const QVariant &value)
{
    ChangedValuesData *d = m_d.data();
    d->set(d->findOrAdd(listing), field, value);
}

void ChangedValues::insert(ListingId listing, const QList<int> &fields, const QList<QVariant> &values)
{
    // Surplus fields or values are ignored. With no pair at all, the return comes before
    // findOrAdd() and the listing is not created.
    const int count = std::min(fields.size(), values.size());
    if (count == 0)
        return;
    ChangedValuesData *d = m_d.data();
    const int entry = d->findOrAdd(listing);
    if (d->listings[size_t(entry)].first >= 0) {
        for (int i = 0; i < count; ++i)
            d->set(entry, fields.at(i), values.at(i));
        return;
    }
    // The listing's first change of the period, as most are: its fields go
    // in one run, and only the run itself can hold one named twice.
    std::vector<ChangedValuesData::Entry> &entries = d->entries;
    const int first = int(entries.size());
    for (int i = 0; i < count; ++i) {
        const int field = fields.at(i);
        int e = first;
        // The search starts at the run, so equal fields of other listings are not met. Fields 4,
        // 7, 4 make two entries, the third value overwriting the first.
        while (e < int(entries.size()) && entries[size_t(e)].field != field)
            ++e;
        if (e < int(entries.size())) {
            d->store(entries[size_t(e)], values.at(i), true);
            continue;
        }
        // Links the previous entry to the position the new one is about to take. The last entry
        // keeps the -1 set by made().
        if (e > first)
            entries.back().next = e;
        entries.push_back(d->made(field, values.at(i)));
    }
    ChangedValuesData::Listing &added = d->listings[size_t(entry)];
    added.first = first;
    added.last = int(entries.size()) - 1;
    added.count = int(entries.size()) - first;
    ++d->filled;
}

void ChangedValues::insert(ListingId listing, const ChangedFields &fields)
{
    // Read before writing: the fields may be this batch's own.
    const ChangedFields source = fields;
    ChangedValuesData *d = m_d.data();
    const int entry = d->findOrAdd(listing);
    // Replaces rather than merges: old fields absent from the new set are gone. An empty set
    // leaves the listing known but reported as absent.
    d->drop(entry);
    for (auto it = source.cbegin(); it != source.cend(); ++it)
        d->set(entry, it.key(), it.value());
}

void ChangedValues::insert(ListingId listing, const QHash<int, QVariant> &fields)
{
    ChangedValuesData *d = m_d.data();
    const int entry = d->findOrAdd(listing);
    d->drop(entry);
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        d->set(entry, it.key(), it.value());
}

void ChangedValues::insert(ListingId listing, std::initializer_list<std::pair<int, QVariant>> fields)
{
    ChangedValuesData *d = m_d.data();
    const int entry = d->findOrAdd(listing);
    d->drop(entry);
    // A field named twice keeps its later value.
    for (const auto &field : fields)
        d->set(entry, field.first, field.second);
}

bool ChangedValues::contains(ListingId listing) const
{
    const int entry = m_d->find(listing);
    // An emptied listing is still found by its id, so the count decides.
    return entry >= 0 && m_d->listings[size_t(entry)].count > 0;
}

bool ChangedValues::contains(ListingId listing, int field) const
{
    return value(listing).contains(field);
}

ChangedFields ChangedValues::value(ListingId listing) const
{
    const int entry = m_d->find(listing);
    if (entry < 0)
        return ChangedFields();
    // Shares the storage instead of copying values. While the result lives, clear() sees a second
    // owner and gives the batch a new storage.
    return ChangedFields(m_d, entry);
}

QVariant ChangedValues::value(ListingId listing, int field) const
{
    return value(listing).value(field);
}

QList<ListingId> ChangedValues::keys() const
{
    QList<ListingId> listings;
    listings.reserve(size());
    for (auto it = cbegin(); it != cend(); ++it)
        listings.append(it.key());
    return listings;
}

QHash<ListingId, QHash<int, QVariant>> ChangedValues::toHash() const
{
    QHash<ListingId, QHash<int, QVariant>> values;
    values.reserve(size());
    for (auto it = cbegin(); it != cend(); ++it)
        values.insert(it.key(), it.value().toHash());
    return values;
}

ChangedValues::const_iterator ChangedValues::constFind(ListingId listing) const
{
    const int entry = m_d->find(listing);
    // Gives the end for an emptied listing too, in agreement with contains().
    if (entry < 0 || m_d->listings[size_t(entry)].count == 0)
        return cend();
    return const_iterator(this, entry);
}

bool ChangedValues::operator==(const ChangedValues &other) const
{
    if (size() != other.size())
        return false;
    for (auto it = cbegin(); it != cend(); ++it) {
        // A listing unknown to the other batch yields empty fields, which differ from the
        // non-empty ones met here.
        if (it.value() != other.value(it.key()))
            return false;
    }
    return true;
}
