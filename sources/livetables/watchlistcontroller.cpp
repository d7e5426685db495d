#include "watchlistcontroller.h"

#include "watchlistsmodel.h"

WatchlistController::WatchlistController(MarketDataProvider *, QObject *parent)
    : QObject(parent)
    , m_watchlistsModel(new WatchlistsModel(this))
{
}

WatchlistController::~WatchlistController() = default;
