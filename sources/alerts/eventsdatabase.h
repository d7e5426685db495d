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

    // A hint that a trade of the listing comes shortly, in steps, each given
    // once what the one before asked for has arrived; it changes nothing.
    // Step 0 asks for where the listing's processor is found, the next ones
    // for what the processor's prefetch() asks for in its steps.
    void prefetchTrade(const ListingId &listingId, int step) const
    {
        const int number = listingId.toInt();
        if (step == 0) {
            if (number >= 0 && size_t(number) < m_processorByNumber.size())
                __builtin_prefetch(&m_processorByNumber[size_t(number)]);
        } else if (const EventProcessor *processor = findProcessor(number)) {
            processor->prefetch(step - 1);
        }
    }

signals:
    void addEvent(ListingId listingId, QDateTime dateTime, QString event, EventType type);

public slots:
    void onTradeOccured(const ListingId &listingId, float price, int volume, qlonglong ts);

private:
    // The listing's processor, or null: found by index on every trade for a
    // number below FlatLimit, where the hash costs a lookup.
    EventProcessor *findProcessor(int number) const
    {
        if (number >= 0 && number < FlatLimit)
            return size_t(number) < m_processorByNumber.size() ? m_processorByNumber[size_t(number)] : nullptr;
        const auto found = m_processors.constFind(number);
        return found == m_processors.cend() ? nullptr : found.value().data();
    }
    static constexpr int FlatLimit = 1 << 18;

    QHash<int, QSharedPointer<EventProcessor>> m_processors;
    const QSharedPointer<EventProcessor::LocalTradeTime> m_localTradeTime =
            QSharedPointer<EventProcessor::LocalTradeTime>::create();
    QHash<int, QSharedPointer<EventsModel>> m_models;
    // The same processors as m_processors, which own them, indexed by listing
    // number for the numbers below FlatLimit (the others are only in the
    // hash). A trade needs no reference of its own: a processor keeps itself
    // while it hands out events, whose receivers may drop it.
    std::vector<EventProcessor *> m_processorByNumber;
    ListingDatastore *m_datastore;
    AugurDataModel *m_augurModel;
};
