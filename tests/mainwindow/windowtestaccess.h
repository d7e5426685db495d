#pragma once

// What the window tests and benchmarks read and drive of the window's
// insides: the tab bar and its menus, the splitter, the footer's and the
// user menu's widgets, the wait box's clock and the state writes. The window
// names ApplicationWindowTestAccess as the friend for its test hooks.

#include <applicationstatepersistence.h>
#include <applicationwindow.h>
#include <tabmanager.h>
#include <usermenu.h>
#include <windowfooter.h>

class ApplicationStatePersistenceTestAccess
{
public:
    // How many times the state document was written.
    static int writes(const ApplicationStatePersistence &state) { return state.m_writes; }
};

class ApplicationWindowTestAccess
{
public:
    static int stateWrites(const ApplicationWindow &window)
    {
        return ApplicationStatePersistenceTestAccess::writes(*window.m_state);
    }
    // Every tab by its id.
    static const QMap<quint64, CentralWidget *> &centralWidgets(const ApplicationWindow &window)
    {
        return window.m_tabs->tabs();
    }
    static QTabWidget *tabWidget(const ApplicationWindow &window) { return window.tabWidget(); }
    static QSplitter *splitter(const ApplicationWindow &window) { return window.splitter(); }
    static QMenu *tabMenu(const ApplicationWindow &window) { return window.m_tabMenu; }
    static QMenu *addTabMenu(const ApplicationWindow &window) { return window.m_addTabMenu; }
    static QMenu *dateTimeMenu(const ApplicationWindow &window) { return window.m_footer->dateTimeMenu(); }
    static QSlider *gridlineSlider(const ApplicationWindow &window) { return window.m_userMenu->gridlineSlider(); }
    static QLabel *gridlineLabel(const ApplicationWindow &window) { return window.m_userMenu->gridlineLabel(); }
    // The symbol-search wait box's clock; empty is the machine's.
    static void setWaitClock(ApplicationWindow &window, SymbolSearchWait::Clock clock)
    {
        window.m_waitClock = std::move(clock);
    }
};
