#pragma once

#include <QDateTime>

// A clock that stands still wherever the test puts it: assign s_now, then
// install it with TimeZone::setClock(testClock).
namespace FixedClock {

inline QDateTime s_now;

inline QDateTime testClock()
{
    return s_now;
}

} // namespace FixedClock
