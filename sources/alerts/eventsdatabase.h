#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSharedPointer>

#include <listingid.h>
#include <listingnumberindex.h>

#include "eventprocessor.h"
#include "eventtype.h"

class AugurDataModel;
class EventsModel;
class ListingDatastore;

// The registry of market events: for every subscribed listing one event
// processor and one events model. The data layer calls subscribeForListing on
// a listing's first and after its last subscription, and hands every trade of
// a subscribed listing to onTradeOccured directly, before anyone else sees the
// trade. Tabs take a listing's model from getModelForListing. GUI thread only.
class EventsDatabase : public QObject
{
    Q_OBJECT
public:
    // Neither pointer is owned; both must outlive the store.
    EventsDatabase(ListingDatastore *datastore, AugurDataModel *augurModel, QObject *parent = nullptr);
    ~EventsDatabase() override;

    void subscribeForListing(const ListingId &listingId, bool subscribe);
    // The listing's model, created together with its processor when the
    // listing has none yet.
    QSharedPointer<EventsModel> getModelForListing(const ListingId &listingId);

    bool hasProcessor(const ListingId &listingId) const { return m_processors.contains(listingId.toInt()); }

    // A hint that a trade of the listing comes shortly, in steps, each given
    // once what the one before asked for has arrived; it changes nothing.
    // Step 0 asks for where the listing's processor is found, the next ones
    // for what the processor's prefetch() asks for in its steps.
    void prefetchTrade(const ListingId &listingId, int step) const
    {
        if (step == 0)
            m_processorByNumber.prefetch(listingId);
        else if (const EventProcessor *processor = findProcessor(listingId))
            processor->prefetch(step - 1);
    }

signals:
    void addEvent(ListingId listingId, QDateTime dateTime, QString event, EventType type);

public slots:
    void onTradeOccured(const ListingId &listingId, float price, int volume, qlonglong ts);

private:
    // The listing's processor, or null; asked on every trade.
    EventProcessor *findProcessor(const ListingId &listingId) const
    {
        EventProcessor *const *found = m_processorByNumber.find(listingId);
        return found ? *found : nullptr;
    }

    QHash<int, QSharedPointer<EventProcessor>> m_processors;
    const QSharedPointer<EventProcessor::LocalTradeTime> m_localTradeTime =
            QSharedPointer<EventProcessor::LocalTradeTime>::create();
    QHash<int, QSharedPointer<EventsModel>> m_models;
    // The same processors as m_processors, which own them, as a trade finds
    // them. A trade needs no reference of its own: a processor keeps itself
    // while it hands out events, whose receivers may drop it.
    ListingNumberIndex<EventProcessor *> m_processorByNumber;
    ListingDatastore *m_datastore;
    AugurDataModel *m_augurModel;
};
