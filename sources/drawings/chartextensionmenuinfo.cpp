/*
 * Holds the state of the chart's context menu for QML and carries out its delete action. Drawings
 * fill it in when they open the menu and hide it again through the same object. Chart and owner
 * are weak pointers that turn null when their object is destroyed, so they are tested at each use.
 */
#include "chartextensionmenuinfo.h"

#include "chartextension.h"
#include "deleteextensioncommand.h"

#include <chartwidget.h>

ChartExtensionMenuInfo::ChartExtensionMenuInfo(int x, int y, bool visible, ChartWidget *chart,
                                               ChartExtension *owner)
    : QObject(nullptr)
    , m_x(x)
    , m_y(y)
    , m_visible(visible)
    , m_chart(chart)
    , m_owner(owner)
{
}

ChartExtensionMenuInfo::~ChartExtensionMenuInfo() = default;

int ChartExtensionMenuInfo::getX() const
{
    return m_x;
}

void ChartExtensionMenuInfo::setX(int x)
{
    m_x = x;
    emit xChanged();
}

int ChartExtensionMenuInfo::getY() const
{
    return m_y;
}

void ChartExtensionMenuInfo::setY(int y)
{
    m_y = y;
    emit yChanged();
}

bool ChartExtensionMenuInfo::isVisible() const
{
    return m_visible;
}

void ChartExtensionMenuInfo::setVisible(bool visible)
{
    m_visible = visible;
    emit visibleChanged();
}

bool ChartExtensionMenuInfo::hasOwner() const
{
    return !m_owner.isNull();
}

void ChartExtensionMenuInfo::setOwner(ChartExtension *owner)
{
    m_owner = owner;
}

ChartExtension *ChartExtensionMenuInfo::getOwner() const
{
    return m_owner;
}

void ChartExtensionMenuInfo::setChart(ChartWidget *chart)
{
    m_chart = chart;
}

void ChartExtensionMenuInfo::deleteOwner()
{
    // The menu can outlast its drawing or chart, and then there is nothing to delete.
    if (!m_owner || !m_chart)
        return;
    // The command is given the drawing's store rather than the drawing itself.
    m_chart->executeCommand(new DeleteExtensionCommand(m_chart, m_owner->getDataStorage()));
}
