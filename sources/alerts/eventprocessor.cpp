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
#include <cstring>
#include <optional>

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
    , m_augurModel(augurModel)
    , m_model(std::move(model))
    , m_localTradeTime(QSharedPointer<LocalTradeTime>::create())
{
    setupEvents();
}

EventProcessor::~EventProcessor()
{
    // A detector handed out by getDetector may outlive the processor: it
    // takes its state back.
    for (auto &group : m_levelGroups) {
        for (IndicatorEvent *detector : group)
            detector->keepStateIn(nullptr, nullptr);
    }
    m_resistance->keepStateIn(nullptr, nullptr);
    m_support->keepStateIn(nullptr, nullptr);
}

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
    constexpr IndicatorEvent::Rule groupRules[LevelGroupCount] = {
        IndicatorEvent::Rule::High, IndicatorEvent::Rule::NearingHigh, IndicatorEvent::Rule::Low,
        IndicatorEvent::Rule::NearingLow};
    for (int group = 0; group < LevelGroupCount; ++group) {
        Q_ASSERT(levelGroups[group]->size() == PeriodCount);
        // The per-trade code applies the group's rule to the state.
        SideState &side = group < 2 ? m_highs : m_lows;
        int period = 0;
        for (const auto &detector : *levelGroups[group]) {
            Q_ASSERT(detector->rule() == groupRules[group]);
            detector->keepStateIn(&side.lastPrice[group % 2][period], &side.level[period]);
            m_levelGroups[group][period++] = detector.data();
        }
    }
    Q_UNUSED(groupRules)
    m_trending = static_cast<TrendingIndicatorEvent *>(m_independentEvents.value(eTrending).data());
    m_resistance = m_independentEvents.value(eResistance).data();
    m_support = m_independentEvents.value(eSupport).data();
    Q_ASSERT(m_resistance->rule() == IndicatorEvent::Rule::High && m_support->rule() == IndicatorEvent::Rule::Low);
    m_resistance->keepStateIn(&m_resistanceState.lastPrice, &m_resistanceState.level);
    m_support->keepStateIn(&m_supportState.lastPrice, &m_supportState.level);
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

namespace {

constexpr quintptr LineSize = 64;

const char *lineOf(const void *address)
{
    return reinterpret_cast<const char *>(quintptr(address) & ~(LineSize - 1));
}

// For a line this thread is about to write (a lock it takes), which a plain
// prefetch would fetch shared, to be fetched again for the write. The
// compiler emits the instruction for that only for processors it is told
// have it; every x86-64 that lacks it takes it as a no-op.
inline void prefetchForWrite(const void *line)
{
#if defined(__x86_64__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char *>(line)));
#else
    __builtin_prefetch(line, 1);
#endif
}

} // namespace

void EventProcessor::prefetch(int step) const
{
    if (step == 0) {
        const char *const last = lineOf(reinterpret_cast<const char *>(&m_lows + 1) - 1);
        for (const char *line = lineOf(this); line <= last; line += LineSize)
            __builtin_prefetch(line);
        return;
    }
    if (m_recordLineCount > 0) {
        const char *const first = lineOf(m_record);
        prefetchForWrite(first + m_recordLines[0] * LineSize);
        for (int i = 1; i < m_recordLineCount; ++i)
            __builtin_prefetch(first + m_recordLines[i] * LineSize);
    }
    const char *const lastTrending = lineOf(static_cast<const char *>(m_trending->tradeStateEnd()) - 1);
    for (const char *line = lineOf(m_trending); line <= lastTrending; line += LineSize)
        __builtin_prefetch(line);
}

void EventProcessor::readLevels(float *levels) const
{
    // All ten under one read lock, so that one trade sees one state of the
    // listing. A missing listing or field reads as 0, an unknown level.
    if (!m_record && m_datastore) {
        m_record = m_datastore->todayRecordForReading(m_listingId);
        if (m_record) {
            // The lock, and each level's payload and kind; a kind lies at
            // its offset from where the payload offsets count.
            const char *const first = lineOf(m_record);
            const auto add = [this, first](const void *address) {
                const quintptr line = quintptr(lineOf(address) - first) / LineSize;
                if (line > 255 || m_recordLineCount == MaxRecordLines
                    || std::find(m_recordLines, m_recordLines + m_recordLineCount, line)
                            != m_recordLines + m_recordLineCount)
                    return;
                m_recordLines[m_recordLineCount++] = quint8(line);
            };
            add(m_record->getLock());
            const ListingRecordLayout::FieldLayout &layout = ListingRecordLayout::Layout;
            for (const int *fields : {HighFields, LowFields}) {
                for (int period = 0; period < PeriodCount; ++period) {
                    const int field = fields[period];
                    const char *const payload = static_cast<const char *>(m_record->simpleFieldAddress(field));
                    add(payload);
                    add(payload - layout.payload[field] + layout.kind[field]);
                }
            }
        }
    }
    if (m_record) {
        // Written out, so that each field's place in the record is a constant.
        StoreReadLocker locker(m_record->getLock());
        const ListingData &record = *m_record;
        levels[0] = record.narrowFieldAsFloat(HighFields[0]);
        levels[1] = record.narrowFieldAsFloat(HighFields[1]);
        levels[2] = record.narrowFieldAsFloat(HighFields[2]);
        levels[3] = record.narrowFieldAsFloat(HighFields[3]);
        levels[4] = record.narrowFieldAsFloat(HighFields[4]);
        levels[5] = record.narrowFieldAsFloat(LowFields[0]);
        levels[6] = record.narrowFieldAsFloat(LowFields[1]);
        levels[7] = record.narrowFieldAsFloat(LowFields[2]);
        levels[8] = record.narrowFieldAsFloat(LowFields[3]);
        levels[9] = record.narrowFieldAsFloat(LowFields[4]);
        static_assert(PeriodCount == 5, "one line per period");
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

// The trade's time as the detectors and the events need it, made only once
// something asks: most trades pass every detector quietly, and making a
// date-time costs more than all the checks together. The detectors compare
// instants, which a UTC date-time gives without a time-zone lookup; events
// get the local time the model expects, and the high and low kinds, which log
// it, get it too (one conversion for the trade instead of one per line).
class EventProcessor::TradeTime
{
public:
    TradeTime(qint64 msecs, LocalTradeTime &shared)
        : m_msecs(msecs)
        , m_shared(shared)
    {
    }

    const QDateTime &utc()
    {
        if (!m_utc)
            m_utc = QDateTime::fromMSecsSinceEpoch(m_msecs, Qt::UTC);
        return *m_utc;
    }
    const QDateTime &local()
    {
        if (!m_local) {
            if (m_shared.local.isNull() || m_shared.msecs != m_msecs) {
                m_shared.local = QDateTime::fromMSecsSinceEpoch(m_msecs, Qt::LocalTime);
                m_shared.msecs = m_msecs;
            }
            // A copy: an event's receiver may run another trade meanwhile.
            m_local = m_shared.local;
        }
        return *m_local;
    }
    const QDateTime &forDetector(const IndicatorEvent *detector)
    {
        return detector->readsTimeOnlyToLog() ? local() : utc();
    }

private:
    const qint64 m_msecs;
    LocalTradeTime &m_shared;
    std::optional<QDateTime> m_utc;
    std::optional<QDateTime> m_local;
};

namespace {

// Four floats side by side, one lane per detector, and the masks that
// comparing them gives (every bit of a lane set where it holds); a side's
// eight lanes take two of each.
using Floats = float __attribute__((vector_size(16)));
using Mask = int __attribute__((vector_size(16)));
constexpr int LanesPerVector = 4;

// Bit i set where lane i of the mask holds.
Q_ALWAYS_INLINE unsigned laneBits(const Mask &mask)
{
#if defined(__SSE__)
    return unsigned(__builtin_ia32_movmskps(reinterpret_cast<const Floats &>(mask)));
#else
    unsigned bits = 0;
    for (int lane = 0; lane < LanesPerVector; ++lane)
        bits |= unsigned(mask[lane] & 1) << lane;
    return bits;
#endif
}

// What passesQuietly does for one detector, for four detectors of rule R at
// once: an unknown level changes nothing, a trade that may fire is left to
// the detector, and any other becomes the last price. The lanes whose
// detectors must be asked.
template<IndicatorEvent::Rule R>
Q_ALWAYS_INLINE unsigned screenLanes(float *lastPrices, const Floats &level, const Mask &known, const Floats &trade)
{
    Floats last;
    std::memcpy(&last, lastPrices, sizeof last);
    const Mask fires = known & IndicatorEvent::mayFire<R>(last, level, trade);
    const Mask takes = known & ~fires;
    Mask lastBits;
    Mask tradeBits;
    std::memcpy(&lastBits, &last, sizeof lastBits);
    std::memcpy(&tradeBits, &trade, sizeof tradeBits);
    const Mask updated = (takes & tradeBits) | (~takes & lastBits);
    std::memcpy(lastPrices, &updated, sizeof updated);
    return laneBits(fires);
}

} // namespace

template<IndicatorEvent::Rule Crossing, IndicatorEvent::Rule Nearing>
void EventProcessor::screenSide(SideState &side, const float *levels, float price, unsigned *loudPeriods)
{
    static_assert(PeriodCount == 5 && Lanes == 2 * LanesPerVector, "five periods in two vectors");
    const Floats low = {levels[0], levels[1], levels[2], levels[3]};
    const Floats high = {levels[4], 0.0f, 0.0f, 0.0f};
    std::memcpy(side.level, &low, sizeof low);
    std::memcpy(side.level + LanesPerVector, &high, sizeof high);
    const Floats trade = Floats{} + price;
    const Mask knownLow = ~(low < IndicatorEvent::Epsilon);
    const Mask knownHigh = ~(high < IndicatorEvent::Epsilon);
    loudPeriods[0] = screenLanes<Crossing>(side.lastPrice[0], low, knownLow, trade)
        | screenLanes<Crossing>(side.lastPrice[0] + LanesPerVector, high, knownHigh, trade) << LanesPerVector;
    loudPeriods[1] = screenLanes<Nearing>(side.lastPrice[1], low, knownLow, trade)
        | screenLanes<Nearing>(side.lastPrice[1] + LanesPerVector, high, knownHigh, trade) << LanesPerVector;
}

void EventProcessor::processEvents(float price, int size, qint64 time)
{
    Q_UNUSED(size)

    float levels[2 * PeriodCount + 2];
    readLevels(levels);
    // A period's high and nearing-high detectors share the level; so do its
    // low and nearing-low detectors.
    unsigned loudPeriods[LevelGroupCount];
    screenSide<IndicatorEvent::Rule::High, IndicatorEvent::Rule::NearingHigh>(m_highs, levels, price, loudPeriods);
    screenSide<IndicatorEvent::Rule::Low, IndicatorEvent::Rule::NearingLow>(m_lows, levels + PeriodCount, price,
                                                                           loudPeriods + 2);
    m_resistanceState.level = levels[2 * PeriodCount];
    m_supportState.level = levels[2 * PeriodCount + 1];
    const bool resistanceLoud = !IndicatorEvent::passesQuietly<IndicatorEvent::Rule::High>(
            m_resistanceState.lastPrice, m_resistanceState.level, price);
    const bool supportLoud = !IndicatorEvent::passesQuietly<IndicatorEvent::Rule::Low>(
            m_supportState.lastPrice, m_supportState.level, price);
    // The trending detector sees every trade; its message, if any, goes out
    // after the groups' events.
    QString trending = m_trending->checkTriggeredAt(time, price);
    if ((loudPeriods[0] | loudPeriods[1] | loudPeriods[2] | loudPeriods[3]) == 0 && !resistanceLoud
        && !supportLoud && trending.isEmpty())
        return;
    runLoudTrade(price, time, loudPeriods, resistanceLoud, supportLoud, std::move(trending));
}

void EventProcessor::runLoudTrade(float price, qint64 time, const unsigned *loudPeriods, bool resistanceLoud,
                                  bool supportLoud, QString trending)
{
    TradeTime tradeTime(time, *m_localTradeTime);

    // Every detector sees every trade, even after another of its group has
    // fired, so that each keeps its own last price; the group's event is the
    // message of its highest type, the longest period.
    QString messages[LevelGroupCount];
    EventType types[LevelGroupCount] = {};
    bool anyFired = false;
    for (int group = 0; group < LevelGroupCount; ++group) {
        for (int period = 0; period < PeriodCount; ++period) {
            if (!(loudPeriods[group] & (1u << period)))
                continue;
            IndicatorEvent *const detector = m_levelGroups[group][period];
            QString message = detector->checkTriggered(tradeTime.forDetector(detector), price);
            if (message.isEmpty())
                continue;
            messages[group] = std::move(message);
            types[group] = detector->getType();
            anyFired = true;
        }
    }

    // The model's receivers may drop this processor from the store: it stays
    // until the trade is done.
    QSharedPointer<EventProcessor> self;
    const auto send = [&](const QString &message, EventType type) {
        if (!m_model || message.isEmpty())
            return;
        if (!self)
            self = sharedFromThis();
        m_model->addEvent(tradeTime.local(), message, type);
    };

    if (anyFired) {
        for (int group = 0; group < LevelGroupCount; ++group)
            send(messages[group], types[group]);
    }
    // The independent events in ascending type order, each sent at once.
    send(trending, m_trending->getType());
    if (resistanceLoud)
        send(m_resistance->checkTriggered(tradeTime.forDetector(m_resistance), price), m_resistance->getType());
    if (supportLoud)
        send(m_support->checkTriggered(tradeTime.forDetector(m_support), price), m_support->getType());
}
