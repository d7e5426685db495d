#pragma once

#include <QHash>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "listingid.h"

// Values by listing, for look-ups made on every trade: listing numbers are
// small and mostly dense, so those below FlatLimit are found by index,
// where a hash costs a walk through its nodes; any other number lies in a
// hash. A default-made T means "none" and must test false (a null pointer,
// or a struct with such an operator bool).
template<class T>
class ListingNumberIndex
{
public:
    static constexpr int FlatLimit = 1 << 18;

    // The listing's value, or null.
    const T *find(const ListingId &listingId) const
    {
        const int number = listingId.toInt();
        if (isFlat(number)) {
            if (size_t(number) >= m_flat.size())
                return nullptr;
            const T &value = m_flat[size_t(number)];
            return value ? &value : nullptr;
        }
        const auto found = m_other.constFind(number);
        return found == m_other.cend() ? nullptr : &found.value();
    }

    void insert(const ListingId &listingId, const T &value)
    {
        const int number = listingId.toInt();
        if (isFlat(number)) {
            if (size_t(number) >= m_flat.size())
                m_flat.resize(size_t(number) + 1);
            m_flat[size_t(number)] = value;
        } else {
            m_other.insert(number, value);
        }
    }

    void remove(const ListingId &listingId)
    {
        const int number = listingId.toInt();
        if (!isFlat(number))
            m_other.remove(number);
        else if (size_t(number) < m_flat.size())
            m_flat[size_t(number)] = T();
    }

    // Forgets every value; the flat part keeps its room for the next ones.
    void clear()
    {
        std::fill(m_flat.begin(), m_flat.end(), T());
        m_other.clear();
    }

    // A hint that the listing's value is read shortly: asks for the place
    // where it lies (by index only). Changes nothing.
    void prefetch(const ListingId &listingId) const
    {
        const int number = listingId.toInt();
        if (number >= 0 && size_t(number) < m_flat.size())
            __builtin_prefetch(&m_flat[size_t(number)]);
    }

private:
    static bool isFlat(int number) { return number >= 0 && number < FlatLimit; }

    std::vector<T> m_flat;
    QHash<int, T> m_other;
};
