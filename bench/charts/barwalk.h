// Bars for the chart benchmarks: a seeded random walk over the open days,
// 04:00 to 20:00 New York time, so every run paints the same chart.
#pragma once

#include <historicalpricedata.h>
#include <marketdata.h>

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace BarWalk {

// A small linear congruential generator: the same numbers on every machine.
class Noise
{
public:
    // In [-0.5, 0.5).
    float operator()()
    {
        m_seed = m_seed * 1664525u + 1013904223u;
        return float(m_seed >> 8) / float(1u << 24) - 0.5f;
    }

private:
    quint32 m_seed = 12345;
};

// `count` bars of `minutes` from `from`, with wicks up to 0.1 % beyond the body.
inline HistoricalPriceData walk(const QDate &from, int count, int minutes, Noise &noise)
{
    HistoricalPriceData data;
    data.time.reserve(count);
    float price = 50;
    for (QDate d = from; data.time.size() < count; d = d.addDays(1)) {
        if (d.dayOfWeek() > 5)
            continue;
        const qint64 start = MarketData::marketTimeToMSecs(d, QTime(4, 0));
        for (int k = 0; k < 16 * 60 / minutes && data.time.size() < count; ++k) {
            const float open = price;
            price = std::max(1.0f, price * (1.0f + 0.004f * noise()));
            data.time.append(start + qint64(k) * minutes * 60000);
            data.open.append(open);
            data.close.append(price);
            data.high.append(std::max(open, price) * (1.0f + 0.002f * std::fabs(noise())));
            data.low.append(std::min(open, price) * (1.0f - 0.002f * std::fabs(noise())));
            data.volume.append(100.0f + 1000.0f * std::fabs(noise()));
        }
    }
    return data;
}

inline HistoricalPriceData walk(const QDate &from, int count, int minutes)
{
    Noise noise;
    return walk(from, count, minutes, noise);
}

} // namespace BarWalk
