#include "eventsdatabase.h"

#include "eventprocessor.h"
#include "eventsmodel.h"

EventsDatabase::EventsDatabase(ListingDatastore *datastore, AugurDataModel *augurModel, QObject *parent)
    : QObject(parent)
    , m_datastore(datastore)
    , m_augurModel(augurModel)
{
    qRegisterMetaType<EventType>("EventType");
}

EventsDatabase::~EventsDatabase()
{
    // Processors first: each holds its model, which a tab may hold as well.
    m_processorByNumber.clear();
    m_processors.clear();
    m_models.clear();
}

void EventsDatabase::subscribeForListing(const ListingId &listingId, bool subscribe)
{
    const int key = listingId.toInt();
    if (subscribe) {
        if (!m_processors.contains(key))
            getModelForListing(listingId);
        return;
    }
    // Both hashes always hold the same listings; a tab that still holds the
    // model keeps it, but it gets no more events.
    m_processors.remove(key);
    m_models.remove(key);
    m_processorByNumber.remove(listingId);
}

QSharedPointer<EventsModel> EventsDatabase::getModelForListing(const ListingId &listingId)
{
    const int key = listingId.toInt();
    const auto found = m_models.constFind(key);
    if (found != m_models.cend())
        return found.value();

    QSharedPointer<EventsModel> model(new EventsModel(nullptr));
    m_models.insert(key, model);
    const auto processor = QSharedPointer<EventProcessor>::create(m_datastore, model, m_augurModel, listingId);
    processor->shareLocalTradeTime(m_localTradeTime);
    m_processors.insert(key, processor);
    m_processorByNumber.insert(listingId, processor.data());
    return model;
}

void EventsDatabase::onTradeOccured(const ListingId &listingId, float price, int volume, qlonglong ts)
{
    if (EventProcessor *processor = findProcessor(listingId))
        processor->processEvents(price, volume, ts);
}

