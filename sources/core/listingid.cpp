/*
 * Converts listing numbers to and from decimal text.
 */
#include "listingid.h"

#include <QDebug>

ListingId::ListingId(const QString &text)
    : m_id(text.toInt())
{
}

ListingId::operator QString() const
{
    return QString::number(m_id);
}

QDebug operator<<(QDebug debug, const ListingId &id)
{
    // Undoes nospace() on return, so the caller's stream keeps its own spacing.
    QDebugStateSaver saver(debug);
    debug.nospace() << "ListingId(" << id.toInt() << ')';
    return debug;
}
