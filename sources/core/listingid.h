#pragma once

#include <QMetaType>
#include <QString>

class QDebug;

// One listing as numbered by the market-data servers. -1 means "no listing".
class ListingId
{
public:
    constexpr ListingId() noexcept = default;
    constexpr ListingId(int id) noexcept : m_id(id) {}
    // Parsed with QString::toInt and no success check, so text that is not a
    // number gives 0 (not null): stored lists rely on that reading.
    explicit ListingId(const QString &text);

    constexpr bool isNull() const noexcept { return m_id == -1; }
    // The number itself, as it travels on the wire and in files.
    constexpr int toInt() const noexcept { return m_id; }
    operator QString() const;

    constexpr bool operator==(const ListingId &other) const noexcept { return m_id == other.m_id; }
    constexpr bool operator!=(const ListingId &other) const noexcept { return m_id != other.m_id; }
    constexpr bool operator<(const ListingId &other) const noexcept { return m_id < other.m_id; }

private:
    qint32 m_id = -1;
};

Q_DECLARE_TYPEINFO(ListingId, Q_PRIMITIVE_TYPE);
Q_DECLARE_METATYPE(ListingId)

// The iteration order of every listing hash and set follows from this mix, so
// it must stay exactly as it is.
constexpr inline uint qHash(const ListingId &id, uint seed = 0) noexcept
{
    return seed ^ (static_cast<quint32>(id.toInt()) + 0x9E3779B9u + (seed << 6) + (seed >> 2));
}

QDebug operator<<(QDebug debug, const ListingId &id);
