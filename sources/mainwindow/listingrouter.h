#pragma once

#include <listingid.h>

#include <QObject>
#include <QString>

class ApplicationStatePersistence;
class ApplicationWindow;
class MarketDataProvider;
class QWidget;
class TabManager;

// Where a chosen listing goes: a listing picked in the symbol search lands
// in the current tab or a new one, a symbol opened from a watchlist shows
// the tab that has it or a new full-view tab, and a symbol opened for a link
// colour goes to every docked tab of that colour. The two "Open Stock"
// questions ask where, and can remember the answer. GUI thread only.
class ListingRouter : public QObject
{
    Q_OBJECT
public:
    ListingRouter(ApplicationWindow *window, MarketDataProvider *provider, TabManager *tabs,
                  ApplicationStatePersistence *state);

    void onListingSelected(const ListingId &listingId, const QString &tabName);
    void createNewTabWithFullView(const QString &symbol);
    void onWatchlistListingSelected(const QString &symbol);
    // Every tab of the colour not titled "augur", docked or in a window of
    // its own, shows the listing and is renamed, and every tab of the colour
    // is told the symbol;
    // "scaner" and "augur" stand for the current tab's colour, "unlinked"
    // changes nothing. Each tab switches once, and the state is written
    // once.
    void openView(const QString &symbol, const QString &color);

private:
    // An undocked tab's window, brought before the trader's eyes.
    static void bringForward(QWidget *window);

    ApplicationWindow *m_window;
    MarketDataProvider *m_provider;
    TabManager *m_tabs;
    ApplicationStatePersistence *m_state;
};
