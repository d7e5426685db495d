#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSharedPointer>

#include <listingid.h>

#include <vector>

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

signals:
    void addEvent(ListingId listingId, QDateTime dateTime, QString event, EventType type);

public slots:
    void onTradeOccured(const ListingId &listingId, float price, int volume, qlonglong ts);

private:
    // The processor of a listing whose number is below FlatLimit, or null:
    // found by index on every trade, where the hash costs a lookup.
    const QSharedPointer<EventProcessor> *findProcessor(int number) const;
    static constexpr int FlatLimit = 1 << 18;

    QHash<int, QSharedPointer<EventProcessor>> m_processors;
    const QSharedPointer<EventProcessor::LocalTradeTime> m_localTradeTime =
            QSharedPointer<EventProcessor::LocalTradeTime>::create();
    QHash<int, QSharedPointer<EventsModel>> m_models;
    // The same processors as m_processors, indexed by listing number for the
    // numbers below FlatLimit (the others are only in the hash).
    std::vector<QSharedPointer<EventProcessor>> m_processorByNumber;
    ListingDatastore *m_datastore;
    AugurDataModel *m_augurModel;
};
