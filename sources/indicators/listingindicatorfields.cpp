#include "listingindicatorfields.h"

#include "tifieldcalculator.h"
#include "tifieldsubscription.h"
#include "tiperfielddata.h"

#include <requestdispatcher.h>
#include <storelockers.h>
#include <tidatacompoundrequest.h>

#include <QDebug>
#include <QLoggingCategory>
#include <QThread>

#include <algorithm>

namespace {

constexpr int FirstFieldId = 170;

// A debug line per computed value would cost more than the computation at an
// interval close of thousands of listings; off unless asked for: the log
// level 0 turns it on, as does
// QT_LOGGING_RULES="quorvane.indicators.values.debug=true".
Q_LOGGING_CATEGORY(lcValues, "quorvane.indicators.values", QtInfoMsg)

const char *const HistoryErrorText =
    "An error has occurred while requesting historical price data required for TI calculation: ";

QString historyErrorReason(MarketDataRequest::ErrorCode code)
{
    switch (code) {
    case MarketDataRequest::ServerError:
        return QStringLiteral("Server reported that it has encountered an error");
    case MarketDataRequest::InvalidData:
        return QStringLiteral("Couldn't parse the reply");
    case MarketDataRequest::ConnectionError:
        return QStringLiteral("Network error.");
    default:
        return QString();
    }
}

bool isStoredInterval(int interval)
{
    return interval >= 0 && interval < ListingDatastore::IntervalCount;
}

} // namespace

ListingIndicatorFields::ListingIndicatorFields(ListingDatastore *store, RequestDispatcher *dispatcher,
                                               QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_dispatcher(dispatcher)
{
    qRegisterMetaType<QSet<ListingId>>("QSet<ListingId>");
}

ListingIndicatorFields::~ListingIndicatorFields()
{
    // Once the store has let go, no interval close can reach this object.
    if (m_store && m_store->indicatorHook() == this)
        m_store->setIndicatorHook(nullptr);
}

HistoricalPriceDataResolution ListingIndicatorFields::resolutionOf(int intervalIndex)
{
    // An hour is asked for as 60 minutes.
    static constexpr int minutes[] = {1, 5, 15, 30, 60};
    if (intervalIndex == TIListingField::OneDay)
        return {1, HistoricalPriceDataResolution::Days};
    if (intervalIndex >= 0 && intervalIndex < TIListingField::OneDay)
        return {minutes[intervalIndex], HistoricalPriceDataResolution::Minutes};
    return {1, HistoricalPriceDataResolution::Minutes};
}

int ListingIndicatorFields::intervalOf(const HistoricalPriceDataResolution &resolution)
{
    for (int i = 0; i < ListingDatastore::IntervalCount; ++i) {
        if (resolutionOf(i) == resolution)
            return i;
    }
    return 0;
}

QList<int> ListingIndicatorFields::fieldIds() const
{
    QList<int> ids;
    for (const auto &entry : m_fields)
        ids.append(entry.first);
    return ids;
}

TIFieldSubscription *ListingIndicatorFields::addTIFieldForListingSet(std::unique_ptr<TIListingField> &field,
                                                                     const QSet<ListingId> &listings)
{
    if (!field || refused(field))
        return nullptr;
    Field *registered = findOrCreateTIField(field);
    return subscribe(field, new TIFieldSubscription(registered->fieldId, listings));
}

TIFieldSubscription *ListingIndicatorFields::addTIFieldForAllListings(std::unique_ptr<TIListingField> &field)
{
    if (!field || refused(field))
        return nullptr;
    Field *registered = findOrCreateTIField(field);
    return subscribe(field, new TIFieldSubscription(registered->fieldId));
}

bool ListingIndicatorFields::refused(std::unique_ptr<TIListingField> &field)
{
    // The bars a field may have kept are bounded (TIListingField::
    // MaxHeldDataPoints), so that the store's bars are bounded whatever the
    // columns and conditions ask for.
    const QString why = field->refusal();
    if (why.isEmpty())
        return false;
    qWarning().noquote() << QStringLiteral("An indicator field is refused: ") + why;
    field.reset();
    return true;
}

TIFieldSubscription *ListingIndicatorFields::subscribe(std::unique_ptr<TIListingField> &field,
                                                       TIFieldSubscription *subscription)
{
    field.reset();
    // The coverage change this causes is handled before it returns. The
    // field stays registered while the call runs: only the destruction of a
    // subscription removes it.
    std::shared_ptr<TIPerFieldData> data = m_fields.at(subscription->fieldId())->data;
    data->addSubscription(subscription);
    return subscription;
}

ListingIndicatorFields::Field *ListingIndicatorFields::findOrCreateTIField(std::unique_ptr<TIListingField> &field)
{
    int freeId = FirstFieldId;
    for (const auto &entry : m_fields) {
        // The new description on the left: its own comparison decides.
        if (*field == *entry.second->definition) {
            field.reset();
            return entry.second.get();
        }
        if (entry.first == freeId)
            ++freeId;
    }

    auto created = std::make_unique<Field>();
    created->fieldId = freeId;
    created->interval = isStoredInterval(field->interval) ? int(field->interval) : -1;
    created->required = field->requiredDataPointCount();
    created->settled = field->settledDataPointCount();
    created->definition = field.get();
    // The object lives on this thread and may be the sender of the signal
    // that ends it: it goes later, never in the middle of its own emission.
    created->data = std::shared_ptr<TIPerFieldData>(new TIPerFieldData(std::move(field), freeId),
                                                    [](TIPerFieldData *data) { data->deleteLater(); });
    TIPerFieldData *data = created->data.get();
    connect(data, &TIPerFieldData::listingSetChanged, this, &ListingIndicatorFields::onFieldListingSetChanged);
    connect(data, &TIPerFieldData::noSubscriptionsLeft, this,
            &ListingIndicatorFields::onTIPerFieldDataNoSubscriptionsLeft);

    Field *registered = created.get();
    StoreMutexLocker locker(m_store->indicatorMutex());
    m_fields.emplace(freeId, std::move(created));
    // A field of an interval the store keeps no bars for gets an id and its
    // subscriptions, but never a bar nor a value.
    if (registered->interval >= 0)
        m_intervalFields[registered->interval].append(registered);
    return registered;
}

ListingIndicatorFields::Field *ListingIndicatorFields::fieldOf(const QObject *sender) const
{
    const auto *data = qobject_cast<const TIPerFieldData *>(sender);
    if (!data)
        return nullptr;
    const auto it = m_fields.find(data->fieldId());
    if (it == m_fields.end() || it->second->data.get() != data)
        return nullptr;
    return it->second.get();
}

int ListingIndicatorFields::requiredFor(const ListingId &listingId, int interval) const
{
    // Per interval: a daily average settling over a thousand bars has no use
    // for a thousand one-minute bars.
    int required = 0;
    for (const Field *field : m_intervalFields[interval]) {
        if (field->settled > required && field->covers(listingId))
            required = field->settled;
    }
    return required;
}

void ListingIndicatorFields::onFieldListingSetChanged(bool prevAllListings, const QSet<ListingId> &prevListingIdSet,
                                                      bool allListings, const QSet<ListingId> &listingIdSet)
{
    Field *field = fieldOf(sender());
    if (!field || !m_store)
        return;
    const int interval = field->interval;

    QVector<ListingId> ready;
    QVector<ListingId> dropped;
    QHash<ListingId, TIDataCompoundRequest::ListingInfo> missing;
    {
        StoreMutexLocker locker(m_store->indicatorMutex());
        field->allListings = allListings;
        field->listings = listingIdSet;
        if (interval < 0)
            return;

        QVector<ListingId> covered;
        if (prevAllListings != allListings) {
            const QList<ListingId> tableListings = m_store->tiListingIds(interval);
            for (const ListingId &listingId : tableListings) {
                if (allListings && !prevListingIdSet.contains(listingId))
                    covered.append(listingId);
                else if (!allListings && !listingIdSet.contains(listingId))
                    dropped.append(listingId);
            }
        } else {
            for (const ListingId &listingId : listingIdSet) {
                if (!prevListingIdSet.contains(listingId))
                    covered.append(listingId);
            }
            for (const ListingId &listingId : prevListingIdSet) {
                if (!listingIdSet.contains(listingId))
                    dropped.append(listingId);
            }
        }

        const qint64 open = m_store->firstOpenBarStart(interval);
        for (const ListingId &listingId : qAsConst(covered)) {
            ListingDatastore::TIPerListingData *bars = m_store->tiPerListingData(interval, listingId);
            if (!bars)
                continue;
            bars->required = requiredFor(listingId, interval);
            // A first value from the bars held as soon as there are enough
            // for one; the rest of what the field settles over is asked for,
            // and the value computed again when it comes.
            const int count = bars->barCount();
            if (field->required >= 1 && count >= field->required)
                ready.append(listingId);
            if (count < bars->required)
                missing.insert(listingId, missingBars(*bars, open));
        }
        for (const ListingId &listingId : qAsConst(dropped)) {
            ListingDatastore::TIPerListingData *bars = m_store->tiPerListingData(interval, listingId);
            if (!bars)
                continue;
            bars->required = requiredFor(listingId, interval);
            ListingDatastore::removeExcessData(*bars);
        }
    }

    for (const ListingId &listingId : qAsConst(dropped))
        m_store->removeTIValue(listingId, field->fieldId);

    if (!missing.isEmpty())
        requestHistory(interval, missing, {field->data});
    if (!ready.isEmpty())
        updateTIField(field->fieldId, ready);
}

TIDataCompoundRequest::ListingInfo ListingIndicatorFields::missingBars(const ListingDatastore::TIPerListingData &bars,
                                                                       qint64 openBarStart)
{
    TIDataCompoundRequest::ListingInfo info;
    info.barCount = bars.required - bars.barCount();
    // Without a bar, the last instant of the newest closed period: its day
    // is the last one asked for. The period in progress is the interval
    // close's to append, and a day still trading would take the place of
    // one that has closed.
    info.referenceTime =
        QDateTime::fromMSecsSinceEpoch(bars.barCount() > 0 ? bars.time.first() : openBarStart - 1);
    return info;
}

void ListingIndicatorFields::requestHistory(int interval,
                                            const QHash<ListingId, TIDataCompoundRequest::ListingInfo> &missing,
                                            const WeakFields &fields)
{
    // It reports one listing at a time and deletes itself at the end.
    auto *request = new TIDataCompoundRequest(missing, resolutionOf(interval), m_dispatcher, m_store);
    connect(request, &TIDataCompoundRequest::dataReceived, this,
            [this, fields](ListingId listingId, const HistoricalPriceDataResolution &resolution,
                           HistoricalPriceData data, int skipped, long long oldestSkipped,
                           MarketDataRequest::ErrorCode errorCode) {
                onTIDataCompoundRequestDataReceived(fields, listingId, resolution, data, skipped, oldestSkipped,
                                                    errorCode);
            });
}

void ListingIndicatorFields::listingInserted(const ListingId &listingId)
{
    // A field registered later finds the listing's bars through its own
    // change of coverage.
    if (m_fields.empty())
        return;
    if (m_insertedListings.isEmpty()) {
        // Once the current pass is over: a snapshot brings many listings in
        // a row, and they share one request per interval.
        QMetaObject::invokeMethod(this, &ListingIndicatorFields::claimInsertedListings, Qt::QueuedConnection);
    }
    m_insertedListings.append(listingId);
}

void ListingIndicatorFields::claimInsertedListings()
{
    QVector<ListingId> inserted;
    inserted.swap(m_insertedListings);
    if (!m_store || inserted.isEmpty())
        return;

    using Missing = QHash<ListingId, TIDataCompoundRequest::ListingInfo>;
    Missing missing[ListingDatastore::IntervalCount];
    WeakFields requesting[ListingDatastore::IntervalCount];
    // Per field id: the listings that already hold enough bars.
    std::map<int, QVector<ListingId>> ready;
    {
        StoreMutexLocker locker(m_store->indicatorMutex());
        QSet<ListingId> seen;
        qint64 open[ListingDatastore::IntervalCount];
        for (int interval = 0; interval < ListingDatastore::IntervalCount; ++interval)
            open[interval] = m_store->firstOpenBarStart(interval);
        for (const ListingId &listingId : qAsConst(inserted)) {
            // Inserted into both day tables: its bars were reset twice, and
            // are claimed once.
            if (seen.contains(listingId))
                continue;
            seen.insert(listingId);
            for (int interval = 0; interval < ListingDatastore::IntervalCount; ++interval) {
                const QVector<Field *> &fields = m_intervalFields[interval];
                const bool covered = std::any_of(fields.cbegin(), fields.cend(),
                                                 [&](const Field *field) { return field->covers(listingId); });
                if (!covered)
                    continue;
                ListingDatastore::TIPerListingData *bars = m_store->tiPerListingData(interval, listingId);
                // Arrival leaves the count at 0: any other count means a
                // change of coverage has claimed the bars since, history
                // request and all.
                if (!bars || bars->required != 0)
                    continue;
                bars->required = requiredFor(listingId, interval);
                if (bars->barCount() < bars->required)
                    missing[interval].insert(listingId, missingBars(*bars, open[interval]));
                for (const Field *field : fields) {
                    if (field->covers(listingId) && field->required >= 1 && bars->barCount() >= field->required)
                        ready[field->fieldId].append(listingId);
                }
            }
        }
        for (int interval = 0; interval < ListingDatastore::IntervalCount; ++interval) {
            if (missing[interval].isEmpty())
                continue;
            for (const Field *field : qAsConst(m_intervalFields[interval]))
                requesting[interval].append(field->data);
        }
    }

    for (int interval = 0; interval < ListingDatastore::IntervalCount; ++interval) {
        if (!missing[interval].isEmpty())
            requestHistory(interval, missing[interval], requesting[interval]);
    }
    for (const auto &entry : ready)
        updateTIField(entry.first, entry.second);
}

void ListingIndicatorFields::onTIPerFieldDataNoSubscriptionsLeft()
{
    Field *field = fieldOf(sender());
    if (!field || !m_store)
        return;
    const int fieldId = field->fieldId;
    // Released (and the object deleted later) only once the mutex is let go.
    std::shared_ptr<TIPerFieldData> data = field->data;
    {
        StoreMutexLocker locker(m_store->indicatorMutex());
        if (field->interval >= 0)
            m_intervalFields[field->interval].removeOne(field);
        m_fields.erase(fieldId);
        // Under the mutex: no interval close writes this field's value once
        // it is gone from the registry.
        m_store->removeTIValueEverywhere(fieldId);
    }
    data.reset();
}

void ListingIndicatorFields::onTIDataCompoundRequestDataReceived(
    const WeakFields &weakFields, const ListingId &listingId, const HistoricalPriceDataResolution &resolution,
    const HistoricalPriceData &data, int, long long, MarketDataRequest::ErrorCode errorCode)
{
    if (!m_store)
        return;
    // The fields still registered that asked; a reply for none is ignored.
    QVector<const Field *> fields;
    for (const std::weak_ptr<TIPerFieldData> &weakField : weakFields) {
        const std::shared_ptr<TIPerFieldData> fieldData = weakField.lock();
        if (!fieldData)
            continue;
        const auto it = m_fields.find(fieldData->fieldId());
        if (it != m_fields.end() && it->second->data == fieldData)
            fields.append(it->second.get());
    }
    if (fields.isEmpty())
        return;
    if (errorCode != MarketDataRequest::NoError)
        qCritical().noquote().nospace() << QLatin1String(HistoryErrorText) + historyErrorReason(errorCode);

    const int interval = intervalOf(resolution);
    QVector<int> compute;
    {
        StoreMutexLocker locker(m_store->indicatorMutex());
        ListingDatastore::TIPerListingData *bars = m_store->tiPerListingData(interval, listingId);
        if (!bars)
            return;
        // Columns of unequal length would misalign the bars: only the bars
        // every column has are used.
        const int received = std::min({data.open.size(), data.close.size(), data.high.size(), data.low.size(),
                                       data.volume.size(), data.time.size()});
        const int have = bars->barCount();
        if (received > 0 && have < bars->required) {
            // Only bars older than the oldest held, in ascending time, so the
            // bars never run backwards; and only periods that have closed:
            // a reply runs up to now, and the period in progress is appended
            // by the interval close that ends it. A day is stamped at its
            // date's New York midnight, inside the UTC day the store's own
            // bar of that date starts; an intraday bar may start off the
            // store's boundaries (at half past the hour), and must have
            // ended before the period in progress began.
            const qint64 open = m_store->firstOpenBarStart(interval);
            const qint64 closedBefore =
                interval == TIListingField::OneDay ? open : open - ListingDatastore::intervalLength(interval) + 1;
            const qint64 oldest = have > 0 ? std::min(bars->time.first(), closedBefore) : closedBefore;
            QVector<int> older;
            older.reserve(received);
            for (int k = 0; k < received; ++k) {
                const qint64 time = data.time.at(k);
                if (time < oldest && (older.isEmpty() || time > data.time.at(older.last())))
                    older.append(k);
            }
            const int take = std::min(bars->required - have, older.size());
            if (take > 0) {
                ListingDatastore::TIPerListingData prepended;
                prepended.required = bars->required;
                // Room for the bars kept and the one each close appends
                // before it drops the oldest: the columns never grow again.
                const int room = std::max(take + have, bars->required) + 1;
                for (QVector<float> *column :
                     {&prepended.open, &prepended.close, &prepended.high, &prepended.low, &prepended.volume})
                    column->reserve(room);
                prepended.time.reserve(room);
                for (int k = older.size() - take; k < older.size(); ++k) {
                    const int source = older.at(k);
                    prepended.open.append(data.open.at(source));
                    prepended.close.append(data.close.at(source));
                    prepended.high.append(data.high.at(source));
                    prepended.low.append(data.low.at(source));
                    prepended.volume.append(data.volume.at(source));
                    prepended.time.append(data.time.at(source));
                }
                prepended.open += bars->open;
                prepended.close += bars->close;
                prepended.high += bars->high;
                prepended.low += bars->low;
                prepended.volume += bars->volume;
                prepended.time += bars->time;
                *bars = std::move(prepended);
                ListingDatastore::removeExcessData(*bars);
            }
        }
        // A listing the field stopped covering meanwhile gets no value.
        for (const Field *field : qAsConst(fields)) {
            if (field->interval == interval && field->covers(listingId) && field->required >= 1
                && bars->barCount() >= field->required)
                compute.append(field->fieldId);
        }
    }
    for (int fieldId : qAsConst(compute))
        updateTIField(fieldId, {listingId});
}

void ListingIndicatorFields::updateTIField(int fieldId, const QVector<ListingId> &listings)
{
    if (!m_store)
        return;
    const auto it = m_fields.find(fieldId);
    if (it == m_fields.end() || it->second->interval < 0)
        return;
    const Field &field = *it->second;

    QVector<Value> values;
    values.reserve(listings.size());
    {
        // Stored under the mutex too, so that a value computed here can never
        // overwrite a newer one that an interval close stores meanwhile.
        StoreMutexLocker locker(m_store->indicatorMutex());
        for (const ListingId &listingId : listings) {
            const ListingDatastore::TIPerListingData *bars = m_store->tiPerListingData(field.interval, listingId);
            float value = 0.0f;
            if (bars
                && TIFieldCalculator::computeNewest(*field.definition, field.required, field.settled, *bars, value)) {
                qCDebug(lcValues).nospace() << "TI value: " << value;
                m_store->storeTIValue(listingId, fieldId, value);
                values.append({listingId, fieldId, value});
            }
        }
    }
    // Announced with the mutex released: a receiver of valuesChanged may
    // call straight back into the store.
    m_store->announceTIValues(std::move(values));
}

void ListingIndicatorFields::computeClosedInterval(int intervalIndex, const QVector<UpdatedBars> &updated,
                                                   QVector<Value> &values)
{
    if (!isStoredInterval(intervalIndex))
        return;
    const QVector<Field *> &fields = m_intervalFields[intervalIndex];
    if (fields.isEmpty())
        return;
    // Grown geometrically: the store gathers every closing interval's values
    // in one vector, and an exact fit per interval would copy it each time.
    const int needed = values.size() + fields.size() * updated.size();
    if (needed > values.capacity())
        values.reserve(std::max(needed, 2 * values.capacity()));
    // Listing by listing: its bars are read from memory once for all the
    // fields of the interval.
    for (const UpdatedBars &listing : updated) {
        for (const Field *field : fields) {
            // Only the fields that cover the listing: another field of the
            // interval may be what made it keep bars.
            if (field->required < 1 || !field->covers(listing.listingId))
                continue;
            float value = 0.0f;
            if (TIFieldCalculator::computeNewest(*field->definition, field->required, field->settled, *listing.bars,
                                                 value)) {
                qCDebug(lcValues).nospace() << "TI value: " << value;
                values.append({listing.listingId, field->fieldId, value});
            }
        }
    }
}
