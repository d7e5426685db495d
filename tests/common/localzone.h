#pragma once

// Runs a piece of a test in another local time zone, with the program's clock
// standing at an instant and its start-up offset taken there. When the guard
// goes, the zone comes back, the clock the test had (the system's unless
// named) is put back, and the offset is taken anew from it.

#include <marketdata.h>
#include <timezone.h>

#include <QByteArray>
#include <QDateTime>
#include <QTest>

#include <ctime>

class LocalZone
{
public:
    LocalZone(const QByteArray &zone, const QDateTime &now, TimeZone::Clock previous = nullptr)
        : m_hadZone(qEnvironmentVariableIsSet("TZ"))
        , m_zone(qgetenv("TZ"))
        , m_previous(previous)
    {
        qputenv("TZ", zone);
        tzset();
        s_now = now.toMSecsSinceEpoch();
        TimeZone::setClock(&clock);
        TimeZone::init();
    }

    ~LocalZone()
    {
        if (m_hadZone)
            qputenv("TZ", m_zone);
        else
            qunsetenv("TZ");
        tzset();
        TimeZone::setClock(m_previous);
        TimeZone::init();
    }

    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

    // The rows of a test of a time from an earlier day read today, in zones
    // where New York's clock change, the local one or neither lies between
    // the two: columns "zone", "today" (a Monday) and "earlierDay" (the
    // Friday before).
    static void addClockChangeRows()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("earlierDay");
        const struct
        {
            const char *name;
            const char *zone;
            QDate today;
        } rows[] = {
            {"new york, after the us change", "America/New_York", QDate(2026, 3, 9)},
            {"chicago, after the us change", "America/Chicago", QDate(2026, 3, 9)},
            {"los angeles, after the us change", "America/Los_Angeles", QDate(2026, 3, 9)},
            {"london, after the us change", "Europe/London", QDate(2026, 3, 9)},
            {"frankfurt, after the european change", "Europe/Berlin", QDate(2026, 3, 30)},
            {"frankfurt, european fall back", "Europe/Berlin", QDate(2026, 10, 26)},
            {"tokyo, after the us change", "Asia/Tokyo", QDate(2026, 3, 9)},
            {"tokyo, after the us fall back", "Asia/Tokyo", QDate(2026, 11, 2)},
            {"sydney, after its own change", "Australia/Sydney", QDate(2026, 4, 6)},
        };
        for (const auto &row : rows)
            QTest::newRow(row.name) << QByteArray(row.zone) << row.today << row.today.addDays(-3);
    }

    // An instant given as New York wall time.
    static QDateTime newYork(const QDate &date, const QTime &time)
    {
        return QDateTime(date, time, MarketData::marketTimeZone());
    }

private:
    static QDateTime clock() { return QDateTime::fromMSecsSinceEpoch(s_now); }

    static inline qint64 s_now = 0;
    bool m_hadZone;
    QByteArray m_zone;
    TimeZone::Clock m_previous;
};
