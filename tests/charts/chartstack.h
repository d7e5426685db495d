/*
 * The constructor computes the indicator values from the closes, gives them to line renderers and
 * registers those with three panes. An indicator's values begin at the first bar with enough
 * history, so each stream is added together with that bar's index. layout() then sizes and places
 * the panes and sets their x range, and has to run before paint(); setXBounds() alone is enough to
 * scroll or zoom afterwards. Panes and renderers are linked by address, so a stack should stay
 * where it was built.
 */
#pragma once

// A chart as the chart view stacks it: a price pane with candles, a moving
// average and Bollinger bands, a volume pane and an RSI pane, laid out with
// the view's margins and painted in its two passes. Shared by the pane tests
// and the painting benchmark.

#include "chartfixtures.h"

#include <chartspace.h>
#include <linerenderer.h>
#include <pricerenderer.h>
#include <timeline.h>
#include <volumerenderer.h>

#include <QPainter>
#include <QSize>

#include <cmath>
#include <memory>
#include <vector>

namespace ChartFixtures {

// Keeps a running sum and emits once a full window is in: 1, 2, 3, 4 with period 2 gives 1.5, 2.5,
// 3.5. The first result belongs to index period - 1, and input shorter than the period gives an
// empty result.
inline std::vector<double> movingAverage(const std::vector<float> &values, int period)
{
    std::vector<double> out;
    double sum = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        sum += values[i];
        if (i >= size_t(period))
            sum -= values[i - size_t(period)];
        if (i + 1 >= size_t(period))
            out.push_back(sum / period);
    }
    return out;
}

// A sign of 1 gives the upper band and -1 the lower. Variance is divided by the full period: for 1
// and 3 with period 2 and 2 deviations, the mean is 2, the deviation 1 and the bands 4 and 0.
inline std::vector<double> bollinger(const std::vector<float> &values, int period, double deviations, double sign)
{
    std::vector<double> out;
    for (size_t i = size_t(period) - 1; i < values.size(); ++i) {
        double mean = 0;
        for (size_t k = i + 1 - size_t(period); k <= i; ++k)
            mean += values[k];
        mean /= period;
        double variance = 0;
        for (size_t k = i + 1 - size_t(period); k <= i; ++k)
            variance += (values[k] - mean) * (values[k] - mean);
        out.push_back(mean + sign * deviations * std::sqrt(variance / period));
    }
    return out;
}

// The first value belongs to index period, since that many changes need one more close. With
// period 2, closes 10, 11, 10.5 give gain 0.5 and loss 0.25, hence 66.7.
inline std::vector<double> rsi(const std::vector<float> &close, int period)
{
    std::vector<double> out;
    double gain = 0;
    double loss = 0;
    for (size_t i = 1; i < close.size(); ++i) {
        const double change = double(close[i]) - double(close[i - 1]);
        const double up = change > 0 ? change : 0;
        const double down = change < 0 ? -change : 0;
        if (i <= size_t(period)) {
            gain += up / period;
            loss += down / period;
            if (i < size_t(period))
                continue;
        } else {
            // Later changes are blended into the averages with weight 1 / period. Continuing the
            // example with a close of 11.5, gain is 0.75, loss 0.125 and the result 85.7.
            gain = (gain * (period - 1) + up) / period;
            loss = (loss * (period - 1) + down) / period;
        }
        // Without losses the ratio would divide by zero, so the result is set to 100, also for a
        // flat series.
        out.push_back(loss == 0 ? 100 : 100 - 100 / (1 + gain / loss));
    }
    return out;
}

class ChartStack
{
public:
    static constexpr float kLeftMargin = 60;
    static constexpr float kRightMargin = 60;
    static constexpr float kTopMargin = 30;
    static constexpr float kBottomMargin = 45;

    ChartStack(BarSeries series, qint64 interval)
        : bars(std::move(series))
        , priceRenderer(&bars)
        , volumeRenderer(&bars)
    {
        timeline.reset(0, interval, bars.times);

        ma.setColor(QColor(0xff, 0x8c, 0x00));
        // Bar 19 is the first with 20 closes behind it, counting its own.
        ma.addStream(Line, 19, movingAverage(bars.close, 20));
        bands.setColor(QColor(0x8e, 0x44, 0xad));
        // Upper band, mean and lower band share the period and so the same first bar.
        bands.addStream(Line, 0, 19, bollinger(bars.close, 20, 2, 1));
        bands.addStream(Line, 1, 19, movingAverage(bars.close, 20));
        bands.addStream(Line, 2, 19, bollinger(bars.close, 20, 2, -1));
        bands.setDisplayTag(false);
        rsiLine.setColor(QColor(0x22, 0x80, 0xc0));
        // Starts at bar 14, not 13, because 14 changes take 15 closes.
        rsiLine.addStream(Line, 14, rsi(bars.close, 14));
        // The ends lie far beyond the bar positions, so the guide lines span whatever range is in
        // view.
        rsiLine.addLine(QStringLiteral("70"), QColor(), -2147483648.0f, 70, 2147483648.0f, 70, Qt::DashLine);
        rsiLine.addLine(QStringLiteral("30"), QColor(), -2147483648.0f, 30, 2147483648.0f, 30, Qt::DashLine);
        rsiLine.setDisplayTag(true);

        for (ChartSpace *pane : panes()) {
            pane->setFlags(ChartSpace::LeftValueAxis | ChartSpace::RightValueAxis);
            pane->setHorizontalGridMode(ChartSpace::GridMajor);
            pane->setVerticalGridMode(ChartSpace::GridMajorMinor);
        }
        price.registerRenderer(&priceRenderer);
        price.registerRenderer(&ma);
        price.registerRenderer(&bands);
        price.setRangeMargins(0.07f, 0.07f);
        price.setFlags(ChartSpace::ValueCursor);
        volume.registerRenderer(&volumeRenderer);
        volume.setRangeMargins(0, 0.07f);
        volume.setName(QStringLiteral("VOLUME"));
        rsiPane.registerRenderer(&rsiLine);
        rsiPane.setName(QStringLiteral("RSI(14)"));
        rsiPane.setRangeMargins(0.05f, 0.05f);
        // The index stays within 0 and 100 by its formula, so a fixed range keeps the 30 and 70
        // lines at the same height for any data.
        rsiPane.fixYBounds(0, 100);
    }

    // The order is top to bottom, and layout() matches its height shares to it by position.
    QVector<ChartSpace *> panes() { return {&price, &volume, &rsiPane}; }

    // Lays the panes out in the item's size with the view's margins, 60 : 20 : 20.
    void layout(const QSize &size, float xMin, float xMax)
    {
        const float w = float(size.width()) - kLeftMargin - kRightMargin;
        const float h = float(size.height()) - kTopMargin - kBottomMargin;
        const float shares[] = {0.6f, 0.2f, 0.2f};
        float y = kTopMargin;
        int i = 0;
        for (ChartSpace *pane : panes()) {
            // Rounding down keeps pane edges on whole pixels; what is left over stays below the
            // last pane. A 1000 by 575 item leaves 880 by 500, giving heights 300, 100, 100 at y
            // 30, 330 and 430.
            const float paneHeight = std::floor(h * shares[i++]);
            pane->setSize(w, paneHeight);
            pane->setPos(kLeftMargin, y);
            pane->resetFlags(ChartSpace::TimeAxis);
            y += paneHeight;
        }
        rsiPane.setFlags(ChartSpace::TimeAxis);
        setXBounds(xMin, xMax);
    }

    void setXBounds(float xMin, float xMax)
    {
        // One shared range keeps the same bar at the same x in all panes.
        for (ChartSpace *pane : panes())
            pane->setXBounds(QDateTime(), timeline.getInterval(), xMin, xMax);
        // An empty series has no last bar to read. A close equal to the open takes the first
        // colour, as a rise does.
        if (!bars.close.empty())
            price.setYValueCursor(bars.close.back() >= bars.open.back() ? QColor(0x7a, 0xc9, 0x43) : QColor(0xff, 0x1d, 0x25),
                                  bars.close.back());
    }

    void paint(QPainter *painter, const QSize &size)
    {
        // Backgrounds of all panes go first, so none can cover content that reaches over from a
        // neighbouring pane.
        for (ChartSpace *pane : panes())
            pane->paint(painter, &timeline, ChartSpace::LayerBackground);
        for (ChartSpace *pane : panes())
            pane->paint(painter, &timeline, ChartSpace::LayerContent);
        painter->save();
        painter->setPen(QPen(QColor(0xe6, 0xe6, 0xe6), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // The separators come last, on top of the content, and run the full width including the
        // margins. The lowest pane gets none.
        for (ChartSpace *pane : {&price, &volume}) {
            const float bottom = pane->y() + pane->height();
            painter->drawLine(QLineF(0, bottom, size.width(), bottom));
        }
        painter->restore();
    }

    // Declared ahead of the renderers that hold its address, so it is constructed before them and
    // destroyed after them.
    BarSeries bars;
    Timeline timeline;
    ChartSpace price;
    ChartSpace volume;
    ChartSpace rsiPane;
    PriceRenderer priceRenderer;
    VolumeRenderer volumeRenderer;
    LineRenderer ma;
    LineRenderer bands;
    LineRenderer rsiLine;
};

} // namespace ChartFixtures
