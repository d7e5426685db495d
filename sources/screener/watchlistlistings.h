#pragma once

#include <QSet>
#include <QString>

#include <listingid.h>

class WatchlistController;
class WatchlistsModel;

// The listings of the named watchlists, read from their table models; a name
// without a watchlist (also with a null controller or model) adds none, with
// one log line naming it. GUI thread (the models live there).
QSet<ListingId> watchlistListingIds(WatchlistController *controller, const QSet<QString> &names);
QSet<ListingId> watchlistListingIds(WatchlistsModel *watchlists, const QSet<QString> &names);
