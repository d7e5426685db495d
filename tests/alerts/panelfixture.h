#pragma once

// The left panel a firing alert box opens its widget in: the window's own
// panel model, over a window that offers nothing else.

#include <leftpanelcontroller.h>
#include <mainwindowbase.h>

#include <QList>
#include <QPair>
#include <QSignalSpy>
#include <QString>

class PanelFixture
{
public:
    PanelFixture() : m_panel(new LeftPanelController(&m_window)), m_added(m_panel, &LeftPanelController::widgetAdded) {}

    LeftPanelController *panel() const { return m_panel; }
    // The panel's rows, (title, kind), in panel order.
    QList<QPair<QString, int>> rows() const
    {
        QList<QPair<QString, int>> result;
        for (int row = 0; row < m_panel->rowCount(); ++row) {
            const QModelIndex index = m_panel->index(row);
            result.append({index.data(LeftPanelController::TitleRole).toString(),
                           index.data(LeftPanelController::TypeRole).toInt()});
        }
        return result;
    }
    // How many rows were added so far.
    int added() const { return m_added.count(); }

private:
    class Window : public MainWindowBase
    {
    public:
        bool isPrevDayChecked() const override { return false; }
    };
    Window m_window;
    LeftPanelController *m_panel;
    QSignalSpy m_added;
};
