#pragma once

#include <listingid.h>

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>

class ApplicationWindow;
class CentralWidget;
class MarketDataProvider;
class QDomElement;
class QTabWidget;
class WindowChatRelay;

// The window's workspace tabs: the map of every tab by id, docked or
// undocked, and the tab widget whose pages the docked ones are, before the
// add-tab tab that always stays last. It makes, wires, closes, undocks,
// re-attaches and titles tabs; the window's slots that the tabs reach hand
// over to it. GUI thread only.
class TabManager : public QObject
{
    Q_OBJECT
public:
    TabManager(ApplicationWindow *window, MarketDataProvider *provider, QTabWidget *tabWidget,
               WindowChatRelay *chat);

    // Every tab by id, in ascending id.
    const QMap<quint64, CentralWidget *> &tabs() const { return m_tabs; }
    // Every tab as the trader sees them: the docked ones in their order on
    // the bar, then the rest (undocked, or not on the bar yet) in ascending
    // id.
    QList<CentralWidget *> tabsInBarOrder() const;
    QTabWidget *tabWidget() const { return m_tabWidget; }
    // The current page as a tab; null when only the add-tab tab is left.
    CentralWidget *currentTab() const;
    // The smallest positive tab id not in use.
    quint64 generateUniqueKey() const;

    // A new empty tab titled "New Tab", selected.
    CentralWidget *addNewTab();
    // A tab rebuilt from its element of the state document, selected while
    // it restores.
    CentralWidget *restoreTab(QDomElement &element);
    void closeTab(int index);
    // The tab whose close button was pressed.
    void closeTabOf(CentralWidget *tab);
    // Closes every workspace page, from the last one down, but `keep` (-1:
    // none kept).
    void closeTabsExcept(int keep);
    // Forgets the id.
    void forget(quint64 id);
    // The current tab becomes a window of its own.
    void undockCurrent();
    void attach(CentralWidget *tab);
    void keepAddTabLast(int from, int to);
    // Asks for a new title or symbol for the current tab.
    void renameByDoubleClick(int index);

    // A tab's title changed: unless the tab's stored title keeps it (an
    // "augur" tab that is no symbol), the tab stores it and shows it, on its
    // own page's tab when docked, as its window's title when undocked.
    void retitle(CentralWidget *tab, const QString &title);
    // A tab's own text on the bar: fewer than 10 characters unchanged, a
    // longer one cut to its first 6 and "...". One set before the tab is on
    // the bar is shown when it gets there.
    void setTabText(QWidget *tab, const QString &text);
    QString tabText(const QWidget *tab) const;
    // The same for the current tab.
    void setCurrentTabText(const QString &text);
    QString currentTabText() const;
    // The current page's button on the right of its tab-bar entry.
    void setCurrentTabButton(QWidget *widget);
    // Every docked tab of the colour, not titled "augur", shows the symbol
    // on its tab, uncut.
    void showSymbolOnLinkedTabs(const QString &linkedColor, const QString &symbol);

private:
    // The tab wiring: the tab's signals to the window, the window's to the
    // tab, and the chat relays.
    void connectTab(CentralWidget *tab);
    // Hides and shows the current tab again.
    void reselectCurrentTab();
    // Puts a new tab on the bar before the add-tab tab, with the text set
    // for it meanwhile or else `text`.
    void insertTab(CentralWidget *tab, const QString &text);

    ApplicationWindow *m_window;
    MarketDataProvider *m_provider;
    QTabWidget *m_tabWidget;
    WindowChatRelay *m_chat;
    QMap<quint64, CentralWidget *> m_tabs;
    // Texts set for tabs that are not on the bar yet (the builder of a new
    // tab's default page names it while the tab is being made).
    QHash<const QWidget *, QString> m_pendingTexts;
};
