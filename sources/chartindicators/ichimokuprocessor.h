#pragma once

#include <vector>

// The Ichimoku lines of bars startIdx..endIdx (endIdx inclusive, as in
// TA-Lib). basePeriod is also the displacement d. With n = endIdx - startIdx:
// conversion and base get n values, the leading spans n + d (they reach d
// bars beyond the last), the lagging line n - d. Nothing is touched when
// n <= 0; the caller makes sure that 1 <= d < n.
class IchimokuProcessor
{
public:
    IchimokuProcessor() = delete;

    static void calculate(int startIdx, int endIdx, const std::vector<float> &high, const std::vector<float> &low,
                          const std::vector<float> &close, int conversionPeriod, int basePeriod, int spanBPeriod,
                          std::vector<double> &conversion, std::vector<double> &base, std::vector<double> &spanA,
                          std::vector<double> &spanB, std::vector<double> &lagging);
};
