#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <utility>
#include <vector>

#include "fieldvaluemap.h"
#include "listingid.h"
#include "runnable.h"
#include "stockupdate.h"
#include "variant.h"

class ListingData;
class ListingDatastore;

// Applies live Level I packets to today's listing records on a thread of its
// own and keeps, per listing and field, the newest value written until the
// store's change timer takes them.
//
// Per packet it looks the record up (the store lock only for the look-up;
// records stay where they are), moves the indicator interval clock on for a
// trade (with no lock of its own held, so the bar that closes does not yet
// hold the trade that closed it), writes the record under its write lock and
// finally records the changes under its own mutex.
class RealTimeDataProcessor : public Runnable
{
    Q_OBJECT
public:
    explicit RealTimeDataProcessor(ListingDatastore *datastore);
    ~RealTimeDataProcessor() override;

    // Any thread: hands over the pending updates and leaves an empty set in
    // their place. The caller owns (and deletes) what it receives.
    QHash<ListingId, StockUpdate> *takeUpdates();
    // Any thread: drops the pending updates.
    void clearUpdates();

public slots:
    void run() override;
    void processData(FieldValueMap fieldValueMap, ListingId listingIdentifier, int dataType);
    // Ends the processor's thread, after the packets queued before. The
    // store invokes it when it goes and then deletes the processor itself.
    void stop();

private:
    struct Change
    {
        int fieldId;
        Variant value;
    };

    void processTrade(const FieldValueMap &values, qint64 time);
    void processNewTrade(float price, int size, qint64 time);
    void updateIntervalFields(float price, int size);
    void processQuote(const FieldValueMap &values);
    void processFieldRecords(const FieldValueMap &values);

    void storeValuesFloat(int fieldId, float value);
    void storeValuesInt(int fieldId, int value);
    void storeValuesLong(int fieldId, qint64 value);
    void storeValuesString(int fieldId, const QString &value);

    const Variant &slot(int fieldId) const;
    bool isNull(int fieldId) const;
    float number(int fieldId) const;

    ListingDatastore *m_datastore;
    ListingData *m_currentRecord = nullptr;
    ListingId m_currentListing;
    // What the current packet wrote, in order; kept between packets so their
    // capacity is reused.
    std::vector<Change> m_changedNumbers;
    std::vector<std::pair<int, QString>> m_changedTexts;
    int m_tradeSize = 0;

    // Guards m_pendingUpdates.
    QMutex m_mutex;
    QHash<ListingId, StockUpdate> *m_pendingUpdates;
};
