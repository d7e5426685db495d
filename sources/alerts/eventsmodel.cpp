#include "eventsmodel.h"

#include <datetimeformat.h>
#include <timezone.h>

#include <QLocale>

EventsModel::EventsModel(QObject *parent)
    : QAbstractListModel(parent)
{
    checkDayTimeFormat();
}

EventsModel::~EventsModel() = default;

int EventsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: no row has children.
    return parent.isValid() ? 0 : m_rows.size();
}

QHash<int, QByteArray> EventsModel::roleNames() const
{
    return {
        {DateRole, QByteArrayLiteral("date")},
        {TimeRole, QByteArrayLiteral("time")},
        {EventRole, QByteArrayLiteral("event")},
        {NumRole, QByteArrayLiteral("num")},
    };
}

QDateTime EventsModel::marketWallTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QDateTime();
    // Shifted as a plain wall clock: adding the offset to a local date-time
    // could land in a daylight-saving gap and be moved by an hour.
    const QDateTime local = dateTime.toLocalTime();
    return QDateTime(local.date(), local.time(), Qt::UTC).addSecs(TimeZone::getOffset());
}

QVariant EventsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();

    const EventsItem &item = m_rows.at(index.row());
    switch (role) {
    case DateRole:
    case TimeRole: {
        const QDateTime wallTime = marketWallTime(item.getDateTime());
        if (!wallTime.isValid())
            return QStringLiteral("-");
        // The AM/PM marker stays English whatever the user's locale.
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        return role == DateRole ? english.toString(wallTime.date(), m_dateFormat)
                                : english.toString(wallTime.time(), m_timeFormat);
    }
    case EventRole: {
        const QString event = item.getEvent();
        return event.isEmpty() ? QStringLiteral("-") : event;
    }
    case NumRole:
        return m_rows.size() - index.row();
    default:
        return QVariant();
    }
}

void EventsModel::addEvent(const QDateTime &dateTime, const QString &event, EventType type)
{
    // Only the new row is announced: a row's "num" is counted from the
    // bottom, so the rows already there keep theirs and the cost of an event
    // does not grow with the list.
    beginInsertRows(QModelIndex(), 0, 0);
    m_rows.prepend(EventsItem(dateTime, event, m_nextEventId, type));
    endInsertRows();

    emit newEventReceived(dateTime, event);
    ++m_nextEventId;
}

void EventsModel::checkDayTimeFormat()
{
    const DateTimeFormat format = DateTimeFormat::current();
    m_dateFormat = format.date;
    m_timeFormat = format.time;
}

void EventsModel::dayTimeFormatChanged()
{
    emit layoutAboutToBeChanged();
    checkDayTimeFormat();
    emit layoutChanged();
}

void EventsModel::setSymbol(const QString &symbol)
{
    removeAllRows();
    m_symbol = symbol;
}

void EventsModel::clearData()
{
    removeAllRows();
}

void EventsModel::removeAllRows()
{
    if (m_rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_rows.size() - 1);
    m_rows.clear();
    endRemoveRows();
}
