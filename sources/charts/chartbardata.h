#pragma once

#include "chartbarseries.h"
#include "barstreamsource.h"
#include "timeline.h"

#include <historicalpricedata.h>

#include <QDateTime>
#include <QtGlobal>

class RequestDispatcher;

// The data side of one chart view. It holds the bars twice: as the last
// history request delivered them, with the live trades since (loaded), and
// as shown (regular hours only or with the extended sessions, gaps filled
// with bars without trades, extended in place by live trades), together
// with the timeline of the shown bars. The renderers, the time axis, the
// markers and the indicator model read the shown bars. No Qt object, no
// signals: the chart view decides when to rebuild and tells its panes. GUI
// thread only.
class ChartBarData : public BarStreamSource
{
public:
    // How the shown bars are derived from the loaded ones.
    struct Shape
    {
        qint64 interval = 60000;   // bar duration, ms
        bool daily = false;        // daily bars: every bar shown, no empty candles
        bool extendedHours = true; // the pre-market and after-hours bars are shown
        bool emptyCandles = true;  // gaps are filled with empty candles
    };

    ChartBarData();
    ~ChartBarData() override;

    // The loaded bars become those of data from index first on.
    void setLoaded(const HistoricalPriceData &data, int first);
    const ChartBarSeries &loaded() const;

    // Empties the loaded and the shown bars (offset 0) and the timeline: the
    // bars of another listing.
    void clear();
    // Empties the shown bars (offset 0). The timeline is left for the view,
    // which keeps its time range across a new request until the next
    // rebuild; resetTimeline makes the two agree again.
    void clearShown();
    // Derives the shown bars from the loaded ones as of now (ms since the
    // epoch); nothing changes while nothing is loaded. True when the empty
    // candles were filled in: the view's live-bar timer is then due.
    bool rebuild(const Shape &shape, qint64 now);
    // The timeline becomes the times of the shown bars, with this interval.
    void resetTimeline(qint64 interval);

    // A live trade. It opens a new last bar when it lies at or after the end
    // of the last one (daily bars: on a later New York date), else updates
    // the last bar. True when a bar was opened.
    bool applyTrade(float price, int volume, qint64 ts, qint64 interval);
    // The same trade kept in the loaded bars too, so that a rebuild (another
    // session choice, empty candles on or off) still shows it. Trades of
    // hours the shown bars leave out are kept as well: they appear once
    // those hours are shown. A no-op while nothing is loaded.
    void recordTrade(float price, int volume, qint64 ts, qint64 interval);
    // Copies the times of the last k shown bars into the timeline.
    void syncTimelineTail(size_t k);

    const ChartBarSeries &shown() const;
    // Shown bars from the offset on.
    size_t shownBars() const;
    // Index of the first shown bar within the streams.
    int offset() const;
    Timeline &timeline();
    const Timeline &timeline() const;

    // The model x of the times t0 and t1 on the timeline, each first moved
    // within the first and last bar's time; false when that leaves no range.
    bool modelRange(qint64 t0, qint64 t1, float &m0, float &m1) const;

    // The last shown bar that opened strictly before time. When none did
    // (time at or before the first bar): false, with barTime = time and
    // open and close 0.
    bool barBefore(qint64 time, qint64 &barTime, float &open, float &close) const;

    // The open time of the bar that now lies in: now floored to the interval,
    // as the timeline floors bar times. A session still under way closes with
    // an empty candle there, so that every interval has exactly one bar.
    static qint64 runningBarTime(qint64 now, qint64 interval);
    // Milliseconds from now to the next bar boundary, counted from now's whole
    // second: a timer of more than a few seconds fires on whole seconds.
    static qint64 msecsToNextBar(const QDateTime &now, qint64 interval);
    // Whether the shown session (extended or regular hours) trades at ms:
    // not at night, on a weekend or on a day the calendar has closed.
    static bool sessionOpenAt(qint64 ms, bool extendedHours, const RequestDispatcher *calendar);

    const std::vector<float> &openStream() const override;
    const std::vector<float> &closeStream() const override;
    const std::vector<float> &minStream() const override;
    const std::vector<float> &maxStream() const override;
    const std::vector<float> &volumeStream() const override;

private:
    static bool addTrade(ChartBarSeries &v, float price, int volume, qint64 ts, qint64 interval);
    void keepRegularHours();
    void insertEmptyCandles(const Shape &shape, qint64 now);

    ChartBarSeries m_loaded;
    ChartBarSeries m_shown;
    int m_offset = 0;
    Timeline m_timeline;
};
