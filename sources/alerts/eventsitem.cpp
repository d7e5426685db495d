/*
 * Copies the four values as given, without checking them.
 */
#include "eventsitem.h"

EventsItem::EventsItem(const QDateTime &dateTime, const QString &event, long long eventId, EventType type)
    : m_dateTime(dateTime)
    , m_event(event)
    , m_eventId(eventId)
    , m_type(type)
{
}
