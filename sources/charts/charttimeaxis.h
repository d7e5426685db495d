#pragma once

#include <QVector>
#include <QtGlobal>

class Timeline;
class TransformInfo;

// Where a pane's time grid and extended-hours bands fall, for the pane's
// model x range. The work depends on the pane's pixels, not on the range:
// ticks are found by stepping from one calendar boundary to the next and
// thinned as they are found, and dates denser than the pixels are visited
// once per pixel column. At ordinary ranges the ticks and bands are those
// of the bar-by-bar and day-by-day walks. Bars further than kMaxBar from
// bar 0 are not looked at: beyond it a float no longer holds every bar
// index. GUI thread only.
class ChartTimeAxis
{
public:
    static constexpr qint64 kMaxBar = qint64(1) << 24;

    enum Kind { NoTick = 0, KindTime = 1, KindDay = 2, KindMonth = 3, KindYear = 4 };

    struct Tick
    {
        qint64 bar = 0;  // the bar at whose left edge the tick stands
        float x = 0;     // its pixel x
        qint64 time = 0; // the bar's open time
        int kind = NoTick;
    };

    // The pixel x of one market date's session boundaries: 04:00, 09:30,
    // 16:00 and 27:00 (03:00 of the next day), New York time.
    struct DayBands
    {
        float preMarketStart = 0;
        float regularStart = 0;
        float afterHoursStart = 0;
        float afterHoursEnd = 0;
    };

    // The time ticks of the range with majorSpacing ms between major lines,
    // thinned so that each lies more than minLabelSpacing pixels right of
    // the one before, a more significant kind taking the place of a nearer
    // tick. minKind: the smallest kind two neighbouring ticks share, or 1.
    static QVector<Tick> ticks(const Timeline &timeline, const TransformInfo &transform, qint64 majorSpacing,
                               float minLabelSpacing, int &minKind);

    // The bands of the market dates that can reach into the range, from the
    // date before the one at its left edge; unclamped. Where several dates
    // fall into one pixel column only the first of them is listed.
    static QVector<DayBands> dayBands(const Timeline &timeline, const TransformInfo &transform);

    // Whether the pixel span [minX, maxX] of a drawing meets the pre-market
    // or after-hours band of a market date in the range (an end inside a
    // band, or a whole band inside the span). Made once for a range, asked
    // for every drawing: the bands of a few thousand dates are computed
    // once, those of more are found by bisection over the dates.
    class ExtendedHoursTest
    {
    public:
        ExtendedHoursTest(const Timeline &timeline, const TransformInfo &transform);
        bool touches(float minX, float maxX) const;

    private:
        float endAt(qint64 day) const; // the after-hours end of date day
        DayBands bandsAt(qint64 day) const;
        // The first band, in date order and pre-market first, that ends at
        // or right of v.
        bool firstReaching(float v, float &start, float &end) const;

        const Timeline &m_timeline;
        const TransformInfo &m_transform;
        qint64 m_firstDay = 0; // Julian day numbers
        qint64 m_lastDay = -1;
        QVector<DayBands> m_days; // every date's bands, when computed
    };

    // Whether a time lies in extended hours of its own market date: the
    // pre-market [04:00, 09:30) or after hours [16:00, 03:00 of the next
    // day), New York time. Session opens count as regular time, so a bar's
    // open time is in extended hours exactly when the bar is.
    static bool isExtendedHoursTime(qint64 time);

    static bool touchesExtendedHours(const Timeline &timeline, const TransformInfo &transform, float minX,
                                     float maxX)
    {
        return ExtendedHoursTest(timeline, transform).touches(minX, maxX);
    }
};
