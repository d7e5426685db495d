#pragma once

#include <QDate>
#include <QObject>
#include <QString>

// The heading and date line of a calendar view, and the date it has selected.
// Every setter announces its value, changed or not.
class CalendarWidget : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString eventString READ eventString WRITE setEventString NOTIFY eventStringChanged)
    Q_PROPERTY(QString eventDate READ eventDate WRITE setEventDate NOTIFY eventDateChanged)
    Q_PROPERTY(QDate selectedDate READ selectedDate WRITE setSelectedDate NOTIFY selectedDateChanged)
public:
    CalendarWidget();

    QString eventString() const { return m_eventString; }
    void setEventString(const QString &text);
    QString eventDate() const { return m_eventDate; }
    void setEventDate(const QString &text);
    QDate selectedDate() const { return m_selectedDate; }
    void setSelectedDate(const QDate &date);

signals:
    void eventStringChanged();
    void eventDateChanged();
    void selectedDateChanged();

private:
    QDate m_selectedDate;
    QString m_eventString;
    QString m_eventDate;
};
