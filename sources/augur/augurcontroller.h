#pragma once

#include "augurdatamodel.h"

#include <listingid.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>

class AugurDataProvider;
class ListingDatastore;

// The prediction-levels feature inside the data layer: keeps one connection to
// the server (and a new one after a failure while the market is open), turns
// its records into model rows, subscribes the listings it streams and feeds
// the model with their trades and values. The model is live while a server
// has accepted the current connection. GUI thread only.
class AugurController : public QObject
{
    Q_OBJECT
public:
    AugurController(ListingDatastore *datastore, QObject *parent = nullptr);
    ~AugurController() override;

    AugurDataModel *getModel() const;

    void start(const QString &address);
    void stop();
    void createServerConnection();
    void connectToServer();
    void reconnectToServer();

    QString host() const { return m_host; }
    int port() const { return m_port; }
    // The market's regular opening on the day the controller was made (ms since the epoch).
    qint64 openingTime() const { return m_openingTime; }
    AugurDataProvider *currentProvider() const { return m_provider; }

    // Pause before the next connection attempt after a failure: starts at the
    // first value, doubles per failed attempt up to the second, and starts over
    // once a server accepts a connection.
    void setReconnectDelays(int initialMsec, int maximumMsec);
    int nextReconnectDelay() const { return m_reconnectDelay; }
    bool isReconnectPending() const { return m_reconnectTimer.isActive(); }
    // For tests: the market phase source (0 closed .. 3 after hours) and the
    // watchdog period of new connections.
    void setMarketStatusSource(std::function<int()> source);
    void setConnectionCheckInterval(int msec);

signals:
    void stockSubscribe(const ListingId &listingId, bool unsubscribe = false);
    // A connection failed while the market is closed: none is made until
    // the data layer asks again (reconnectToServer) once it opens.
    void connectionLostWhileClosed();

public slots:
    void onTradeOccurred(const ListingId &listingId, float price, int size, qint64 dateTimeMSecFromEpoche);
    void onStockValuesUpdated(const ListingId &listingId, const QList<int> &fields, const QList<QVariant> &values);
    void onLogMessage(const QString &message);
    void onServerDisconnected();
    void onStockAdded(const QString &symbol, double buyTrigger, double sellTrigger, int upTicks, int downTicks,
                      double pivot, const QList<QPair<double, int>> &resistances,
                      const QList<QPair<double, int>> &supports);
    void onStockRemoved(const QString &symbol);
    void onStockUpdated(const QString &symbol, double buyTrigger, double sellTrigger, int upTicks, int downTicks);

private:
    void stopCurrentConnection();
    void releaseSubscriptions();
    void attemptReconnect();
    ListingId listingOf(const QString &symbol);

    AugurDataModel *m_model = nullptr;
    AugurDataProvider *m_provider = nullptr;
    // Bumped for every connection, so that late signals of an ended one (still
    // queued on the GUI thread) are recognised and dropped.
    quint64 m_generation = 0;
    ListingDatastore *m_datastore = nullptr;
    qint64 m_openingTime = 0;
    QString m_host;
    int m_port = 8081;
    // Listings whose live data this controller has subscribed, one subscription
    // each, so every one is released exactly once.
    QSet<ListingId> m_subscribed;
    // Symbols of records the store does not know, each logged once.
    QSet<QString> m_unknownSymbols;
    QTimer m_reconnectTimer;
    int m_initialReconnectDelay = 1000;
    int m_maximumReconnectDelay = 30000;
    int m_reconnectDelay = 1000;
    int m_connectionCheckInterval = 60000;
    std::function<int()> m_marketStatus;
};
