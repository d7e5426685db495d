#pragma once

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QRectF>

class ChartSpace;

// The vertical stack of a chart view's panes: price (0), volume (1) and the
// indicator panes (2 and up), which of them the last layout placed, their
// heights as shares of the chart area, and the borders between them. The
// panes are the chart view's QObject children; the stack only orders and
// places them. GUI thread only.
class ChartPaneStack
{
public:
    // Space around the panes: value axes left and right, time labels below.
    static constexpr float kTopMargin = 30;
    static constexpr float kBottomMargin = 45;
    static constexpr float kLeftMargin = 60;
    static constexpr float kRightMargin = 60;
    // Height of the grab zone around a border between two panes.
    static constexpr float kSplitGap = 5;

    const QList<ChartSpace *> &panes() const;
    const QList<ChartSpace *> &laidOut() const;
    ChartSpace *pane(int index) const; // null outside the list
    int indexOf(const ChartSpace *pane) const;

    void append(ChartSpace *pane);
    // Takes an indicator pane (index 2 and up) out of the stack; false for
    // the price and volume panes and for panes the stack does not hold.
    bool remove(ChartSpace *pane);

    // Places the visible panes that fit in an item of that size, top to
    // bottom, each keeping its share of the height. False while the item is
    // lower than its margins. areaWidth is the panes' width.
    bool layout(qreal itemWidth, qreal itemHeight, float &areaWidth);
    // The border below laid-out pane i moves to y, each of the two panes
    // keeping at least the smallest pane height; then the caller lays out again.
    bool setSplitAt(int i, float y, qreal itemWidth);
    // The border under p (the bottom of laid-out pane i, the last excluded); -1 if none.
    int splitAt(const QPointF &p) const;
    // Index in panes() of the first laid-out pane that contains p; -1 if none.
    int paneIndexAt(const QPointF &p) const;
    QRectF laidOutBoundingRect() const;
    QRectF chartArea() const;
    // Fewer panes laid out than held, for lack of room or because one is hidden.
    bool overflow() const;

    // The model x range and bar interval shared by every pane.
    void setXBounds(const QDateTime &firstBar, qint64 interval, float xMin, float xMax);
    // Whether a pane shades the extended sessions and which drawings it
    // shows: daily bars keep every drawing visible and shade nothing.
    static void applySessionFlags(ChartSpace *pane, bool daily, bool extendedHours);
    void setSessionFlags(bool daily, bool extendedHours);
    // The value axes on every laid-out pane and the time axis on the last,
    // or no axes at all while no bar is shown.
    void showAxes(bool shown);
    // Lowered for a small item, never raised again.
    float minPaneHeight() const;

private:
    QList<ChartSpace *> m_panes;
    QList<ChartSpace *> m_laidOut;
    QRectF m_chartArea;
    float m_minPaneHeight = 30;
};
