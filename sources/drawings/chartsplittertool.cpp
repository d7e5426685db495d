/*
 * Finds the pane border under the pointer, shows a resize cursor over it and moves the border with
 * a left drag. Hovering and pressing both look the border up and store it in m_splitIndex, moves
 * use the stored index, and a left release resets it to -1. A negative index stands for no border.
 */
#include "chartsplittertool.h"

#include <chartwidget.h>

#include <QCursor>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QMouseEvent>

#include <cmath>

ChartSplitterTool::ChartSplitterTool(ChartToolManager *manager)
    : ChartTool(manager)
{
    setType(ChartToolManager::SplitterTool);
}

ChartSplitterTool::~ChartSplitterTool()
{
    // The override cursor is application-wide: never leave it behind.
    unsetCursor();
}

void ChartSplitterTool::setCursor()
{
    // Override cursors form a stack in Qt, so a second push would need a second restore; the flag
    // keeps it to one push and one pop, however many hover moves arrive.
    if (m_overrideCursor)
        return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::SizeVerCursor));
    m_overrideCursor = true;
}

void ChartSplitterTool::unsetCursor()
{
    if (!m_overrideCursor)
        return;
    QGuiApplication::restoreOverrideCursor();
    m_overrideCursor = false;
}

bool ChartSplitterTool::eventFilter(QObject *watched, QEvent *event)
{
    auto *chart = qobject_cast<ChartWidget *>(watched);
    if (!chart || !event)
        return false;
    switch (event->type()) {
    case QEvent::HoverLeave:
        unsetCursor();
        return false;
    case QEvent::HoverMove: {
        m_splitIndex = chart->getSplitID(static_cast<QHoverEvent *>(event)->posF());
        if (m_splitIndex < 0)
            unsetCursor();
        else
            setCursor();
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_splitIndex = chart->getSplitID(mouse->localPos());
        if (m_splitIndex < 0)
            return false;
        chart->invalidateCursor();
        setCursor();
        return true;
    }
    case QEvent::MouseMove: {
        if (m_splitIndex < 0)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The border goes to whole pixels: a pointer at y 120.6 sets it at 121.
        chart->setSplitAt(m_splitIndex, float(std::round(mouse->localPos().y())));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || m_splitIndex < 0)
            return false;
        m_splitIndex = -1;
        unsetCursor();
        // Unlike the press and the moves, the release goes on to the other filters.
        return false;
    }
    default:
        return false;
    }
}
