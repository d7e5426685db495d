#pragma once

#include <QObject>

class MarketDataProvider;
class WatchlistsModel;

// The application's watchlists: what the screener reads of them is the
// watchlists model. GUI thread only.
class WatchlistController : public QObject
{
    Q_OBJECT
public:
    WatchlistController(MarketDataProvider *provider, QObject *parent);
    ~WatchlistController() override;

    Q_INVOKABLE WatchlistsModel *getModel() const { return m_watchlistsModel; }

private:
    WatchlistsModel *m_watchlistsModel;
};
