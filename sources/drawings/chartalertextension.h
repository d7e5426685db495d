#pragma once

#include "chartextension.h"

#include <QImage>

// The mark a fired price alert leaves on the price pane: a lightning icon at
// the last bar and the price that fired it, with the alert's message while the
// pointer is over it. Never hit, so never selected, dragged or given a menu.
// GUI thread only.
class ChartAlertExtension : public ChartExtension
{
    Q_OBJECT
public:
    static const QString M_POS;     // ChartExtension::Point: the icon's centre
    static const QString M_END_POS; // ChartExtension::Point: written, never read
    static const QString M_MSG;     // QString

    explicit ChartAlertExtension(QObject *parent = nullptr);
    ChartAlertExtension(ChartToolManager *manager, ChartSpace *pane, const QPointF &point, const QString &message);
    ~ChartAlertExtension() override;

    // The icon, loaded from "Resources/Icons/lightning_blue.png" while it is
    // still null; a missing file gives a null image.
    static QImage initIcon();

    void init(ChartToolManager *manager, ChartSpace *pane) override;
    ChartExtension *clone() const override;
    void swap(ChartExtension *other) override;
    void paint(QPainter *painter, const TransformInfo &info) override;
    bool isUnderCursor(int x, int y) override;
    float getMinX() override;
    float getMaxX() override;
    // None: an alert is a price level across the pane.
    QVector<qint64> anchorTimes() const override;
    // Hover moves only: shows the message while the pointer is over the icon.
    bool eventFilter(QObject *watched, QEvent *event) override;

    void mapPointToScreenCoord(QPointF &out);
    void mapScreenCoordsToPoint(const QPointF &p);

    bool isHovered() const { return m_hovered; }

private:
    static QImage sImage;
    bool m_hovered = false;
};
