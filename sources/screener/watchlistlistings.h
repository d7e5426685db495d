#pragma once

#include <QSet>
#include <QString>

#include <listingid.h>

class WatchlistController;

// The listings of the named watchlists, read from their table models; a name
// without a watchlist adds none. GUI thread (the models live there).
QSet<ListingId> watchlistListingIds(WatchlistController *controller, const QSet<QString> &names);
