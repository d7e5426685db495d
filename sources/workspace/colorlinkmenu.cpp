/*
 * Fills the header's link button with a menu of colours, whose actions lead to choose(), which
 * sets the button's face and emits colorChosen(). build() ends by triggering the action of the
 * current colour, so a receiver has to be connected before it to hear of that one. The actions
 * belong to the menu and the menu to the tab, so neither is deleted here.
 */
#include "colorlinkmenu.h"

#include "workspaceconstants.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QToolButton>

ColorLinkMenu::ColorLinkMenu(QToolButton *button, QWidget *tab)
    : QObject(tab)
    , m_button(button)
    , m_tab(tab)
{
}

void ColorLinkMenu::build(const QString &current)
{
    using namespace WorkspaceConstants;
    // Menu order; the icons are drawn at build time.
    static const QStringList colors = {LINK_RED,   LINK_YELLOW, LINK_BLUE,   LINK_GREEN,
                                       LINK_ORANGE, LINK_BROWN, LINK_PURPLE, LINK_GRAY};
    const auto icon = [](const QString &color) {
        return QIcon(QStringLiteral("Resources/Icons/%1_link.png").arg(color));
    };

    m_menu = new QMenu(QStringLiteral("Color links"), m_tab);
    m_menu->setObjectName(QStringLiteral("colorLinkMenu"));
    m_menu->setFixedWidth(30);
    m_menu->setStyleSheet(QStringLiteral(" QMenu::item {padding: 2px 6px 2px 6px;} QMenu {margin: 2px 6px 2px 6px; } "));

    QList<QAction *> actions;
    for (const QString &color : colors) {
        auto *action = new QAction(icon(color), QString(), m_menu);
        action->setObjectName(color);
        connect(action, &QAction::triggered, this, [this, action, color] { choose(action, color); });
        actions << action;
    }
    auto *unlinked = new QAction(icon(LINK_UNLINKED), QString(), m_menu);
    unlinked->setObjectName(LINK_UNLINKED);
    // Not added to the menu: it serves only as the button's face, so "unlinked" shows no icon
    // there.
    m_blankAction = new QAction(m_menu);
    m_blankAction->setObjectName(QStringLiteral("blankLink"));
    connect(unlinked, &QAction::triggered, this, [this] { choose(m_blankAction, LINK_UNLINKED); });
    actions << unlinked;
    m_menu->addActions(actions);

    m_button->setIconSize(QSize(16, 16));
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_button->setMenu(m_menu);

    // `actions` was filled in the order of `colors`, so one index fits both; "unlinked" gives -1
    // and triggers nothing.
    const int index = colors.indexOf(current);
    if (index >= 0)
        actions.at(index)->activate(QAction::Trigger);
}

void ColorLinkMenu::choose(QAction *face, const QString &color)
{
    m_button->setDefaultAction(face);
    emit colorChosen(color);
}
