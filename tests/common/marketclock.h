#pragma once

// A test stands at a chosen New York instant: the program's clock runs on
// from there at the real pace.

#include <marketdata.h>
#include <timezone.h>

#include <QDateTime>

#include <atomic>

namespace MarketClock {

inline std::atomic<qint64> shift{0};

// Now, as the shifted clock tells it.
inline QDateTime shiftedClock()
{
    return QDateTime::currentDateTime().addMSecs(shift.load());
}

// Moves the program's clock to that New York date and time.
inline void standAt(const QDate &newYorkDate, const QTime &newYorkTime)
{
    const QDateTime target(newYorkDate, newYorkTime, MarketData::marketTimeZone());
    shift = target.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch();
    TimeZone::setClock(&shiftedClock);
    TimeZone::init();
}

} // namespace MarketClock
