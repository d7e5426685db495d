/*
 * Computes the five Ichimoku lines into vectors that calculate() resizes itself. Conversion, base
 * and span B are midpoints of a high-low window found by rescanning it for each bar, while span A
 * averages the first two and so has to be filled after them. Output index j stands for bar
 * startIdx + j, and bar endIdx itself is read only for the part of span B beyond the last bar when
 * d is 0.
 */
#include "ichimokuprocessor.h"

#include <algorithm>

namespace {

// (highest high + lowest low) / 2 over bars [from, to], in single precision.
double midpoint(const std::vector<float> &high, const std::vector<float> &low, int from, int to)
{
    float hi = high[size_t(from)];
    float lo = low[size_t(from)];
    for (int i = from + 1; i <= to; ++i) {
        hi = std::max(hi, high[size_t(i)]);
        lo = std::min(lo, low[size_t(i)]);
    }
    return double((hi + lo) * 0.5f);
}

} // namespace

void IchimokuProcessor::calculate(int startIdx, int endIdx, const std::vector<float> &high,
                                  const std::vector<float> &low, const std::vector<float> &close,
                                  int conversionPeriod, int basePeriod, int spanBPeriod,
                                  std::vector<double> &conversion, std::vector<double> &base,
                                  std::vector<double> &spanA, std::vector<double> &spanB, std::vector<double> &lagging)
{
    const int n = endIdx - startIdx;
    const int d = basePeriod;
    if (n <= 0)
        return;
    conversion.assign(size_t(n), 0.0);
    base.assign(size_t(n), 0.0);
    spanA.assign(size_t(std::max(0, n + d)), 0.0);
    spanB.assign(size_t(std::max(0, n + d)), 0.0);
    lagging.assign(size_t(std::max(0, n - d)), 0.0);

    for (int j = 0; j < n; ++j) {
        const int i = startIdx + j;
        // Near the start of the data the window is cut at bar 0 rather than skipped. A full one
        // holds conversionPeriod + 1 bars, as both ends count.
        conversion[size_t(j)] = midpoint(high, low, std::max(0, i - conversionPeriod), i);
        base[size_t(j)] = midpoint(high, low, std::max(0, i - d), i);
        // Bar i with the span-B window that ends d bars before it.
        const int from = std::max(0, i - d - spanBPeriod);
        const int to = i - d - 1;
        double b = midpoint(high, low, i, i);
        // With d = 26, spanBPeriod = 52 and i = 100 the window is bars 22 to 73, joined with bar
        // 100 itself. Up to i = d it is empty and the bar's own midpoint stands.
        if (from <= to) {
            float hi = high[size_t(i)];
            float lo = low[size_t(i)];
            for (int k = from; k <= to; ++k) {
                hi = std::max(hi, high[size_t(k)]);
                lo = std::min(lo, low[size_t(k)]);
            }
            b = double((hi + lo) * 0.5f);
        }
        spanB[size_t(j)] = b;
    }
    for (int j = 0; j < n + d; ++j) {
        // Span A is shifted right by d, so its first d values repeat the value of the first bar.
        const size_t m = size_t(std::min(std::max(0, j - d), n - 1));
        spanA[size_t(j)] = (conversion[m] + base[m]) * 0.5;
    }
    const int b0 = std::max(0, endIdx - d - spanBPeriod);
    for (int j = n; j < n + d; ++j) {
        const int k = j - n;
        // The window's left edge advances while its right edge stays. With endIdx = 200, d = 26
        // and spanBPeriod = 52 it shrinks from bars 122..174 to 147..174.
        const int from = b0 + k;
        const int to = endIdx - d;
        spanB[size_t(j)] = from < to ? midpoint(high, low, from, to) : midpoint(high, low, from, from);
    }
    for (int j = 0; j < n - d; ++j)
        lagging[size_t(j)] = double(close[size_t(startIdx + j + d)]);
}
