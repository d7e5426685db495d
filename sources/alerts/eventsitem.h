#pragma once

#include <QDateTime>
#include <QString>

#include "eventtype.h"

// One market event as a listing's events list keeps it.
class EventsItem
{
public:
    EventsItem(const QDateTime &dateTime, const QString &event, long long eventId, EventType type);

    // The trade's time, in local time.
    QDateTime getDateTime() const { return m_dateTime; }
    QString getEvent() const { return m_event; }
    long long getEventId() const { return m_eventId; }
    EventType getType() const { return m_type; }

private:
    QDateTime m_dateTime;
    QString m_event;
    qint64 m_eventId;
    EventType m_type;
};

Q_DECLARE_TYPEINFO(EventsItem, Q_MOVABLE_TYPE);
