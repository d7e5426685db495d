/*
 * Decides which tab shows a chosen symbol, and whether the user is asked first. The search path
 * compares the listing with the current tab's, the watchlist path looks for a tab already on the
 * listing, and the link-colour path goes through all tabs of one colour. Both questions share one
 * form of stored answer in the main settings file: 1 for a new tab, 0 for the tab at hand, and -1,
 * the default, for not decided. Cancel stores nothing, even with the box ticked. Changes to tabs
 * are followed by a save of the application state.
 */
#include "listingrouter.h"

#include "applicationstatepersistence.h"
#include "applicationwindow.h"
#include "tabmanager.h"
#include "windowsettingskeys.h"

#include <centralwidget.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <settings.h>
#include <utilities.h>
#include <workspaceconstants.h>

#include <QDebug>
#include <QTabWidget>

namespace {
const QString OPEN_STOCK_TITLE = QStringLiteral("Open Stock");
const QString SET_AS_DEFAULT = QStringLiteral("Set as default");
}

ListingRouter::ListingRouter(ApplicationWindow *window, MarketDataProvider *provider, TabManager *tabs,
                             ApplicationStatePersistence *state)
    : QObject(window)
    , m_window(window)
    , m_provider(provider)
    , m_tabs(tabs)
    , m_state(state)
{
}

// A null listing, or the one the tab already shows, skips both the question and the switch, yet
// the tab is still renamed and the state saved.
void ListingRouter::onListingSelected(const ListingId &listingId, const QString &tabName)
{
    using WindowSettingsKeys::STOCK_SEARCH_OPEN_NEW_TAB;
    // Only the add-tab tab is left.
    if (m_tabs->tabWidget()->count() <= 1)
        m_tabs->addNewTab();
    CentralWidget *tab = m_tabs->currentTab();
    if (!tab)
        return;
    // Read before setListingId, which would hide that the tab had no listing. It decides both
    // whether the question is due and whether a montage view is added at the end.
    const bool wasEmpty = tab->getListingId().isNull();
    if (!listingId.isNull() && listingId != tab->getListingId()) {
        Settings settings(Utilities::getMainSettingsFilePath());
        const int choice = settings.value(STOCK_SEARCH_OPEN_NEW_TAB, -1).toInt();
        // Only a tab with a listing has contents to lose, so an empty one is filled without
        // asking. A tabName that is not a valid symbol name skips the question too, and any stored
        // choice with it.
        if (m_provider->listingDatastore()->validSymbolName(tabName) && !wasEmpty) {
            if (choice == -1) {
                bool remember = false;
                const int pressed = MessagePresenter::choice(
                    m_window, OPEN_STOCK_TITLE,
                    QStringLiteral("Do you want to replace the contents of the current tab or open a new tab?"),
                    {{QStringLiteral("Open in New Tab"), QMessageBox::YesRole},
                     {QStringLiteral("Replace"), QMessageBox::NoRole},
                     {QStringLiteral("Cancel"), QMessageBox::RejectRole}},
                    SET_AS_DEFAULT, &remember);
                // 0 is the first button of the list above and 1 the second; any other result ends
                // here with the tab's listing unchanged.
                if (pressed == 0) {
                    if (remember)
                        settings.setValue(STOCK_SEARCH_OPEN_NEW_TAB, 1);
                    createNewTabWithFullView(tabName);
                    return;
                }
                if (pressed != 1)
                    return;
                if (remember)
                    settings.setValue(STOCK_SEARCH_OPEN_NEW_TAB, 0);
            } else if (choice == 1) {
                createNewTabWithFullView(tabName);
                return;
            }
        }
        // Reached after Replace, with a stored 0, or when no question was due: the current tab
        // itself takes the listing.
        tab->setListingId(listingId);
    }
    tab->changeWindowName(tabName, true);
    // A tab without a listing may still hold widgets the user has arranged; the full view is added
    // only when there are none.
    if (wasEmpty && tab->getOpenedWidgetsCount() <= 0)
        tab->addFullMontageView(true);
    m_window->saveApplicationState();
}

// Works on currentTab(), so it relies on addNewTab making the new tab the current one. It saves
// the state itself, which is why callers can return straight after it.
void ListingRouter::createNewTabWithFullView(const QString &symbol)
{
    m_tabs->addNewTab();
    CentralWidget *tab = m_tabs->currentTab();
    if (!tab)
        return;
    tab->setListingId(m_provider->listingDatastore()->getListingId(symbol, true));
    tab->changeWindowName(symbol, true);
    tab->addFullMontageView(true);
    m_window->saveApplicationState();
}

void ListingRouter::onWatchlistListingSelected(const QString &symbol)
{
    using WindowSettingsKeys::WATCHLIST_SYMBOL_OPEN_NEW_TAB;
    const ListingId listing = m_provider->listingDatastore()->getListingId(symbol, false);
    CentralWidget *shown = nullptr;
    // The first tab on the listing wins when several show it, as happens after "Open in New Tab"
    // was chosen for an open symbol.
    for (CentralWidget *tab : m_tabs->tabs()) {
        if (tab->getListingId() == listing) {
            shown = tab;
            break;
        }
    }
    if (!shown) {
        createNewTabWithFullView(symbol);
        m_window->saveApplicationState();
        return;
    }
    Settings settings(Utilities::getMainSettingsFilePath());
    int choice = settings.value(WATCHLIST_SYMBOL_OPEN_NEW_TAB, -1).toInt();
    // When the symbol name is not valid, or the tab found has no listing, no tab is opened or
    // brought up; only the state is saved.
    if (!m_provider->listingDatastore()->validSymbolName(symbol) || shown->getListingId().isNull()) {
        m_window->saveApplicationState();
        return;
    }
    if (choice == -1) {
        bool remember = false;
        const int pressed = MessagePresenter::choice(
            m_window, OPEN_STOCK_TITLE,
            QStringLiteral("Symbol is already opened, do you want to open it in a new tab or show existing tab?"),
            {{QStringLiteral("Open in New Tab"), QMessageBox::YesRole},
             {QStringLiteral("Show Existing Tab"), QMessageBox::NoRole},
             {QStringLiteral("Cancel"), QMessageBox::RejectRole}},
            SET_AS_DEFAULT, &remember);
        if (pressed != 0 && pressed != 1)
            return;
        // Turns the button's position into the stored form: button 0, the new tab, becomes 1, and
        // button 1, the existing tab, becomes 0.
        choice = pressed == 0 ? 1 : 0;
        if (remember)
            settings.setValue(WATCHLIST_SYMBOL_OPEN_NEW_TAB, choice);
    }
    if (choice == 1) {
        createNewTabWithFullView(symbol);
        return;
    }
    if (choice == 0) {
        // A detached tab is a window of its own and not a page of the tab widget, so it is raised
        // instead of selected.
        if (shown->tabDetached())
            bringForward(shown);
        else
            m_tabs->tabWidget()->setCurrentWidget(shown);
    }
    m_window->saveApplicationState();
}

void ListingRouter::bringForward(QWidget *window)
{
    // Activating alone leaves a minimized window where it is: the trader
    // asked to see the tab and would see nothing.
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    // raise() puts the window on top of the others, activateWindow() asks for the keyboard focus.
    window->raise();
    window->activateWindow();
}

void ListingRouter::openView(const QString &symbol, const QString &color)
{
    qDebug().noquote() << "Open symbol: " + symbol;
    QString colour = color;
    if (colour.compare(QLatin1String("scaner"), Qt::CaseInsensitive) == 0
        || colour.compare(QLatin1String("augur"), Qt::CaseInsensitive) == 0) {
        CentralWidget *current = m_tabs->currentTab();
        // With no current tab the colour becomes an empty string, which the loop below matches
        // only with tabs whose own colour is empty.
        colour = current ? current->getLinkedColor() : QString();
    }
    // Tested after the substitution above, so "scaner" from an unlinked current tab stops here
    // too. Otherwise the loop would treat all unlinked tabs as one linked group.
    if (colour.compare(WorkspaceConstants::LINK_UNLINKED, Qt::CaseInsensitive) == 0)
        return;

    // Every change below asks for a save; the document is written once, at
    // the end.
    const ApplicationStatePersistence::Hold hold(m_state);
    const ListingId listing = m_provider->listingDatastore()->getListingId(symbol, true);
    // A tab in a window of its own keeps its link: it is moved and told as
    // the docked ones are.
    for (CentralWidget *tab : m_tabs->tabsInBarOrder()) {
        if (tab->getLinkedColor().compare(colour, Qt::CaseInsensitive) != 0)
            continue;
        if (tab->getTabTitle().compare(QLatin1String("augur"), Qt::CaseInsensitive) != 0) {
            // The first tab's switch has the other tabs of its colour follow
            // it: they are on the listing already and switch no second time.
            if (tab->getListingId() != listing)
                tab->setListingId(listing);
            tab->changeWindowName(symbol, true);
        }
        // Stands outside the title test: a tab titled "augur" keeps its listing and its name but
        // still hears the symbol.
        tab->notifyColorDependentWidgets(symbol);
    }
    m_window->saveApplicationState();
}
