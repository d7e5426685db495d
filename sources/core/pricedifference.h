#pragma once

#include <cmath>

// The difference of two prices as the decimals they stand for.
//
// Prices come in cents (or up to four decimals below a dollar) and are held
// as floats. Below 512 a float's step is fine enough that the plain
// difference still rounds to its cents at the fourth decimal; from 512 up the
// two prices' rounding errors add up to more than that (1234.57 - 1234.56 is
// 0.0098877 as floats, shown "0.0099"), so there the decimals the two floats
// stand for are subtracted instead. Stateless; any thread.
class PriceDifference
{
public:
    PriceDifference() = delete;

    // minuend - subtrahend. Inline so that ordinary prices on the live path
    // pay two comparisons and nothing else.
    static float subtract(float minuend, float subtrahend)
    {
        if (std::fabs(minuend) < CoarseFrom && std::fabs(subtrahend) < CoarseFrom)
            return minuend - subtrahend;
        return ofDecimals(minuend, subtrahend);
    }

    // The float nearest to the difference of the two floats' shortest
    // decimals; the plain difference when either is not finite.
    static float ofDecimals(float minuend, float subtrahend);

    // From here up a float's step (2^-14) no longer leaves a penny
    // difference within rounding of the fourth decimal.
    static constexpr float CoarseFrom = 512.0f;
};
