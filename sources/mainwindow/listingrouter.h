#pragma once

#include <listingid.h>

#include <QObject>
#include <QString>

class ApplicationWindow;
class MarketDataProvider;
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
    ListingRouter(ApplicationWindow *window, MarketDataProvider *provider, TabManager *tabs);

    void onListingSelected(const ListingId &listingId, const QString &tabName);
    void createNewTabWithFullView(const QString &symbol);
    void onWatchlistListingSelected(const QString &symbol);
    // "scaner" and "augur" stand for the current tab's colour; "unlinked"
    // changes nothing.
    void openView(const QString &symbol, const QString &color);

private:
    ApplicationWindow *m_window;
    MarketDataProvider *m_provider;
    TabManager *m_tabs;
};
