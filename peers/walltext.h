#pragma once

#include <QByteArray>
#include <QString>
#include <QTimeZone>

// Wall-clock times of one zone as the vendor writes them,
// "yyyy-MM-ddThh:mm:ss" in ASCII digits whatever the locale the peer runs
// under. An answer writes thousands of them, mostly in time order: the
// zone's offset is looked up once for the stretch between two of its
// transitions and the date's text once per day, and the text goes straight
// into the answer's bytes.
class WallText
{
public:
    explicit WallText(const QTimeZone &zone);

    QString operator()(qint64 ms);
    // Appends the wall time of `ms` (ms since the epoch).
    void append(QByteArray &text, qint64 ms);
    // Appends only the wall date of `ms`, "yyyy-MM-dd".
    void appendDate(QByteArray &text, qint64 ms);

private:
    void lookUp(qint64 ms);
    // Moves to the local day of `ms`; returns the second of that day.
    int secondOfDay(qint64 ms);

    QTimeZone m_zone;
    qint64 m_from = 1;
    qint64 m_until = 0;
    qint64 m_offsetMs = 0;
    qint64 m_day = 0;
    bool m_hasDay = false;
    QByteArray m_date;
};
