#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

// One series of chart bars: six parallel vectors, one element per bar, in
// time order. The low and high vectors are the "min" and "max" streams of
// the renderers. A value type; GUI thread only, like the charts that hold it.
struct ChartBarSeries
{
    std::vector<float> open;
    std::vector<float> close;
    std::vector<float> low;
    std::vector<float> high;
    std::vector<float> volume;
    std::vector<qint64> times; // open time of each bar, ms since the epoch

    size_t size() const { return times.size(); }
    bool isEmpty() const { return times.empty(); }

    void clear()
    {
        open.clear();
        close.clear();
        low.clear();
        high.clear();
        volume.clear();
        times.clear();
    }

    void reserve(size_t n)
    {
        open.reserve(n);
        close.reserve(n);
        low.reserve(n);
        high.reserve(n);
        volume.reserve(n);
        times.reserve(n);
    }

    // Bars [from, to) of src, appended.
    void appendFrom(const ChartBarSeries &src, size_t from, size_t to)
    {
        const auto copy = [from, to](auto &dst, const auto &s) {
            dst.insert(dst.end(), s.begin() + std::ptrdiff_t(from), s.begin() + std::ptrdiff_t(to));
        };
        copy(open, src.open);
        copy(close, src.close);
        copy(low, src.low);
        copy(high, src.high);
        copy(volume, src.volume);
        copy(times, src.times);
    }

    void appendBar(float o, float c, float l, float h, float v, qint64 time)
    {
        open.push_back(o);
        close.push_back(c);
        low.push_back(l);
        high.push_back(h);
        volume.push_back(v);
        times.push_back(time);
    }

    // A bar without trades: every price at the close before it, no volume.
    void appendEmpty(float closeBefore, qint64 time)
    {
        appendBar(closeBefore, closeBefore, closeBefore, closeBefore, 0, time);
    }
};
