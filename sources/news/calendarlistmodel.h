#pragma once

#include "calendarlistitem.h"

#include <QAbstractListModel>
#include <QDate>
#include <QList>
#include <QVariant>

class CalendarItem;
class RequestDispatcher;

// One week strip of a calendar view: the weekdays from a Friday to the next
// Friday around the selected date, each with its event counts. Each day's
// counts are asked of the web service once the strip is built; a count is
// -1 until its answer has come (and stays so when the request fails).
// Webcasts are not counted by the service and are 0. GUI thread only.
class CalendarListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        EarningsRole = 257,
        GuidanceRole,
        RevisionsRole,
        DividendsRole,
        SplitsRole,
        WebcastsRole,
        DateRole,
        DayRole,
        SelectedRole,
    };

    static constexpr int UNKNOWN_COUNT = -1;

    explicit CalendarListModel(RequestDispatcher *provider, QObject *parent = nullptr);
    ~CalendarListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE bool isSelected(int index) const;
    Q_INVOKABLE void nextWeek();
    Q_INVOKABLE void prevWeek();
    Q_INVOKABLE void selectedDate(QVariant date);
    Q_INVOKABLE bool isFirstDateSelected() const;
    Q_INVOKABLE QVariant getSelectedDate() const;

    void addData(const CalendarListItem &item);
    void clearData();
    // The strip's dates for a date: a weekend date first moves onto a
    // weekday (Saturday back to Friday, Sunday on to Monday).
    static void getDatesOfWeek(QDate &date, QList<QDate> &dates);

    // The date of a row; invalid outside the rows.
    QDate dateOfRow(int row) const;

private:
    void requestCounts(const QDate &date);
    void onCounts(const QDate &date, const CalendarItem &item);

    QList<CalendarListItem> m_rows;
    QList<QDate> m_windowDates;
    QDate m_selectedDate;
    RequestDispatcher *m_provider = nullptr;
    // The weekday of each row.
    QList<QDate> m_rowDates;
    // Raised by every new strip: answers for an earlier one are dropped.
    quint64 m_generation = 0;
};
