#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QVariant>

#include <listingid.h>

#include <initializer_list>
#include <utility>
#include <vector>

class ChangedFields;

// The storage shared by a batch and the listing entries read out of it.
// Three flat arrays: the fields of every listing (each listing's chained in
// the order they first came), the listings in the order they first came,
// and an open-addressed index from listing to its place. A whole market's
// period changes tens of thousands of cells; in nested hashes each cell is a
// block of its own, and building and freeing them every period cost more
// than the tables' work with them.
//
// Each slot of the index holds the listing's id beside its place, so that a
// look-up reads the index alone; and listings whose ids differ only in the
// lowest bits share a cache line of it. The store announces a market's
// listings in runs of neighbouring ids, and with every id in a slot of its
// own each announcement of a large market was a cache miss.
class ChangedValuesData : public QSharedData
{
public:
    // A value of one of the kinds the store sends for numbers is kept as
    // that number; any other (texts above all) in `held`. A whole market's
    // period is tens of thousands of numbers, and a QVariant made for each
    // and destroyed again at the end of the period cost more than the rest
    // of keeping them.
    struct Entry
    {
        int field;
        int next; // the listing's next field, -1 after its last
        int type; // the number's QMetaType, or Held
        union {
            float f;
            double d;
            int i;
            uint u;
            qlonglong ll;
            qulonglong ull;
            bool b;
            int held; // its place in `held`
        };
    };
    static constexpr int Held = -1;

    // The entry's value as the QVariant it was set with.
    QVariant valueOf(const Entry &entry) const;
    // QVariant::toFloat of that value, without making it.
    float floatOf(const Entry &entry) const;
    struct Listing
    {
        ListingId id;
        int first; // -1 while the listing has no field
        int last;
        int count;
    };

    int find(ListingId id) const;
    // The listing's place, added without fields when it is not there yet.
    int findOrAdd(ListingId id);
    // Sets one field of the listing at that place: the newest value wins and
    // the field keeps its place among the listing's fields.
    void set(int listing, int field, const QVariant &value);
    // The listing keeps its place and loses its fields.
    void drop(int listing);
    void clear();
    void reserve(int listings, int fields);

    std::vector<Entry> entries;
    std::vector<QVariant> held;
    std::vector<Listing> listings;
    struct Slot
    {
        qint32 id;
        qint32 listing; // -1 for a free slot
    };
    std::vector<Slot> index; // a power of two long, or empty
    int filled = 0;         // listings with at least one field

    void store(Entry &entry, const QVariant &value, bool reuseHeld);
    // A field's entry holding `value`, linked to nothing yet.
    Entry made(int field, const QVariant &value);

private:
    int slotOf(ListingId id) const;
    // Sizes the index for this many listings, at most half full.
    void grow(size_t listingCount);
};

// One listing's changed fields in a batch: the field ids with their newest
// values, in the order the fields first changed in the period. It shares the
// batch's storage, so taking it out of a batch copies nothing.
class ChangedFields
{
public:
    class const_iterator
    {
    public:
        int key() const { return m_d->entries[size_t(m_entry)].field; }
        QVariant value() const { return m_d->valueOf(m_d->entries[size_t(m_entry)]); }
        QVariant operator*() const { return value(); }
        // value().toFloat(), without making the QVariant.
        float toFloat() const { return m_d->floatOf(m_d->entries[size_t(m_entry)]); }
        const_iterator &operator++()
        {
            m_entry = m_d->entries[size_t(m_entry)].next;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_entry == other.m_entry; }
        bool operator!=(const const_iterator &other) const { return m_entry != other.m_entry; }

    private:
        friend class ChangedFields;
        const_iterator(const ChangedValuesData *d, int entry) : m_d(d), m_entry(entry) {}
        const ChangedValuesData *m_d;
        int m_entry;
    };

    ChangedFields() = default;
    ChangedFields(std::initializer_list<std::pair<int, QVariant>> fields);
    explicit ChangedFields(const QHash<int, QVariant> &fields);

    int size() const { return m_d ? m_d->listings[size_t(m_listing)].count : 0; }
    int count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    bool contains(int field) const;
    QVariant value(int field, const QVariant &fallback = QVariant()) const;
    QList<int> keys() const;
    QHash<int, QVariant> toHash() const;

    const_iterator cbegin() const { return {m_d.constData(), m_d ? m_d->listings[size_t(m_listing)].first : -1}; }
    const_iterator cend() const { return {m_d.constData(), -1}; }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }

    // The same fields with the same values, in whatever order.
    bool operator==(const ChangedFields &other) const;
    bool operator!=(const ChangedFields &other) const { return !(*this == other); }

private:
    friend class ChangedValues;
    ChangedFields(const QSharedDataPointer<ChangedValuesData> &d, int listing) : m_d(d), m_listing(listing) {}
    int entryOf(int field) const;

    QSharedDataPointer<ChangedValuesData> m_d;
    int m_listing = 0;
};

// One batch of live changes: for each changed listing, the newest value of
// each of its changed fields. Listings come in the order they first changed.
// Implicitly shared: copies handed to receivers, on this thread or through a
// queued connection, share one storage until one of them writes.
class ChangedValues
{
public:
    class const_iterator
    {
    public:
        ListingId key() const { return m_owner->m_d->listings[size_t(m_listing)].id; }
        ChangedFields value() const { return ChangedFields(m_owner->m_d, m_listing); }
        ChangedFields operator*() const { return value(); }
        // The number of fields, without taking the entry out.
        int fieldCount() const { return m_owner->m_d->listings[size_t(m_listing)].count; }
        const_iterator &operator++()
        {
            ++m_listing;
            skipEmpty();
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_listing == other.m_listing; }
        bool operator!=(const const_iterator &other) const { return m_listing != other.m_listing; }

    private:
        friend class ChangedValues;
        const_iterator(const ChangedValues *owner, int listing) : m_owner(owner), m_listing(listing) { skipEmpty(); }
        void skipEmpty();
        const ChangedValues *m_owner;
        int m_listing;
    };

    // A listing's entry for writing, as batch[listing].insert(field, value)
    // or batch[listing] = fields.
    class ListingRef
    {
    public:
        void insert(int field, const QVariant &value) { m_batch->insert(m_listing, field, value); }
        ListingRef &operator=(const ChangedFields &fields)
        {
            m_batch->insert(m_listing, fields);
            return *this;
        }
        ListingRef &operator=(const QHash<int, QVariant> &fields)
        {
            m_batch->insert(m_listing, fields);
            return *this;
        }
        ListingRef &operator=(std::initializer_list<std::pair<int, QVariant>> fields)
        {
            m_batch->insert(m_listing, fields);
            return *this;
        }
        operator ChangedFields() const { return m_batch->value(m_listing); }

    private:
        friend class ChangedValues;
        ListingRef(ChangedValues *batch, ListingId listing) : m_batch(batch), m_listing(listing) {}
        ChangedValues *m_batch;
        ListingId m_listing;
    };

    ChangedValues();
    ChangedValues(std::initializer_list<std::pair<ListingId, ChangedFields>> values);
    // A copy of a nested hash, listing by listing.
    explicit ChangedValues(const QHash<ListingId, QHash<int, QVariant>> &values);

    // The number of listings with at least one field.
    int size() const;
    int count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    // The cells held over all listings, for sizing the next batch.
    int fieldCount() const { return int(m_d->entries.size()); }
    // Empty; an unshared batch keeps its memory for the next period.
    void clear();
    void reserve(int listings, int fields = 0);

    // The newest value wins; a field keeps its place among the listing's.
    void insert(ListingId listing, int field, const QVariant &value);
    // Field by field, in order, as one store notification names them.
    void insert(ListingId listing, const QList<int> &fields, const QList<QVariant> &values);
    // The listing's entry becomes these fields and no others.
    void insert(ListingId listing, const ChangedFields &fields);
    void insert(ListingId listing, const QHash<int, QVariant> &fields);
    void insert(ListingId listing, std::initializer_list<std::pair<int, QVariant>> fields);
    ListingRef operator[](ListingId listing) { return ListingRef(this, listing); }

    bool contains(ListingId listing) const;
    bool contains(ListingId listing, int field) const;
    ChangedFields value(ListingId listing) const;
    QVariant value(ListingId listing, int field) const;
    QList<ListingId> keys() const;
    QHash<ListingId, QHash<int, QVariant>> toHash() const;

    const_iterator cbegin() const { return {this, 0}; }
    const_iterator cend() const { return {this, int(m_d->listings.size())}; }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }
    const_iterator constFind(ListingId listing) const;
    const_iterator find(ListingId listing) const { return constFind(listing); }

    // The same listings with the same fields and values, in whatever order.
    bool operator==(const ChangedValues &other) const;
    bool operator!=(const ChangedValues &other) const { return !(*this == other); }

private:
    friend class ChangedFields;
    QSharedDataPointer<ChangedValuesData> m_d;
};

Q_DECLARE_METATYPE(ChangedValues)
