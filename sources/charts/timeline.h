#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

// The chart's horizontal axis: the open time of every loaded bar and the bar
// interval. Model x of a bar is its index, so bar i spans [i, i + 1) and gaps
// without bars (nights, weekends, holidays) take no room. GUI thread only.
class Timeline
{
public:
    Timeline() = default;

    // Takes the bars of times from position first on, stores the interval and
    // normalises every bar time.
    void reset(int first, qint64 interval, const std::vector<qint64> &times);
    // Copies count times of src from srcFirst to the positions from dst on,
    // growing the list when needed, and normalises from dst to the end.
    void updateData(size_t dst, size_t srcFirst, size_t count, const std::vector<qint64> &src);
    // Normalises the bar times at positions [from, to): daily bars open at
    // 00:00 New York time of their New York date, intraday bars are floored to
    // a multiple of the interval.
    void correctTS(size_t from, size_t to);

    float timeToModel(qint64 ms) const;
    qint64 modelToTime(float x) const;
    // First and last bar time; both 0 while no bar is loaded.
    void getBounds(qint64 &first, qint64 &last) const;

    const std::vector<qint64> &getTimes() const { return times; }
    qint64 getInterval() const { return interval; }
    size_t size() const { return times.size(); }
    bool isEmpty() const { return times.empty(); }

private:
    std::vector<qint64> times;
    qint64 interval = 0;
};
