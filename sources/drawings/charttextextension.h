#pragma once

#include "chartrectangleextension.h"

#include <QFont>
#include <QPointer>

class ChartWidget;

// A text label: its text stands on a baseline that starts at the start
// point, and its box (start point to end point) grows up and to the right
// over the text, measured again at every paint. Hit anywhere inside the box;
// a press moves the whole label. While selected it is edited in place by the
// tab's text editor ("textEditor"), one undo step per change. GUI thread only.
class ChartTextExtension : public ChartRectangleExtension
{
    Q_OBJECT
public:
    static const QString M_TEXT; // QString

    explicit ChartTextExtension(QObject *parent = nullptr);
    ChartTextExtension(ChartToolManager *manager, ChartSpace *pane, ChartWidget *chart, const QPointF &point);
    ~ChartTextExtension() override;

    void init(ChartToolManager *manager, ChartSpace *pane) override;
    ChartExtension *clone() const override;
    void swap(ChartExtension *other) override;
    void paint(QPainter *painter, const TransformInfo &info) override;
    bool isUnderCursor(int x, int y) override;
    // Opens the editor over the label for an event on a pane, or hides it.
    void updateInfo(QMouseEvent *event, ChartSpace *pane) override;
    // The time of the label's corner; its far corner only follows the text's size.
    QVector<qint64> anchorTimes() const override;
    // Moves the start point (the baseline's left end) to the pointer.
    void updateEndPoints(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The editor's way to change the text: one undo step per call.
    void setText(const QString &text);
    QString text() const;

protected:
    void takeHoldAt(const QPoint &pos) override;

private:
    void fetchEditor();

    QFont m_font;
    QPointer<ChartWidget> m_chart;
};
