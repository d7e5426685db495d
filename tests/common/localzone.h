#pragma once

// Runs a piece of a test in another local time zone, with the program's clock
// standing at an instant and its start-up offset taken there. When the guard
// goes, the zone comes back, the clock the test had (the system's unless
// named) is put back, and the offset is taken anew from it.

#include <marketdata.h>
#include <timezone.h>

#include <QByteArray>
#include <QDateTime>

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
