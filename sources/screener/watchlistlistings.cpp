#include "watchlistlistings.h"

#include <livedatamodel.h>
#include <watchlistcontroller.h>
#include <watchlistsmodel.h>

QSet<ListingId> watchlistListingIds(WatchlistController *controller, const QSet<QString> &names)
{
    if (names.isEmpty() || !controller)
        return {};
    return watchlistListingIds(qobject_cast<WatchlistsModel *>(controller->getModel()), names);
}

QSet<ListingId> watchlistListingIds(WatchlistsModel *watchlists, const QSet<QString> &names)
{
    QSet<ListingId> ids;
    if (!watchlists)
        return ids;
    for (const QString &name : names) {
        auto *model = qobject_cast<LiveDataModel *>(watchlists->getModelByName(name));
        if (!model)
            continue;
        const int rows = model->rowCount();
        for (int row = 0; row < rows; ++row)
            ids.insert(model->getItems(row)->getListingId());
    }
    return ids;
}
