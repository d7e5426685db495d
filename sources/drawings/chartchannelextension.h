#pragma once

#include "chartextension.h"

#include <QMetaType>
#include <QPointF>

class QHoverEvent;

// How far a channel is built. Stored without a text form, so the charts file
// keeps it as one byte and it reads back as a signed-char number.
enum ConstructionStage {
    Constructing = 0, // the first line is placed, the second follows the pointer
    Constructed = 1,  // both lines are fixed
};

// A parallel channel: two segments over the same two bar times. Built in three
// steps by the channel tool; once built, a start handle, an end handle or the
// whole channel is dragged, moving both lines alike so they stay parallel, as
// one undo step. Its first line feeds the trend-line information panel.
// GUI thread only.
class ChartChannelExtension : public ChartExtension
{
    Q_OBJECT
public:
    static const QString M_START_POINT_1; // ChartExtension::Point
    static const QString M_END_POINT_1;
    static const QString M_START_POINT_2;
    static const QString M_END_POINT_2;
    static const QString M_STAGE; // ConstructionStage

    explicit ChartChannelExtension(QObject *parent = nullptr);
    ChartChannelExtension(ChartToolManager *manager, ChartSpace *pane, const QPointF &a, const QPointF &b);
    ~ChartChannelExtension() override;

    void init(ChartToolManager *manager, ChartSpace *pane) override;
    ChartExtension *clone() const override;
    void swap(ChartExtension *other) override;
    void paint(QPainter *painter, const TransformInfo &info) override;
    // Within 4 pixels of either line; not between them.
    bool isUnderCursor(int x, int y) override;
    void updateInfo(QMouseEvent *event, ChartSpace *pane) override;
    float getMinX() override;
    float getMaxX() override;
    // The two bar times that both lines share.
    QVector<qint64> anchorTimes() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Stores the four points with one updated().
    void mapScreenCoordsToVertices(const QPointF &start1, const QPointF &end1, const QPointF &start2,
                                   const QPointF &end2);
    static void mapScreenCoordsToVertices(Timeline *timeline, TransformInfo *info, const QPointF &start1,
                                          const QPointF &end1, const QPointF &start2, const QPointF &end2,
                                          QPair<long long, float> &p1, QPair<long long, float> &p2,
                                          QPair<long long, float> &p3, QPair<long long, float> &p4);
    void mapVerticesToScreenCoord(const Point &a, const Point &b, QPointF &outA, QPointF &outB);

    // Moves the first line's end with the pointer while it is drawn.
    void updateEndPoints(QMouseEvent *event);
    // Places the second line through the pointer's height.
    void updateEndPoints(QHoverEvent *event);
    // Fixes the channel and turns its second line to run as the first.
    void swapPoints();
    void moveLine(QMouseEvent *event);

    ConstructionStage stage() const;
    int dragPart() const { return m_dragPart; }

private:
    Point point(const QString &key) const;
    QPointF toScreen(const Point &point);
    void copyFrom(const ChartChannelExtension &other);

    int m_lastX = 0;
    int m_lastY = 0;
    int m_dragPart = 3; // 0 start points, 1 end points, 2 whole, 3 nothing
    ChartExtensionDataPtr m_beforeCopy;
};

Q_DECLARE_METATYPE(ConstructionStage)
