#include "pricedifference.h"

#include "formatnumeric.h"

#include <charconv>

namespace {

// Below 2^17 a float's step is less than a cent, so at most one multiple of
// 0.01 reads back as a given float: the cents it stands for, found without
// writing it out (this runs on the live path for every price over 512).
constexpr float CentsUpTo = 131072.0f;

bool centsOf(float value, double *cents)
{
    if (!(std::fabs(value) < CentsUpTo))
        return false;
    // Exact: 24 bits times 100 fit a double's 53. Rounded by hand, as
    // nearbyint is a library call without SSE4.1 and this is the live path.
    const double scaled = double(value) * 100.0;
    const double candidate = double(static_cast<long long>(scaled + (scaled < 0 ? -0.5 : 0.5)));
    // The product is within a double's step of the cents, far nearer than
    // any midpoint between two floats there, so it reads back as the cents do.
    if (float(candidate * 0.01) != value)
        return false;
    *cents = candidate;
    return true;
}

// The decimal any finite float stands for (sub-penny or far-up prices), read
// exactly enough in double that two of them subtract to the decimals'
// difference.
bool decimalOf(float value, double *decimal)
{
    // Wide enough for the largest float in fixed notation.
    char buffer[64];
    int decimals = 0;
    const char *end = FormatNumeric::shortestDecimal(buffer, buffer + sizeof buffer, value, &decimals);
    return end && std::from_chars(buffer, end, *decimal).ec == std::errc();
}

} // namespace

float PriceDifference::ofDecimals(float minuend, float subtrahend)
{
    double a = 0;
    double b = 0;
    if (centsOf(minuend, &a) && centsOf(subtrahend, &b))
        return float((a - b) / 100.0);
    if (!decimalOf(minuend, &a) || !decimalOf(subtrahend, &b))
        return minuend - subtrahend;
    return float(a - b);
}
