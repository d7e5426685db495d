#include "livedatahelper.h"

#include <listingdatastore.h>
#include <settings.h>
#include <storelockers.h>
#include <utilities.h>

LiveDataHelper::LiveDataHelper(QObject *parent)
    : QObject(parent)
    , m_refreshTimer(this)
{
}

void LiveDataHelper::initialize(ListingDatastore *datastore)
{
    if (m_initialized) {
        // A store lives as long as the data layer; only a test outlives one.
        if (m_datastore || !datastore)
            return;
        m_datastore = datastore;
        connect(datastore, &ListingDatastore::valuesChanged, this, &LiveDataHelper::datastoreValuesChanged);
        return;
    }

    qRegisterMetaType<LiveDataHelper::ChangedValues>("LiveDataHelper::ChangedValues");
    qRegisterMetaType<LiveDataHelper::ChangedValues>("ChangedValues");

    const Settings settings(Utilities::getMainSettingsFilePath());
    const int interval = settings.value(QStringLiteral("UIRefreshTimer"), DEFAULT_REFRESH_INTERVAL).toInt();
    m_refreshTimer.setInterval(interval);
    m_refreshTimer.setSingleShot(false);
    m_refreshTimer.start();

    m_datastore = datastore;
    if (datastore)
        connect(datastore, &ListingDatastore::valuesChanged, this, &LiveDataHelper::datastoreValuesChanged);
    connect(&m_refreshTimer, &QTimer::timeout, this, &LiveDataHelper::timeout);
    m_initialized = true;
}

void LiveDataHelper::datastoreValuesChanged(ListingId listingId, QList<int> fieldIds, QList<QVariant> values)
{
    if (fieldIds.isEmpty())
        return;
    QHash<int, QVariant> &pending = m_changedValues[listingId];
    const int count = qMin(fieldIds.size(), values.size());
    // A listing's first change of the period sizes its entry once: the
    // whole market changes every period, and growing each entry field by
    // field rehashes it several times.
    if (pending.isEmpty())
        pending.reserve(count);
    for (int i = 0; i < count; ++i)
        pending.insert(fieldIds.at(i), values.at(i));
}

void LiveDataHelper::timeout()
{
    if (m_changedValues.isEmpty())
        return;
    const int listings = m_changedValues.size();
    {
        // Workers on other threads take the batch over through their event
        // queues; they call StoreLocking::takeOver(helper) first.
        StoreLocking::QueuedHandOver handOver(this);
        emit refreshValues(m_changedValues);
    }
    m_changedValues.clear();
    // The next period changes about as many listings as this one.
    m_changedValues.reserve(listings);
}
