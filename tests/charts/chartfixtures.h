/*
 * Bars built by walk() land in a BarSeries, whose streams renderers read through BarStreamSource.
 * Painting on a RecordingDevice sends each primitive to its RecordingEngine, which stamps it with
 * the pen, brush and antialiasing last reported to updateState() and appends it to a list that
 * opsOf() and texts() filter afterwards. The fixture renderer, drawing and marker append to a
 * QStringList owned by the caller, so objects given the same list reveal their relative paint
 * order. Drawings and markers turn a time into a pixel through Timeline::timeToModel() and the
 * scale and offset of a TransformInfo.
 */
#pragma once

// What the chart tests share: a synthetic bar series that the renderers can
// read, a paint device that records every primitive painted on it, and
// fixture drawings, markers and renderers that log the order they are painted in.

#include <barstreamsource.h>
#include <chartextensioninterface.h>
#include <chartindicator.h>
#include <chartspace.h>
#include <renderer.h>
#include <timeline.h>
#include <transforminfo.h>

#include <QDateTime>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>
#include <QTimeZone>

#include <cmath>
#include <vector>

namespace ChartFixtures {

inline QTimeZone newYork()
{
    return QTimeZone(QByteArrayLiteral("America/New_York"));
}

inline qint64 nyTime(const QDate &date, const QTime &time)
{
    // The zone's offset on that date applies: 09:30 is 14:30 UTC in January but 13:30 UTC in July.
    return QDateTime(date, time, newYork()).toMSecsSinceEpoch();
}

// Five parallel streams and the bar times, as the chart view holds them.
class BarSeries : public BarStreamSource
{
public:
    // The streams are references to the live vectors, so a later append() shows through them, but
    // element pointers may not survive it.
    const std::vector<float> &openStream() const override { return open; }
    const std::vector<float> &closeStream() const override { return close; }
    const std::vector<float> &minStream() const override { return low; }
    const std::vector<float> &maxStream() const override { return high; }
    const std::vector<float> &volumeStream() const override { return volume; }

    // Takes open, high, low, close, which is not the order the vectors are declared in. Pushing to
    // all six keeps them equally long, so one index means the same bar in each. Nothing sorts by
    // time.
    void append(qint64 time, float o, float h, float l, float c, float v)
    {
        times.push_back(time);
        open.push_back(o);
        high.push_back(h);
        low.push_back(l);
        close.push_back(c);
        volume.push_back(v);
    }

    std::vector<float> open, close, low, high, volume;
    std::vector<qint64> times;
};

// A deterministic random walk of bars: every interval from `from` to `to`
// (New York wall time) on each of the dates. Quieter outside regular hours.
inline BarSeries walk(const QVector<QDate> &dates, qint64 intervalMs, const QTime &from, const QTime &to,
                      float start = 100.0f, quint32 seed = 12345)
{
    BarSeries bars;
    // The state is local to the call, so equal arguments give equal bars.
    quint32 state = seed;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // A float holds 24 bits exactly, so the top 24 bits of the state divide to at most
        // 16777215 / 16777216. Converting all 32 bits could round up to 1.
        return float(state >> 8) / float(1u << 24); // [0, 1)
    };
    float price = start;
    for (const QDate &date : dates) {
        // The end time is excluded: 09:30 to 16:00 in steps of 60000 ms gives 390 bars, the last
        // at 15:59. The interval must be positive for the loop to advance.
        for (qint64 t = nyTime(date, from); t < nyTime(date, to); t += intervalMs) {
            const QTime wall = QDateTime::fromMSecsSinceEpoch(t, newYork()).time();
            const bool regular = wall >= QTime(9, 30) && wall < QTime(16, 0);
            const float scale = (regular ? 0.004f : 0.0015f) * price;
            const float open = price;
            // Subtracting 0.49 rather than 0.5 gives a slight upward drift. From an open of 100 in
            // regular hours, scale is 0.4 and the close falls between about 99.61 and 100.41.
            const float close = open + (next() - 0.49f) * 2 * scale;
            // High starts from the larger and low from the smaller of open and close, so the bar's
            // body stays inside its range. Each bar draws close, high, low, volume in that order;
            // reordering the draws changes the whole series.
            const float high = std::max(open, close) + next() * scale;
            const float low = std::min(open, close) - next() * scale;
            // Gives roughly 6000 to 34000 in regular hours and 600 to 3400 outside them.
            const float volume = (regular ? 20000.0f : 2000.0f) * (0.3f + next() * 1.4f);
            bars.append(t, open, high, low, close, volume);
            // The next bar opens at this close, also across dates, so the series has no gaps in
            // price.
            price = close;
        }
    }
    return bars;
}

// One primitive as the painter handed it to the paint engine, with the pen
// and brush in force at the time.
struct PaintOp
{
    // The kind tells which geometry is filled in: line for Line, path for Path, polygon for
    // Polygon, text and pos for Text, and rect for Rect, Ellipse and Pixmap. The other fields keep
    // their defaults.
    enum Kind { Line, Rect, Path, Polygon, Text, Ellipse, Pixmap };
    Kind kind = Line;
    QLineF line;
    QRectF rect;
    QPainterPath path;
    QPolygonF polygon;
    QString text;
    QPointF pos;
    QPen pen;
    QBrush brush;
    bool antialiased = false;
};

// Records instead of rasterising, so tests can read exact geometry, colours
// and texts. Every feature is claimed, so the painter emulates nothing.
class RecordingEngine : public QPaintEngine
{
public:
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    // QPainter refuses to start if this returns false. The recorded list is not cleared here, so a
    // second painter on the same device appends to the first one's record.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &state) override
    {
        // Qt flags just the properties that changed, so the rest keep their stored values.
        // Transform and clip are not read, which leaves recorded geometry in the coordinates the
        // painter was called with.
        if (state.state() & DirtyPen)
            m_pen = state.pen();
        if (state.state() & DirtyBrush)
            m_brush = state.brush();
        if (state.state() & DirtyHints)
            m_antialiased = state.renderHints() & QPainter::Antialiasing;
    }

    void drawLines(const QLineF *lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            push(PaintOp::Line).line = lines[i];
    }
    // Integer lines are widened to QLineF, so tests compare one type whichever overload the
    // painter picked.
    void drawLines(const QLine *lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            push(PaintOp::Line).line = QLineF(lines[i]);
    }
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            push(PaintOp::Rect).rect = rects[i];
    }
    void drawRects(const QRect *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            push(PaintOp::Rect).rect = QRectF(rects[i]);
    }
    void drawPath(const QPainterPath &path) override { push(PaintOp::Path).path = path; }
    // Open polylines arrive here too, told apart by the mode. The mode is not kept, so both are
    // recorded as Polygon.
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override
    {
        QPolygonF polygon;
        for (int i = 0; i < count; ++i)
            polygon << points[i];
        push(PaintOp::Polygon).polygon = polygon;
    }
    void drawEllipse(const QRectF &rect) override { push(PaintOp::Ellipse).rect = rect; }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // Qt hands text over item by item, for instance one per line, so a single drawText() can
        // yield several Text records. The position lies on the baseline, not at the top left
        // corner.
        PaintOp &op = push(PaintOp::Text);
        op.text = item.text();
        op.pos = p;
    }
    // Keeps the target rectangle; the pixmap and its source rectangle are dropped.
    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override { push(PaintOp::Pixmap).rect = r; }

    QVector<PaintOp> ops;

private:
    // The returned reference holds until the next push, which may reallocate the list, so callers
    // fill in the geometry at once.
    PaintOp &push(PaintOp::Kind kind)
    {
        PaintOp op;
        op.kind = kind;
        op.pen = m_pen;
        op.brush = m_brush;
        op.antialiased = m_antialiased;
        ops.append(op);
        return ops.last();
    }

    QPen m_pen;
    QBrush m_brush;
    bool m_antialiased = false;
};

// Owns its engine, so the record outlives the painter and can be read once painting has ended.
class RecordingDevice : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &m_engine; }
    // The reference is writable, so a test can clear the record between two paints.
    QVector<PaintOp> &ops() { return m_engine.ops; }

    // Returns copies in paint order, and an empty list if nothing of that kind was painted.
    QVector<PaintOp> opsOf(PaintOp::Kind kind) const
    {
        QVector<PaintOp> result;
        for (const PaintOp &op : m_engine.ops) {
            if (op.kind == kind)
                result << op;
        }
        return result;
    }

    QStringList texts() const
    {
        QStringList result;
        for (const PaintOp &op : opsOf(PaintOp::Text))
            result << op.text;
        return result;
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        // The sizes agree with each other: 2000 pixels at 96 dpi are 2000 / 96 * 25.4, about 529
        // mm, and 1200 pixels about 318 mm. Fixed metrics keep text sizes independent of the
        // screen; a 12 point font is 16 pixels high.
        switch (metric) {
        case PdmWidth:
            return 2000;
        case PdmHeight:
            return 1200;
        case PdmWidthMM:
            return 529;
        case PdmHeightMM:
            return 318;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this metric by the same factor, so returning the factor itself means a
            // ratio of exactly 1.
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // Mutable because paintEngine() is const yet has to hand out an engine the painter can modify.
    mutable RecordingEngine m_engine;
};

// A renderer that answers fixed bounds and logs its paints.
class FixedRenderer : public Renderer
{
public:
    // The log is borrowed and may be null, which turns logging off.
    FixedRenderer(float low, float high, QStringList *log = nullptr, QString name = QStringLiteral("renderer"))
        : low(low)
        , high(high)
        , log(log)
        , name(std::move(name))
    {
    }

    void paint(QPainter *, const TransformInfo &) override
    {
        if (log)
            *log << name;
    }
    void getYBounds(float, float, float &yMin, float &yMax) override
    {
        // Ignores the requested range but counts the request, so a test can tell how often bounds
        // were asked for.
        ++boundsCalls;
        yMin = low;
        yMax = high;
    }

    float low;
    float high;
    QStringList *log;
    QString name;
    int boundsCalls = 0;
};

// A trend line between two (time, price) points, painted in its colour,
// logging its paints.
class FixtureDrawing : public ChartExtensionInterface
{
public:
    FixtureDrawing(Timeline *timeline, qint64 t1, float p1, qint64 t2, float p2, ExtensionLayer layer = FrontLayer,
                   QStringList *log = nullptr, QString name = QStringLiteral("drawing"))
        : timeline(timeline)
        , t1(t1)
        , p1(p1)
        , t2(t2)
        , p2(p2)
        , layer(layer)
        , log(log)
        , name(std::move(name))
    {
    }

    // Keeps a pointer to the pane's transform, not a copy, so getMinX() and getMaxX() follow later
    // changes to it. Until this has run with a pane, both answer 0.
    void init(ChartToolManager *, ChartSpace *pane) override
    {
        owner = pane;
        info = pane ? pane->getTransformInfo() : nullptr;
    }
    void paint(QPainter *painter, const TransformInfo &transform) override
    {
        // Logged on each call, whatever the visible flag says; leaving out hidden drawings is up
        // to the caller.
        if (log)
            *log << name;
        painter->setPen(QPen(color, 1.5));
        painter->drawLine(point(transform, t1, p1), point(transform, t2, p2));
        // The brush is set after the line for the two end dots, so one paint records a Line
        // followed by two Ellipses.
        painter->setBrush(color);
        for (const QPointF &p : {point(transform, t1, p1), point(transform, t2, p2)})
            painter->drawEllipse(p, 2.5, 2.5);
    }
    void updateInfo(QMouseEvent *, ChartSpace *) override {}
    // The anchors may be given in either time order, hence the minimum here and the maximum below.
    // The dots' radius is not included.
    float getMinX() override { return std::min(pixelX(t1), pixelX(t2)); }
    float getMaxX() override { return std::max(pixelX(t1), pixelX(t2)); }
    QVector<qint64> anchorTimes() const override { return {t1, t2}; }
    ChartExtensionDataPtr getDataStorage() const override { return storage; }
    void setDataStorage(ChartExtensionDataPtr data) override { storage = data; }
    ExtensionLayer getLayer() override { return layer; }
    ChartSpace *getOwner() override { return owner; }
    Timeline *getTimeline() override { return timeline; }
    bool isVisible() const override { return visible; }
    void setVisible(bool v) override { visible = v; }
    void setSelectionState(SelectionState s) override { state = s; }

    QPointF point(const TransformInfo &transform, qint64 t, float price) const
    {
        // With model position 10, scaleX 8 and offsetX 60, x comes to 140.
        return QPointF(timeline->timeToModel(t) * transform.scaleX + transform.offsetX,
                       price * transform.scaleY + transform.offsetY);
    }
    float pixelX(qint64 t) const { return info ? timeline->timeToModel(t) * info->scaleX + info->offsetX : 0.0f; }

    Timeline *timeline;
    qint64 t1;
    float p1;
    qint64 t2;
    float p2;
    ExtensionLayer layer;
    QStringList *log;
    QString name;
    QColor color = QColor(0x22, 0x80, 0xc0);
    ChartSpace *owner = nullptr;
    TransformInfo *info = nullptr;
    ChartExtensionDataPtr storage;
    bool visible = true;
    SelectionState state = Selected;
};

// A marker badge above one bar, logging each layer it is asked to paint.
class FixtureMarker : public ChartIndicator
{
public:
    FixtureMarker(IndicatorType type, Timeline *timeline = nullptr, qint64 time = 0, float price = 0,
                  QStringList *log = nullptr)
        : ChartIndicator(type)
        , timeline(timeline)
        , time(time)
        , price(price)
        , log(log)
    {
    }

    void paint(QPainter *painter, const TransformInfo &transform, IndicatorLayer layer) override
    {
        // Logs entries such as "news badge"; a type other than IndicatorNews reads "event". This
        // comes before the early return, so details passes and markers without a timeline are
        // logged too, though they paint nothing.
        if (log)
            *log << QStringLiteral("%1 %2").arg(type == IndicatorNews ? QStringLiteral("news") : QStringLiteral("event"),
                                               layer == IndicatorBadge ? QStringLiteral("badge") : QStringLiteral("details"));
        if (!timeline || layer != IndicatorBadge)
            return;
        const QColor fill = type == IndicatorNews ? QColor(35, 199, 35) : QColor(132, 199, 255);
        // Dropping the fraction and adding a half centres the badge on its slot: model position
        // 12.75 becomes 12.5.
        const float cx = (std::trunc(timeline->timeToModel(time)) + 0.5f) * transform.scaleX + transform.offsetX;
        // This is the foot of the stem, 10 pixels above the price. With the price at y 300 the
        // stem ends at 290 and the badge spans 270 to 285.
        const float py = price * transform.scaleY + transform.offsetY - 10;
        painter->setPen(QPen(fill, 1));
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(cx - 8, py - 20, 16, 15), 25, 25, Qt::RelativeSize);
        painter->drawLine(QPointF(cx, py - 5), QPointF(cx, py));
        // Set after the stem is drawn, so that the stem keeps the fill colour and just the digit
        // is white.
        painter->setPen(Qt::white);
        painter->drawText(QRectF(cx - 8, py - 20, 16, 15), Qt::AlignCenter, QStringLiteral("1"));
    }
    void updateFontSize() override { ++fontUpdates; }

    Timeline *timeline;
    qint64 time;
    float price;
    QStringList *log;
    int fontUpdates = 0;
};

// How many pixels of two pictures of one size differ.
inline int differingPixels(const QImage &a, const QImage &b)
{
    int differing = 0;
    // The loops follow the size of the first image, so the second must match it. A pixel counts
    // once however small the difference in colour or alpha.
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    }
    return differing;
}

} // namespace ChartFixtures
