#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <listingid.h>

#include "changedvalues.h"

class ListingDatastore;

// Turns the listing store's stream of changed values into one batch per
// refresh period: the last value of every changed listing field, handed out
// with refreshValues once per period and only when something changed. Every
// live table applies the same batch, so a table never redraws more often
// than the period, however fast the market moves.
//
// GUI thread only. Workers on other threads receive the batch through queued
// connections, each its own implicitly shared copy.
class LiveDataHelper : public QObject
{
    Q_OBJECT
public:
    // Listing -> field id -> the last value of the period, in one flat,
    // implicitly shared block.
    using ChangedValues = ::ChangedValues;

    // Default refresh period in ms, when "UIRefreshTimer" is not set.
    static constexpr int DEFAULT_REFRESH_INTERVAL = 1000;

    explicit LiveDataHelper(QObject *parent = nullptr);

    // Starts the batching from this store's changes: reads the refresh
    // period ("UIRefreshTimer") and starts the timer. Only the first call
    // has an effect, unless the store it connected to has been destroyed
    // since: then it connects to the new one.
    void initialize(ListingDatastore *datastore);
    bool isInitialized() const { return m_initialized; }

    // The pending batch itself, so a table can apply it early.
    ChangedValues &getChangedValues() { return m_changedValues; }
    const QTimer *refreshTimer() const { return &m_refreshTimer; }

signals:
    void refreshValues(LiveDataHelper::ChangedValues changedValues);

public slots:
    // Called once per listing of a full market's batch: the lists are read
    // where they lie, not copied.
    void datastoreValuesChanged(const ListingId &listingId, const QList<int> &fieldIds,
                                const QList<QVariant> &values);
    void timeout();

private:
    ChangedValues m_changedValues;
    bool m_initialized = false;
    QPointer<ListingDatastore> m_datastore;
    QTimer m_refreshTimer;
};
