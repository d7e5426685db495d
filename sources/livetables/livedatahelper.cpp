#include "livedatahelper.h"

#include <listingchangefanout.h>
#include <listingdatastore.h>
#include <settings.h>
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
        ListingChangeFanOut::of(datastore)->add(this, &LiveDataHelper::datastoreValuesChanged);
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
        ListingChangeFanOut::of(datastore)->add(this, &LiveDataHelper::datastoreValuesChanged);
    connect(&m_refreshTimer, &QTimer::timeout, this, &LiveDataHelper::timeout);
    m_initialized = true;
}

void LiveDataHelper::datastoreValuesChanged(const ListingId &listingId, const QList<int> &fieldIds,
                                            const QList<QVariant> &values)
{
    m_changedValues.insert(listingId, fieldIds, values);
}

void LiveDataHelper::timeout()
{
    if (m_changedValues.isEmpty())
        return;
    const int listings = m_changedValues.size();
    const int fields = m_changedValues.fieldCount();
    emit refreshValues(m_changedValues);
    // Kept for the next period when no receiver holds on to it; the next
    // period changes about as many cells as this one.
    m_changedValues.clear();
    m_changedValues.reserve(listings, fields);
}
