#include "eventprocessor.h"

#include "eventsmodel.h"
#include "highindicatorevent.h"
#include "lowindicatorevent.h"
#include "nearinghighindicatorevent.h"
#include "nearinglowindicatorevent.h"
#include "trendingindicatorevent.h"

#include <augurdatamodel.h>
#include <listingdata.h>
#include <listingdatastore.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>

#include <algorithm>

namespace {

using F = SimpleListingFieldEnum;

constexpr int PeriodCount = EventProcessor::PeriodCount;

// The period levels in the order of each group's ascending types: day, 5 days,
// 10 days, 26 weeks, 52 weeks.
constexpr int HighFields[PeriodCount] = {F::eHigh, F::e5DayHigh, F::e10DayHigh, F::e26WeekHigh, F::e52WeekHigh};
constexpr int LowFields[PeriodCount] = {F::eLow, F::e5DayLow, F::e10DayLow, F::e26WeekLow, F::e52WeekLow};

enum class Kind { High, NearingHigh, Low, NearingLow, Trending };

struct DetectorEntry
{
    EventType type;
    Kind kind;
    const char *name;
};

constexpr DetectorEntry Detectors[] = {
    {eHighDay, Kind::High, "Day High"},
    {eNearHighDay, Kind::NearingHigh, "Day High"},
    {eHigh5D, Kind::High, "5D High"},
    {eNearHigh5D, Kind::NearingHigh, "5D High"},
    {eHigh10D, Kind::High, "10D High"},
    {eNearHigh10D, Kind::NearingHigh, "10D High"},
    {eHigh26W, Kind::High, "26W High"},
    {eNearHigh26W, Kind::NearingHigh, "26W High"},
    {eHigh52W, Kind::High, "52W High"},
    {eNearHigh52W, Kind::NearingHigh, "52W High"},
    {eLowDay, Kind::Low, "Day Low"},
    {eNearLowDay, Kind::NearingLow, "Day Low"},
    {eLow5D, Kind::Low, "5D Low"},
    {eNearLow5D, Kind::NearingLow, "5D Low"},
    {eLow10D, Kind::Low, "10D Low"},
    {eNearLow10D, Kind::NearingLow, "10D Low"},
    {eLow26W, Kind::Low, "26W Low"},
    {eNearLow26W, Kind::NearingLow, "26W Low"},
    {eLow52W, Kind::Low, "52W Low"},
    {eNearLow52W, Kind::NearingLow, "52W Low"},
    {eTrending, Kind::Trending, "Trending up/down"},
    {eResistance, Kind::High, "Resistance"},
    {eSupport, Kind::Low, "Support"},
    {eHighVWAP, Kind::High, "VWAP"},
    {eNearHighVWAP, Kind::NearingHigh, "VWAP"},
    {eLowVWAP, Kind::Low, "VWAP"},
    {eNearLowVWAP, Kind::NearingLow, "VWAP"},
};

QSharedPointer<IndicatorEvent> createDetector(const DetectorEntry &entry)
{
    const QString name = QString::fromLatin1(entry.name);
    switch (entry.kind) {
    case Kind::High:
        return QSharedPointer<IndicatorEvent>(new HighIndicatorEvent(name, entry.type));
    case Kind::NearingHigh:
        return QSharedPointer<IndicatorEvent>(new NearingHighIndicatorEvent(name, entry.type));
    case Kind::Low:
        return QSharedPointer<IndicatorEvent>(new LowIndicatorEvent(name, entry.type));
    case Kind::NearingLow:
        return QSharedPointer<IndicatorEvent>(new NearingLowIndicatorEvent(name, entry.type));
    case Kind::Trending:
        return QSharedPointer<IndicatorEvent>(new TrendingIndicatorEvent(name, entry.type));
    }
    return {};
}

} // namespace

EventProcessor::EventProcessor(ListingDatastore *datastore, QSharedPointer<EventsModel> model,
                               AugurDataModel *augurModel, const ListingId &listingId)
    : m_listingId(listingId)
    , m_datastore(datastore)
    , m_model(std::move(model))
    , m_localTradeTime(QSharedPointer<LocalTradeTime>::create())
    , m_augurModel(augurModel)
{
    setupEvents();
}

EventProcessor::~EventProcessor() = default;

void EventProcessor::setupEvents()
{
    for (const DetectorEntry &entry : Detectors) {
        DetectorMap *group = nullptr;
        if (entry.type >= eHighVWAP)
            group = &m_vwapEvents;
        else if (entry.type >= eTrending)
            group = &m_independentEvents;
        else if (entry.kind == Kind::High)
            group = &m_highEvents;
        else if (entry.kind == Kind::NearingHigh)
            group = &m_nearingHighEvents;
        else if (entry.kind == Kind::Low)
            group = &m_lowEvents;
        else
            group = &m_nearingLowEvents;
        group->insert(entry.type, createDetector(entry));
    }

    const DetectorMap *const levelGroups[LevelGroupCount] = {&m_highEvents, &m_nearingHighEvents, &m_lowEvents,
                                                             &m_nearingLowEvents};
    for (int group = 0; group < LevelGroupCount; ++group) {
        Q_ASSERT(levelGroups[group]->size() == PeriodCount);
        int period = 0;
        for (const auto &detector : *levelGroups[group])
            m_levelGroups[group][period++] = detector.data();
    }
    int independent = 0;
    for (const auto &detector : m_independentEvents)
        m_independent[independent++] = detector.data();
    m_trending = static_cast<TrendingIndicatorEvent *>(m_independentEvents.value(eTrending).data());
    m_resistance = m_independentEvents.value(eResistance).data();
    m_support = m_independentEvents.value(eSupport).data();
}

QSharedPointer<IndicatorEvent> EventProcessor::getDetector(EventType type) const
{
    for (const DetectorMap *group : {&m_highEvents, &m_nearingHighEvents, &m_lowEvents, &m_nearingLowEvents,
                                     &m_independentEvents, &m_vwapEvents}) {
        const auto it = group->constFind(type);
        if (it != group->cend())
            return it.value();
    }
    return {};
}

void EventProcessor::readLevels(float *levels) const
{
    // All ten under one read lock, so that one trade sees one state of the
    // listing. A missing listing or field reads as 0, an unknown level.
    if (!m_record && m_datastore)
        m_record = m_datastore->todayRecordForReading(m_listingId);
    if (m_record) {
        StoreReadLocker locker(m_record->getLock());
        for (int period = 0; period < PeriodCount; ++period) {
            levels[period] = m_record->getSimpleFieldVariant(HighFields[period]).asFloat();
            levels[PeriodCount + period] = m_record->getSimpleFieldVariant(LowFields[period]).asFloat();
        }
    } else {
        std::fill(levels, levels + 2 * PeriodCount, 0.0f);
    }
    if (m_augurModel) {
        m_augurModel->getLevels(m_listingId, &levels[2 * PeriodCount], &levels[2 * PeriodCount + 1]);
    } else {
        levels[2 * PeriodCount] = 0.0f;
        levels[2 * PeriodCount + 1] = 0.0f;
    }
}

void EventProcessor::processEvents(float price, int size, qint64 time)
{
    Q_UNUSED(size)

    float levels[2 * PeriodCount + 2];
    readLevels(levels);
    // A period's high and nearing-high detectors share the level; so do its
    // low and nearing-low detectors.
    const float *const groupLevels[LevelGroupCount] = {levels, levels, levels + PeriodCount, levels + PeriodCount};
    for (int group = 0; group < LevelGroupCount; ++group) {
        for (int period = 0; period < PeriodCount; ++period)
            m_levelGroups[group][period]->setPrice(groupLevels[group][period]);
    }
    m_resistance->setPrice(levels[2 * PeriodCount]);
    m_support->setPrice(levels[2 * PeriodCount + 1]);

    // The detectors compare instants, which a UTC date-time gives without a
    // time-zone lookup; events get the local time the model expects, and the
    // high and low kinds, which log it, get it too (one conversion for the
    // trade instead of one per line). Both are made only for a trade that
    // may give an event: most pass every detector quietly, and making a
    // date-time costs more than all the checks together.
    QDateTime utcTime;
    QDateTime localTime;
    const auto tradeTime = [&]() -> const QDateTime & {
        if (utcTime.isNull())
            utcTime = QDateTime::fromMSecsSinceEpoch(time, Qt::UTC);
        return utcTime;
    };
    const auto localTradeTime = [&]() -> const QDateTime & {
        if (localTime.isNull()) {
            LocalTradeTime &last = *m_localTradeTime;
            if (last.local.isNull() || last.msecs != time) {
                last.local = QDateTime::fromMSecsSinceEpoch(time, Qt::LocalTime);
                last.msecs = time;
            }
            // A copy: an event's receiver may run another trade meanwhile.
            localTime = last.local;
        }
        return localTime;
    };
    const auto timeFor = [&](const IndicatorEvent *detector) -> const QDateTime & {
        return detector->readsTimeOnlyToLog() ? localTradeTime() : tradeTime();
    };

    // Every detector sees every trade, even after another of its group has
    // fired, so that each keeps its own last price; the group's event is the
    // message of its highest type, the longest period.
    QString messages[LevelGroupCount];
    EventType types[LevelGroupCount] = {};
    bool anyFired = false;
    for (int group = 0; group < LevelGroupCount; ++group) {
        for (IndicatorEvent *detector : m_levelGroups[group]) {
            if (detector->passesQuietly(price))
                continue;
            QString message = detector->checkTriggered(timeFor(detector), price);
            if (message.isEmpty())
                continue;
            messages[group] = std::move(message);
            types[group] = detector->getType();
            anyFired = true;
        }
    }

    if (anyFired && m_model) {
        const QDateTime &eventTime = localTradeTime();
        for (int group = 0; group < LevelGroupCount; ++group) {
            if (!messages[group].isEmpty())
                m_model->addEvent(eventTime, messages[group], types[group]);
        }
    }

    for (IndicatorEvent *detector : m_independent) {
        QString message;
        if (detector == m_trending)
            message = m_trending->checkTriggeredAt(time, price);
        else if (!detector->passesQuietly(price))
            message = detector->checkTriggered(timeFor(detector), price);
        if (message.isEmpty() || !m_model)
            continue;
        m_model->addEvent(localTradeTime(), message, detector->getType());
    }
}
