#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>

#include "eventsitem.h"
#include "eventtype.h"

// A listing's market events, newest at row 0, as the tab's events list, the
// chart's event markers and the basics panel see them. Dates and times are
// shown in New York time, in the display format the user chose. Shared by
// QSharedPointer between the events store, the listing's event processor and
// the tabs. GUI thread only.
class EventsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        DateRole = Qt::UserRole + 1,
        TimeRole,
        EventRole,
        NumRole
    };

    explicit EventsModel(QObject *parent = nullptr);
    ~EventsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Puts one event at the top of the list.
    void addEvent(const QDateTime &dateTime, const QString &event, EventType type);
    // The rows, newest first.
    QList<EventsItem> getData() const { return m_rows; }

    void checkDayTimeFormat();
    void setSymbol(const QString &symbol);
    QString getSymbol() const { return m_symbol; }
    void clearData();

    QString getDateFormat() const { return m_dateFormat; }
    QString getTimeFormat() const { return m_timeFormat; }

public slots:
    // The user picked the other date-time format: redraw every date and time.
    void dayTimeFormatChanged();

signals:
    void dayChanged();
    void newEventReceived(QDateTime date, QString event);

private:
    // The event's New York wall time; invalid when the stored time is.
    static QDateTime marketWallTime(const QDateTime &dateTime);
    void removeAllRows();

    QList<EventsItem> m_rows;
    QString m_symbol;
    QString m_dateFormat;
    QString m_timeFormat;
    qint64 m_nextEventId = 0;
};
