#pragma once

#include "chartextension.h"

#include <QPoint>
#include <QPointF>

class ChartLineExtensionInfo;
class QMouseEvent;

// The trend line, and the base of every drawing spanned by two stored points
// (arrow, horizontal and vertical line, rectangle, oval, text): the mapping
// between the points and pixels, the hit test of the segment, moving a grabbed
// end or the whole drawing with the mouse as one undo step, and the trend-line
// information panel ("trendLineInfoModel"). GUI thread only.
class ChartLineExtension : public ChartExtension
{
    Q_OBJECT
public:
    enum Grab {
        GrabStart = 0,
        GrabEnd = 1,
        GrabWhole = 2,
        GrabNone = 3,
    };

    static const QString M_START_POINT; // ChartExtension::Point
    static const QString M_END_POINT;   // ChartExtension::Point

    explicit ChartLineExtension(QObject *parent = nullptr);
    ChartLineExtension(ChartToolManager *manager, ChartSpace *pane, const QPointF &start, const QPointF &end);
    ~ChartLineExtension() override;

    ChartExtension *clone() const override;
    void swap(ChartExtension *other) override;
    void paint(QPainter *painter, const TransformInfo &info) override;
    // Within 4 pixels of the segment.
    bool isUnderCursor(int x, int y) override;
    void updateInfo(QMouseEvent *event, ChartSpace *pane) override;
    float getMinX() override;
    float getMaxX() override;
    // The times of both stored points.
    QVector<qint64> anchorTimes() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Moves the end point to the pointer while the line is being drawn.
    virtual void updateEndPoints(QMouseEvent *event);

    void mapVerticesToScreenCoord(QPointF &start, QPointF &end);
    // Stores both points with one updated().
    void mapScreenCoordsToVertices(const QPointF &start, const QPointF &end);
    // The same conversion without a store, for the tools that build one.
    static void mapScreenCoordsToVertices(Timeline *timeline, TransformInfo *info, const QPointF &start,
                                          const QPointF &end, Point &startOut, Point &endOut);
    // Moves the grabbed part by the pointer's travel since the last position.
    void moveLine(QPoint pos);

    // Fills the panel from a line between two points and their pixels; the
    // channel shares it with its own word for the change in points.
    static void fillLineInfo(ChartLineExtensionInfo *info, Timeline *timeline, const QPointF &s, const QPointF &e,
                             const Point &p1, const Point &p2, const QString &pointsFormat);

    int grab() const { return m_grab; }

protected:
    Point startPoint() const;
    Point endPoint() const;
    QPointF toScreen(const Point &point);
    Point toPoint(const QPointF &pixel);
    // The pen of the drawing: its colour, or red while selected.
    QPen drawingPen() const;
    // The trend line's paint, clipped to clip; round or square handles.
    void paintSegment(QPainter *painter, const QRectF &clip, bool roundHandles);
    // Pushes the finished edit as one undo step.
    void pushEdit();
    // What a press or a hover at pos takes hold of (m_grab): an end, the
    // whole line, or nothing, which deselects the drawing.
    virtual void takeHoldAt(const QPoint &pos);
    // The mouse handling of the drawings built on a line: grabbing, dragging
    // as one undo step, the menu on a right click, the info panel. A label
    // hides its editor before the menu opens.
    bool filterMouse(QObject *watched, QEvent *event, bool hideInfoBeforeMenu);
    void copyFrom(const ChartLineExtension &other);

    int m_grab = GrabNone;
    QPoint m_lastPos;
    ChartExtensionDataPtr m_editStart;
};
