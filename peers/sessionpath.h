#pragma once

#include <technicalconstants.h>

#include <QTime>

#include <algorithm>
#include <cmath>

// Where a listing's trading day is heading: a gap at the open (priced in from
// the pre-market on), then the day's move spread over the regular session,
// most of it early, and flat after the close. The live quotes wander around
// it; the news tells of it.
struct SessionPath
{
    double open = 0;      // the price the day trades at from the pre-market on
    double dayReturn = 0; // log return from the open to the close

    bool isKnown() const { return open > 0; }

    // The path's price at a New York time of day.
    double priceAt(const QTime &newYorkTime) const
    {
        const double start = TRADING_HOURS_START_TIME.msecsSinceStartOfDay();
        const double end = AFTER_HOURS_START_TIME.msecsSinceStartOfDay();
        const double passed = std::clamp((newYorkTime.msecsSinceStartOfDay() - start) / (end - start), 0.0, 1.0);
        return open * std::exp(dayReturn * std::sqrt(passed));
    }
};
