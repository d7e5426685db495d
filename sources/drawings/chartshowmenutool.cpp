/*
 * Turns mouse releases on a chart into changes of the menu model that QML sees as extMenuModel. A
 * left release hides the published model and lets the event go on; a right release reuses or
 * creates one, places it at the pointer and consumes the event.
 */
#include "chartshowmenutool.h"

#include "chartextensionmenuinfo.h"

#include <chartwidget.h>

#include <QMouseEvent>
#include <QQmlContext>

#include <cmath>

ChartShowMenuTool::ChartShowMenuTool(ChartToolManager *manager)
    : ChartTool(manager)
{
    setType(ChartToolManager::AddAlertTool);
}

ChartShowMenuTool::~ChartShowMenuTool() = default;

bool ChartShowMenuTool::eventFilter(QObject *watched, QEvent *event)
{
    auto *chart = qobject_cast<ChartWidget *>(watched);
    if (!isActivated() || !chart || !event || event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    QQmlContext *context = m_manager->getQmlContext();
    const QString name = QStringLiteral("extMenuModel");
    if (mouse->button() == Qt::LeftButton) {
        if (!context)
            return false;
        if (auto *menu = qobject_cast<ChartExtensionMenuInfo *>(context->contextProperty(name).value<QObject *>()))
            menu->setVisible(false);
        return false;
    }
    if (mouse->button() != Qt::RightButton)
        return false;
    // A right release is consumed even with no context to publish a menu in.
    if (!context)
        return true;
    auto *menu = qobject_cast<ChartExtensionMenuInfo *>(context->contextProperty(name).value<QObject *>());
    if (!menu)
        menu = new ChartExtensionMenuInfo(0, 0, false, nullptr, nullptr);
    menu->setX(int(std::lround(mouse->localPos().x())));
    menu->setY(int(std::lround(mouse->localPos().y())));
    menu->setVisible(true);
    menu->setOwner(nullptr);
    menu->setChart(chart);
    // Publishing is what makes a model created just above reach QML; one already there is simply
    // set again.
    context->setContextProperty(name, menu);
    return true;
}
