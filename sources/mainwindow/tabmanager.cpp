/*
 * Keeps the pages of a tab widget in step with m_tabs, the map from id to tab, for docked tabs and
 * for those undocked into windows of their own. The bar's last position belongs to the add tab,
 * hence the inserts at count() - 1 and the selections at count() - 2. A tab gets a free id, enters
 * m_tabs and the bar, and is wired to the window and the chat relay; undocking takes it off the
 * bar but leaves it in m_tabs until forget(). Several helpers act on the current page, so
 * selecting the right page must come before them.
 */
#include "tabmanager.h"

#include "applicationwindow.h"
#include "windowchatrelay.h"

#include <centralwidget.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <uiconstants.h>
#include <workspaceconstants.h>

#include <QApplication>
#include <QDesktopWidget>
#include <QDomElement>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>

TabManager::TabManager(ApplicationWindow *window, MarketDataProvider *provider, QTabWidget *tabWidget,
                       WindowChatRelay *chat)
    : QObject(window)
    , m_window(window)
    , m_provider(provider)
    , m_tabWidget(tabWidget)
    , m_chat(chat)
{
}

CentralWidget *TabManager::currentTab() const
{
    return qobject_cast<CentralWidget *>(m_tabWidget->currentWidget());
}

// Docked tabs come first, from left to right, then the remaining tabs of m_tabs, such as undocked
// ones. Ids start at 1, so 0 can stand for a page that is not in the map.
QList<CentralWidget *> TabManager::tabsInBarOrder() const
{
    QList<CentralWidget *> ordered;
    for (int index = 0; index < m_tabWidget->count(); ++index) {
        auto *tab = qobject_cast<CentralWidget *>(m_tabWidget->widget(index));
        if (tab && !ordered.contains(tab) && m_tabs.key(tab, 0) != 0)
            ordered << tab;
    }
    for (CentralWidget *tab : m_tabs) {
        if (!ordered.contains(tab))
            ordered << tab;
    }
    return ordered;
}

// Gives the lowest free id: with 1, 2 and 4 in use the answer is 3. An id becomes free again
// through forget().
quint64 TabManager::generateUniqueKey() const
{
    quint64 id = 1;
    while (m_tabs.contains(id))
        ++id;
    return id;
}

CentralWidget *TabManager::addNewTab()
{
    const quint64 id = generateUniqueKey();
    auto *tab = new CentralWidget(m_provider, ListingId(), id, m_window, false, NEW_TAB_TITLE,
                                  WorkspaceConstants::LINK_UNLINKED);
    m_tabs.insert(id, tab);
    insertTab(tab, NEW_TAB_TITLE);
    // The page just inserted sits directly before the add tab: with three tabs and the add tab it
    // goes in at index 3, the count becomes 5, and 5 - 2 selects it. It must be current before its
    // button is set, because setCurrentTabButton() works on the current index.
    m_tabWidget->setCurrentIndex(m_tabWidget->count() - 2);
    setCurrentTabButton(tab->getTabWidget());
    connectTab(tab);
    // Saved in its place on the bar, before any undocked tab, as every later
    // save writes it: a start after a kill at this point numbers the tabs as
    // one after any other save would.
    m_window->saveApplicationState();
    reselectCurrentTab();
    // The trader types the next symbol straight away: whatever had the keys
    // before may be on a page out of sight now, or gone.
    tab->takeKeyboardFocus();
    return tab;
}

CentralWidget *TabManager::restoreTab(QDomElement &element)
{
    const quint64 id = generateUniqueKey();
    const QString title = element.attribute(QStringLiteral("tabTitle"));
    const QString symbol = element.attribute(QStringLiteral("symbol"));
    const ListingId listing = symbol.isEmpty() ? ListingId() : m_provider->listingDatastore()->getListingId(symbol, false);
    const QString link = element.hasAttribute(QStringLiteral("link")) ? element.attribute(QStringLiteral("link"))
                                                                      : WorkspaceConstants::LINK_UNLINKED;
    auto *tab = new CentralWidget(m_provider, listing, id, m_window, true, title, link);
    // Before the wiring: only the tab's own header takes the title.
    if (listing.isNull())
        tab->changeWindowName(title, true);
    m_tabs.insert(id, tab);
    insertTab(tab, title);
    // Wired before restoreFromNode(), because a tab saved undocked emits its request during that
    // call and the window has to be listening by then.
    connectTab(tab);
    m_tabWidget->setCurrentIndex(m_tabWidget->count() - 2);
    retitle(currentTab(), title);
    setCurrentTabButton(tab->getTabWidget());
    // A tab saved undocked leaves the bar here, through tabUndock.
    tab->restoreFromNode(element);
    tab->updateFontSizes();
    return tab;
}

void TabManager::insertTab(CentralWidget *tab, const QString &text)
{
    // A text set while the tab was off the bar wins over the one passed in. It is copied out
    // before the entry is removed, which invalidates the iterator, and the clean-up connection
    // made by setTabText() goes with it.
    const auto pending = m_pendingTexts.constFind(tab);
    const QString shown = pending != m_pendingTexts.cend() ? pending.value() : text;
    m_pendingTexts.remove(tab);
    disconnect(tab, &QObject::destroyed, this, nullptr);
    m_tabWidget->insertTab(m_tabWidget->count() - 1, tab, shown);
}

void TabManager::connectTab(CentralWidget *tab)
{
    ApplicationWindow *window = m_window;
    // The string form is matched only at run time: a changed signature on either side still
    // compiles and merely logs a warning when the connection is made.
    connect(tab, SIGNAL(undockTab()), window, SLOT(tabUndock()));
    connect(tab, SIGNAL(titleChanged(QString)), window, SLOT(setCentralWidgetTitle(QString)));
    connect(tab, SIGNAL(tabClose()), window, SLOT(tabCloseSlot()));
    connect(tab, &CentralWidget::serializePropertyChanged, window, &ApplicationWindow::saveApplicationState);
    // Undocked, the tab is a window the trader moves and resizes.
    window->watchLayoutWindow(tab);
    connect(tab, &CentralWidget::detachedWidgetClose, window, &ApplicationWindow::centralWidgetClosed);
    connect(tab, &CentralWidget::keyPressed, window, &ApplicationWindow::keyPressed);
    connect(tab, &CentralWidget::toolColorChanged, window, &ApplicationWindow::onToolColorChanged);
    connect(window, &ApplicationWindow::themeChanged, tab, &CentralWidget::themeChanged);
    connect(window, &ApplicationWindow::dayTimeFormatChanged, tab, &CentralWidget::dayTimeFormatChanged);
    connect(tab, &CentralWidget::symbolChanged, window, &ApplicationWindow::handleSymbolChangeInSomeTab);
    connect(window, &ApplicationWindow::symbolChangedInSomeTab, tab, &CentralWidget::onSymbolChangedInSomeTab);
    m_chat->connectTab(tab);
}

// Steps to the next page and back, so that the tab widget announces a change of page although the
// same one ends up current. The add tab normally supplies the next index; from the last page the
// step is out of range and nothing happens.
void TabManager::reselectCurrentTab()
{
    const int index = m_tabWidget->currentIndex();
    m_tabWidget->setCurrentIndex(index + 1);
    m_tabWidget->setCurrentIndex(index);
}

void TabManager::closeTab(int index)
{
    auto *tab = qobject_cast<CentralWidget *>(m_tabWidget->widget(index));
    if (!tab)
        return;
    // The window is told while the tab still exists, since its id is read here. Removing a page
    // from a tab widget does not delete it, hence the explicit delete at the end.
    m_window->centralWidgetClosed(static_cast<unsigned long long>(tab->getId()));
    tab->tabCloseComponents();
    m_tabWidget->removeTab(index);
    delete tab;
}

void TabManager::closeTabOf(CentralWidget *tab)
{
    if (!tab || !tab->getTabWidget())
        return;
    QTabBar *bar = m_tabWidget->tabBar();
    const QWidget *button = tab->getTabWidget();
    // The tab is found by the position of its button on the bar, which works only while the button
    // is a child of the bar, as setCurrentTabButton() makes it. A result of -1 means no tab lies
    // there.
    const int index = bar->tabAt(button->mapTo(bar, QPoint(0, 0)));
    if (index < 0)
        return;
    // Selects the left neighbour first; by default Qt would move to the right one, which for the
    // last real tab is the add tab.
    if (index > 0 && index == m_tabWidget->currentIndex())
        m_tabWidget->setCurrentIndex(index - 1);
    emit m_tabWidget->tabCloseRequested(index);
    reselectCurrentTab();
}

void TabManager::closeTabsExcept(int keep)
{
    // Closing a page left of the kept one moves it; the page itself is kept.
    QWidget *kept = keep >= 0 ? m_tabWidget->widget(keep) : nullptr;
    // Runs from right to left, so that a closed page does not shift the indices still to come, and
    // starts at count() - 2 to spare the add tab. With four tabs and keep at 1 it closes 3, 2 and
    // 0; a negative keep closes them all.
    for (int index = m_tabWidget->count() - 2; index >= 0; --index) {
        if (m_tabWidget->widget(index) != kept)
            emit m_tabWidget->tabCloseRequested(index);
    }
}

void TabManager::forget(quint64 id)
{
    // Drops only the map entry and frees the id; the tab itself is not deleted here.
    m_tabs.remove(id);
}

void TabManager::undockCurrent()
{
    const int index = m_tabWidget->currentIndex();
    auto *tab = qobject_cast<CentralWidget *>(m_tabWidget->widget(index));
    if (!tab)
        return;
    // Read before the page is removed, as the bar loses the text together with the page.
    const QString text = m_tabWidget->tabText(index);
    if (index > 0)
        m_tabWidget->setCurrentIndex(index - 1);
    m_tabWidget->removeTab(index);
    reselectCurrentTab();

    tab->setWindowTitle(text);
    // Without a parent the tab becomes a top-level window. Changing the parent also hides a
    // widget, so it has to be shown again below.
    tab->setParent(nullptr);
    tab->setTabCollapsedWidget(true);
    const QRect screen = QApplication::desktop()->screenGeometry(m_window);
    tab->move(screen.topLeft() + QPoint(50, 50));
    tab->show();
    tab->setAttribute(Qt::WA_DeleteOnClose);
    m_window->saveApplicationState();
}

void TabManager::attach(CentralWidget *tab)
{
    QString title = tab->windowTitle();
    tab->setTabCollapsedWidget(false);
    // Shortens from 8 characters on: "ABCDEFGH" becomes "ABCDE...", while "ABCDEFG" stays whole.
    // This limit is separate from the one in cutTabText().
    if (title.size() >= 8)
        title = title.left(5) + QStringLiteral("...");
    // Back in the bar, the tab is no window of its own any more.
    tab->setAttribute(Qt::WA_DeleteOnClose, false);
    m_tabWidget->insertTab(m_tabWidget->count() - 1, tab, title);
    m_tabWidget->setCurrentIndex(m_tabWidget->count() - 2);
    setCurrentTabButton(tab->getTabWidget());
    reselectCurrentTab();
    // Docked again, it must not come back as a window of its own.
    m_window->saveApplicationState();
}

void TabManager::keepAddTabLast(int from, int to)
{
    // Acts only when the entry that moved came from the last position: with five entries, a move
    // from 4 to 2 is undone by moving 2 to 4. That reverse move does not start at the last
    // position, so handling it here changes nothing.
    if (from == m_tabWidget->count() - 1)
        m_tabWidget->tabBar()->moveTab(to, from);
}

void TabManager::retitle(CentralWidget *tab, const QString &title)
{
    if (!tab)
        return;
    const QString stored = tab->getTabTitle();
    // A tab whose stored title is "augur", in upper or lower case, keeps its title, unless the
    // store knows that title as a symbol.
    if (!m_provider->listingDatastore()->validSymbolName(stored) && stored != NEW_TAB_TITLE
        && stored.compare(QLatin1String("augur"), Qt::CaseInsensitive) == 0)
        return;
    if (tab->tabDetached())
        tab->setWindowTitle(title);
    else
        setTabText(tab, title);
    tab->changeCentralWidgetTitle(title);
}

namespace {
QString cutTabText(const QString &text)
{
    // Nine characters fit as they are; from ten on, six and the dots remain, so "ABCDEFGHIJ"
    // becomes "ABCDEF..." and the result never exceeds nine.
    return text.size() < 10 ? text : text.left(6) + QStringLiteral("...");
}
}

void TabManager::setTabText(QWidget *tab, const QString &text)
{
    const int index = m_tabWidget->indexOf(tab);
    if (index >= 0) {
        m_tabWidget->setTabText(index, cutTabText(text));
        return;
    }
    // Not on the bar yet: kept for when it gets there, and forgotten if it
    // never does.
    if (!m_pendingTexts.contains(tab))
        connect(tab, &QObject::destroyed, this, [this, tab] { m_pendingTexts.remove(tab); });
    m_pendingTexts.insert(tab, cutTabText(text));
}

QString TabManager::tabText(const QWidget *tab) const
{
    // Falls back to the waiting text for a tab that is off the bar, and to an empty string when
    // there is none.
    const int index = m_tabWidget->indexOf(const_cast<QWidget *>(tab));
    return index >= 0 ? m_tabWidget->tabText(index) : m_pendingTexts.value(tab);
}

void TabManager::setCurrentTabText(const QString &text)
{
    m_tabWidget->setTabText(m_tabWidget->currentIndex(), cutTabText(text));
}

QString TabManager::currentTabText() const
{
    return m_tabWidget->tabText(m_tabWidget->currentIndex());
}

void TabManager::setCurrentTabButton(QWidget *widget)
{
    m_tabWidget->tabBar()->setTabButton(m_tabWidget->currentIndex(), QTabBar::RightSide, widget);
}

void TabManager::showSymbolOnLinkedTabs(const QString &linkedColor, const QString &symbol)
{
    // Unlinked is a value all unlinked tabs share, so without this return they would follow one
    // another.
    if (linkedColor == WorkspaceConstants::LINK_UNLINKED)
        return;
    // The full symbol, without the cutting rule; the sending tab included.
    for (int index = 0; index < m_tabWidget->count() - 1; ++index) {
        auto *tab = qobject_cast<CentralWidget *>(m_tabWidget->widget(index));
        if (!tab || tab->getTabTitle().compare(QLatin1String("augur"), Qt::CaseInsensitive) == 0)
            continue;
        // Each follower announces the listing again, so most calls find the
        // text already there; setting it anyway lays the whole bar out again.
        if (tab->getLinkedColor() == linkedColor && !tab->tabDetached() && m_tabWidget->tabText(index) != symbol)
            m_tabWidget->setTabText(index, symbol);
    }
}

void TabManager::renameByDoubleClick(int index)
{
    // The index serves only to rule out the add tab; the tab that gets renamed is the current one.
    if (index == m_tabWidget->count() - 1)
        return;
    // The dialog runs an event loop: the tab may go meanwhile.
    const QPointer<CentralWidget> tab = currentTab();
    if (!tab)
        return;
    bool accepted = false;
    const QString text = QInputDialog::getText(m_window, QStringLiteral("Rename tab"),
                                               QStringLiteral("Enter new tab title:"), QLineEdit::Normal,
                                               currentTabText(), &accepted,
                                               Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (!accepted || text.isEmpty() || !tab)
        return;

    const QString name = text.trimmed();
    const QString upper = name.toUpper();
    const ListingId listing = m_provider->listingDatastore()->getListingId(upper, true);
    const bool found = !listing.isNull();
    // Read before setListingId() below changes the answer; both the choice of view and the bar
    // text depend on the earlier state.
    const bool wasEmpty = tab->getListingId().isNull();
    // A known symbol switches the tab to its listing: "abc" is looked up as "ABC" and shown in
    // that form. An unknown name goes on the bar as typed if the tab had no listing; on a tab with
    // one, these branches leave the bar text alone.
    if (found && listing != tab->getListingId()) {
        tab->setListingId(listing);
        if (wasEmpty && tab->getOpenedWidgetsCount() < 1)
            tab->addFullMontageView(true);
        setCurrentTabText(upper);
    } else if (wasEmpty) {
        setCurrentTabText(found ? upper : name);
    } else if (found) {
        setCurrentTabText(upper);
    }
    const QString title = found ? upper : name;
    tab->changeWindowName(title, false);
    tab->changeCentralWidgetTitle(title);
    m_window->saveApplicationState();
}
