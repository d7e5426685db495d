/*
 * Starts on the current local date, shown as MM/dd/yyyy. Afterwards the three values are
 * independent: selecting another date changes neither the heading nor the date line, which the
 * caller sets separately.
 */
#include "calendarwidget.h"

#include <timezone.h>

CalendarWidget::CalendarWidget()
    : QObject(nullptr)
{
    const QDate today = TimeZone::currentLocalDateTime().date();
    m_selectedDate = today;
    setEventString(QStringLiteral("Today's Economic Events"));
    setEventDate(today.toString(QStringLiteral("MM/dd/yyyy")));
}

void CalendarWidget::setEventString(const QString &text)
{
    m_eventString = text;
    emit eventStringChanged();
}

void CalendarWidget::setEventDate(const QString &text)
{
    m_eventDate = text;
    emit eventDateChanged();
}

void CalendarWidget::setSelectedDate(const QDate &date)
{
    m_selectedDate = date;
    emit selectedDateChanged();
}
