/*
 * Merges the rows of several watchlists into one set of listing ids, so a listing found in two of
 * them appears once. The overload taking a controller only finds the watchlists model and passes
 * it on. The other one resolves each name and walks its table.
 */
#include "watchlistlistings.h"

#include <livedatamodel.h>
#include <watchlistcontroller.h>
#include <watchlistsmodel.h>

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcScreener, "quorvane.screener")
} // namespace

QSet<ListingId> watchlistListingIds(WatchlistController *controller, const QSet<QString> &names)
{
    if (names.isEmpty())
        return {};
    // A null model is passed on rather than returned early, so that each name still gets its log
    // line.
    return watchlistListingIds(controller ? qobject_cast<WatchlistsModel *>(controller->getModel()) : nullptr,
                               names);
}

QSet<ListingId> watchlistListingIds(WatchlistsModel *watchlists, const QSet<QString> &names)
{
    QSet<ListingId> ids;
    for (const QString &name : names) {
        auto *model = watchlists ? qobject_cast<LiveDataModel *>(watchlists->getModelByName(name)) : nullptr;
        if (!model) {
            // Renamed or deleted since the filter was built.
            qCWarning(lcScreener).noquote()
                << QStringLiteral("Screener filter names the watchlist \"%1\", which does not exist; it adds no "
                                  "listing")
                       .arg(name);
            // One unresolved name does not cost the listings of the others.
            continue;
        }
        const int rows = model->rowCount();
        for (int row = 0; row < rows; ++row)
            ids.insert(model->getItems(row)->getListingId());
    }
    return ids;
}
