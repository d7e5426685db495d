#include "listingdatastore.h"

#include "initialdataprocessor.h"
#include "realtimedataprocessor.h"
#include "runnable.h"
#include "simplelistingfieldenum.h"
#include "storelockers.h"
#include "storevalues.h"
#include "timezone.h"

#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

using F = SimpleListingFieldEnum;

namespace {

// Queued connections carry listing ids, and QML hands them on as their
// decimal text (a listing id converts to it in a QVariant).
void registerListingIdType()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<ListingId>("ListingId");
        QMetaType::registerConverter<ListingId, QString>(&ListingId::operator QString);
    });
}

constexpr qint64 MinuteMs = 60000;
constexpr qint64 IntervalLengths[ListingDatastore::IntervalCount] = {
    60000, 300000, 900000, 1800000, 3600000, 86400000,
};

// Where a closed bar of each interval comes from (the close is always Last).
struct BarSource
{
    int high;
    int low;
    int open;
    int volume;
};
constexpr BarSource BarSources[ListingDatastore::IntervalCount] = {
    {F::eHigh1Min, F::eLow1Min, F::eOpen1Min, F::eVolume1Min},
    {F::eHigh5Min, F::eLow5Min, F::eOpen5Min, F::eVolume5Min},
    {F::eHigh15Min, F::eLow15Min, F::eOpen15Min, F::eVolume15Min},
    {F::eHigh30Min, F::eLow30Min, F::eOpen30Min, F::eVolume30Min},
    {F::eHigh60Min, F::eLow60Min, F::eOpen60Min, F::eVolume60Min},
    {F::eHigh, F::eLow, F::eDayOpen, F::eVolume},
};
// The intraday rows follow the trades of their interval only (the daily row
// is the day's own High, Low, Open and Volume).
constexpr int IntradayIntervals = 5;

// An interval close walks bars spread over the whole heap, far more than the
// caches hold, and would wait for memory at every column. The next
// listings' bars are asked for ahead instead. A column's heap block is found
// without reading it (a QVector holds nothing but the pointer to it); a
// prefetch of a wrong address is harmless.
template<class T>
const char *blockOf(const QVector<T> &column)
{
    static_assert(sizeof(QVector<T>) == sizeof(const char *), "a QVector is one pointer");
    const char *block;
    std::memcpy(&block, static_cast<const void *>(&column), sizeof block);
    return block;
}

void prefetchBytes(const void *start, size_t bytes)
{
    const char *from = static_cast<const char *>(start);
    for (size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(from + offset, 1);
}

// The block of a column about to grow by one past `required`; of a long
// one only the start, the rest streams in once the copy reaches it.
template<class T>
void prefetchColumn(const QVector<T> &column, int required)
{
    constexpr size_t Most = 1024;
    prefetchBytes(blockOf(column), std::min(Most, sizeof(QArrayData) + size_t(required + 1) * sizeof(T)));
}

} // namespace

qint64 ListingDatastore::intervalLength(int intervalIndex)
{
    if (intervalIndex < 0 || intervalIndex >= IntervalCount)
        return 0;
    return IntervalLengths[intervalIndex];
}

ListingDatastore::ListingDatastore(QObject *owner, int processingLanes)
    : QObject(owner)
    , m_owner(owner)
    , m_changeTimer(this)
{
    qRegisterMetaType<FieldValueMap>("FieldValueMap");
    qRegisterMetaType<DataPacketBatchPtr>("DataPacketBatchPtr");
    registerListingIdType();
    qRegisterMetaType<QList<int>>("QList<int>");

    // The initial-data processor reads the dependency table when it is made.
    setupFieldDependencies();
    m_initialProcessor = std::make_unique<InitialDataProcessor>(this);
    m_realTimeProcessor = new RealTimeDataProcessor(this, processingLanes);

    connect(this, &ListingDatastore::sendDataToProcessing, m_realTimeProcessor,
            &RealTimeDataProcessor::processBatch);
    m_changeTimer.setSingleShot(true);
    connect(&m_changeTimer, &QTimer::timeout, this, &ListingDatastore::onEmitSignalsTimer);

    RunnableHelper::run(m_realTimeProcessor);
}

ListingDatastore::~ListingDatastore()
{
    m_changeTimer.stop();
    // The processor works on this store's records: end its thread, after the
    // packets already queued for it, and delete it once the thread has ended,
    // before anything here is freed. The thread object deletes itself later,
    // on this thread, so it outlives the wait.
    QThread *thread = m_realTimeProcessor->thread();
    QMetaObject::invokeMethod(m_realTimeProcessor, "stop", Qt::QueuedConnection);
    thread->wait();
    delete m_realTimeProcessor;
    m_realTimeProcessor = nullptr;

    m_today.clear();
    m_previousDay.clear();
    m_records.clear();
    qDeleteAll(m_intervalBars);
}

void ListingDatastore::setupFieldDependencies()
{
    // A last price beyond a period's high or low moves that extreme first,
    // so what is off it is measured from the extreme just made (0 off), and
    // a record read back from the previous-day file derives what was shown.
    m_fieldDependencies.insert(F::eLast,
                               {F::e5DayHigh, F::e10DayHigh, F::e20DayHigh, F::e40DayHigh, F::e26WeekHigh,
                                F::e52WeekHigh, F::e5DayLow, F::e10DayLow, F::e20DayLow, F::e40DayLow,
                                F::e26WeekLow, F::e52WeekLow, F::eX5SMA, F::eX10SMA, F::eX15SMA, F::eX20SMA,
                                F::eX30SMA, F::eX60SMA, F::ePercOffHigh, F::ePercOffLow, F::ePercOff52H,
                                F::ePercOff52L, F::ePercOffOpen, F::eOffHigh, F::eOffLow, F::eOff52H, F::eOff52L,
                                F::eOffOpen, F::eAbsChg, F::ePercAbsChg, F::ePullback, F::eReclimb, F::eMoneyFlow,
                                F::eNetChange, F::eTrades, F::ePercChg3Days, F::ePercChg5Days, F::eChg5Days});
    m_fieldDependencies.insert(F::eVolume, {F::eX5ADV, F::eX10ADV, F::eX15ADV, F::eX20ADV, F::eX30ADV, F::eX60ADV,
                                            F::eMoneyFlow, F::eTurnover});
    m_fieldDependencies.insert(F::eDayRange, {F::eX5ADR, F::eX10ADR, F::eX15ADR, F::eX20ADR, F::eX30ADR, F::eX60ADR,
                                              F::eDailyVolatility});
    // A new High or Low changes the day range first, then what is measured
    // against it, so the volatility and the range ratios never lag behind.
    const QVector<int> rangeFollowers = {F::eDayRange, F::eDailyVolatility, F::eX5ADR, F::eX10ADR,
                                         F::eX15ADR, F::eX20ADR, F::eX30ADR, F::eX60ADR};
    m_fieldDependencies.insert(F::eHigh, QVector<int>{F::ePercOffHigh, F::eOffHigh, F::ePullback, F::eReclimb,
                                                      F::eMoneyFlow} + rangeFollowers);
    m_fieldDependencies.insert(F::eLow, QVector<int>{F::ePercOffLow, F::eOffLow, F::ePullback, F::eReclimb,
                                                     F::eMoneyFlow} + rangeFollowers);
    m_fieldDependencies.insert(F::ePrevDayClose, {F::ePercAbsChg, F::eAbsChg, F::eMoneyFlow, F::eNetChange});
}

ListingData *ListingDatastore::findRecord(int day, const ListingId &listingId) const
{
    StoreReadLocker locker(&m_storeLock);
    return table(day).value(listingId, nullptr);
}

ListingData *ListingDatastore::todayRecord(const ListingId &listingId) const
{
    return findRecord(Today, listingId);
}

ListingData *ListingDatastore::insertRecord(int day, const ListingId &listingId)
{
    ListingData *record = m_records.create();
    ListingIndicatorHook *hook = nullptr;
    {
        StoreMutexLocker indicatorLocker(&m_indicatorMutex);
        {
            StoreWriteLocker locker(&m_storeLock);
            (day == Today ? m_today : m_previousDay).insert(listingId, record);
        }
        resetIndicatorRecords(listingId);
        hook = m_hook;
    }
    // The fresh bars are claimed by no field yet: without this a listing
    // that arrives after a field came to cover it would never get a value.
    // The hook takes the indicator mutex itself.
    if (hook)
        hook->listingInserted(listingId);
    noteClassificationChange();
    return record;
}

void ListingDatastore::resetIndicatorRecords(const ListingId &listingId)
{
    IntervalBars *&bars = m_intervalBars[listingId];
    delete bars;
    bars = new IntervalBars;
}

ListingData *ListingDatastore::recordForSnapshot(int day, const ListingId &listingId)
{
    ListingData *record = findRecord(day, listingId);
    return record ? record : insertRecord(day, listingId);
}

void ListingDatastore::indexSymbol(const ListingId &listingId)
{
    const QString symbol = m_initialProcessor->takeSymbolToIndex();
    if (!symbol.isEmpty()) {
        StoreWriteLocker locker(&m_storeLock);
        m_symbolIndex.insert(symbol, listingId);
    }
}

void ListingDatastore::setValues(const FieldValueMap &values, const ListingId &listingId, int day)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (day != Today && day != PreviousDay)
        return;
    ListingData *record = recordForSnapshot(day, listingId);
    {
        StoreWriteLocker locker(record->getLock());
        m_initialProcessor->processData(values, listingId, record);
    }
    noteClassificationChange();
    indexSymbol(listingId);
}

void ListingDatastore::setValues(const DataPacket &packet)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (packet.day != Today && packet.day != PreviousDay)
        return;
    ListingData *record = recordForSnapshot(packet.day, packet.listingId);
    {
        StoreWriteLocker locker(record->getLock());
        m_initialProcessor->processData(packet.values, packet.listingId, record);
    }
    noteClassificationChange();
    indexSymbol(packet.listingId);
}

void ListingDatastore::setLiveValues(const FieldValueMap &values, const ListingId &listingId, int packetType)
{
    DataPacketBatchPtr packet = DataPacketBatchPtr::create();
    packet->addPacket(listingId, packetType, Today, values);
    setLiveValues(packet);
}

void ListingDatastore::setLiveValues(const DataPacketBatchPtr &packets)
{
    if (!packets || packets->isEmpty())
        return;
    emit sendDataToProcessing(packets);
}

void ListingDatastore::finishProcessingInitialData()
{
    Q_ASSERT(QThread::currentThread() == thread());
    SimpleListingFieldEnum::fillSectors(m_initialProcessor->getSectors());
    emit symbolsUpdated();
}

void ListingDatastore::setEmitSignals(bool emitSignals)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_emitSignals = emitSignals;
    startEventTimer();
}

int ListingDatastore::changePeriodAt(const QTime &newYorkTime)
{
    static const QTime coreStart(9, 45);
    static const QTime coreEnd(15, 30);
    return (newYorkTime > coreStart && newYorkTime < coreEnd) ? 300 : 1000;
}

void ListingDatastore::startEventTimer()
{
    if (!m_emitSignals) {
        m_realTimeProcessor->clearUpdates();
        return;
    }
    // One timer: a second setEmitSignals(true) re-arms it instead of
    // starting a second chain.
    m_changeTimer.start(changePeriodAt(TimeZone::currentMarketWallTime().time()));
}

void ListingDatastore::onEmitSignalsTimer()
{
    // The processor makes the batch on its thread, between two packets if it
    // has a backlog, and hands it back (emitBatch), which also arms the next
    // period.
    m_realTimeProcessor->requestPublish();
}

void ListingDatastore::emitBatch(const QSharedPointer<RealTimeDataProcessor::Updates> &updates)
{
    Q_ASSERT(QThread::currentThread() == thread());
    emitUpdates(*updates);
    m_realTimeProcessor->disposeOf(updates);
    startEventTimer();
}

int ListingDatastore::emitPendingChanges()
{
    Q_ASSERT(QThread::currentThread() == thread());
    const QSharedPointer<RealTimeDataProcessor::Updates> updates(m_realTimeProcessor->takeUpdates());
    const int emitted = emitUpdates(*updates);
    m_realTimeProcessor->disposeOf(updates);
    return emitted;
}

int ListingDatastore::emitUpdates(const RealTimeDataProcessor::Updates &updates)
{
    Q_ASSERT(QThread::currentThread() == thread());
    int emitted = 0;
    for (auto it = updates.cbegin(); it != updates.cend(); ++it) {
        if (it->isEmpty())
            continue;
        // The lists are handed on as they are: no copy per listing.
        emit valuesChanged(it.key(), it->fieldIds(), it->values());
        ++emitted;
    }
    return emitted;
}

QVariant ListingDatastore::getValue(const ListingId &listingId, int fieldId, int day) const
{
    if (fieldId < 0)
        return QVariant();
    const ListingData *record = findRecord(day == Today ? Today : PreviousDay, listingId);
    if (!record)
        return QVariant();
    StoreReadLocker locker(record->getLock());
    if (fieldId >= F::eCount)
        return record->getTIField(fieldId);
    return record->getSimpleField(fieldId);
}

ListingId ListingDatastore::getListingId(const QString &symbol, bool) const
{
    StoreReadLocker locker(&m_storeLock);
    return m_symbolIndex.value(symbol, ListingId());
}

QList<ListingId> ListingDatastore::getListingIds(const QString &symbol) const
{
    StoreReadLocker locker(&m_storeLock);
    const auto it = m_symbolIndex.constFind(symbol);
    if (it == m_symbolIndex.cend())
        return {};
    return {it.value()};
}

bool ListingDatastore::validSymbolName(const QString &symbol) const
{
    StoreReadLocker locker(&m_storeLock);
    return m_symbolIndex.contains(symbol);
}

QList<ListingId> ListingDatastore::getAllListings() const
{
    StoreReadLocker locker(&m_storeLock);
    return m_symbolIndex.values();
}

QList<ListingId> ListingDatastore::listingIds(int day) const
{
    StoreReadLocker locker(&m_storeLock);
    return table(day == Today ? Today : PreviousDay).keys();
}

bool ListingDatastore::hasEarnings(EarningsInterval interval, const QString &symbol) const
{
    StoreReadLocker locker(&m_storeLock);
    const auto it = m_earnings.constFind(interval);
    return it != m_earnings.cend() && it->contains(symbol);
}

void ListingDatastore::addToEarnings(ListingDatastore::EarningsInterval interval, const QString &symbol)
{
    if (interval < Within24Hours || interval > Within72Hours)
        return;
    StoreWriteLocker locker(&m_storeLock);
    // A symbol within the narrower window is also within every wider one.
    for (int window = interval; window <= Within72Hours; ++window)
        m_earnings[window].insert(symbol);
}

void ListingDatastore::addToEarnings(ListingDatastore::EarningsInterval interval, const QStringList &symbols)
{
    for (const QString &symbol : symbols)
        addToEarnings(interval, symbol);
}

ListingDatastore::const_iterator ListingDatastore::begin(int day) const
{
    Q_ASSERT(QThread::currentThread() == thread());
    return const_iterator(table(day == Today ? Today : PreviousDay).cbegin());
}

ListingDatastore::const_iterator ListingDatastore::end(int day) const
{
    Q_ASSERT(QThread::currentThread() == thread());
    return const_iterator(table(day == Today ? Today : PreviousDay).cend());
}

QVector<QPair<ListingId, ListingData>> ListingDatastore::copyPrevDayData() const
{
    QVector<QPair<ListingId, ListingData>> copy;
    StoreReadLocker locker(&m_storeLock);
    copy.reserve(m_previousDay.size());
    for (auto it = m_previousDay.cbegin(); it != m_previousDay.cend(); ++it) {
        StoreReadLocker recordLocker(it.value()->getLock());
        copy.append(qMakePair(it.key(), *it.value()));
    }
    return copy;
}

// --- Indicator intervals -----------------------------------------------------

void ListingDatastore::setIndicatorHook(ListingIndicatorHook *hook)
{
    Q_ASSERT(QThread::currentThread() == thread());
    StoreMutexLocker locker(&m_indicatorMutex);
    m_hook = hook;
}

ListingIndicatorHook *ListingDatastore::indicatorHook() const
{
    StoreMutexLocker locker(&m_indicatorMutex);
    return m_hook;
}

// The field parameter is destroyed by the caller, which knows its type, so
// the store itself never needs the indicator classes.
TIFieldSubscription *ListingDatastore::addTIFieldForListingSet(std::unique_ptr<TIListingField> field,
                                                               QSet<ListingId> listings)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Registration calls back into the store and takes the indicator mutex
    // itself: it is not held across the call.
    ListingIndicatorHook *hook = indicatorHook();
    if (!hook) {
        qWarning() << "An indicator field was asked for before indicator computation was available; it is ignored.";
        return nullptr;
    }
    return hook->addTIFieldForListingSet(field, listings);
}

TIFieldSubscription *ListingDatastore::addTIFieldForAllListings(std::unique_ptr<TIListingField> field)
{
    Q_ASSERT(QThread::currentThread() == thread());
    ListingIndicatorHook *hook = indicatorHook();
    if (!hook) {
        qWarning() << "An indicator field was asked for before indicator computation was available; it is ignored.";
        return nullptr;
    }
    return hook->addTIFieldForAllListings(field);
}

ListingDatastore::TIPerListingData *ListingDatastore::tiPerListingData(int intervalIndex,
                                                                       const ListingId &listingId) const
{
    if (intervalIndex < 0 || intervalIndex >= IntervalCount)
        return nullptr;
    IntervalBars *bars = m_intervalBars.value(listingId, nullptr);
    return bars ? &bars->intervals[intervalIndex] : nullptr;
}

QList<ListingId> ListingDatastore::tiListingIds(int intervalIndex) const
{
    if (intervalIndex < 0 || intervalIndex >= IntervalCount)
        return {};
    return m_intervalBars.keys();
}

void ListingDatastore::reserveForCloses(TIPerListingData &data)
{
    // Room for the bars kept and the one a close appends before the oldest
    // is dropped: the columns then never grow again. Left to grow by
    // doubling, they would take up to twice the bars kept, for good.
    if (data.close.size() < data.close.capacity())
        return;
    const int room = qMax(data.required, data.barCount()) + 1;
    for (QVector<float> *column : {&data.open, &data.close, &data.high, &data.low, &data.volume})
        column->reserve(room);
    data.time.reserve(room);
}

namespace {

// A column's bars in a block of `room` (none at all for 0): removing bars
// keeps a vector's block, and a listing's bars may once have been sized for a
// field that has gone since.
template<class T>
void shrinkColumn(QVector<T> &column, int room)
{
    if (room == 0) {
        column = QVector<T>();
        return;
    }
    QVector<T> kept;
    kept.reserve(room);
    kept.resize(column.size());
    std::copy(column.cbegin(), column.cend(), kept.begin());
    column = std::move(kept);
}

} // namespace

void ListingDatastore::removeExcessData(TIPerListingData &data)
{
    const int keep = qMax(0, data.required);
    const int excess = data.barCount() - keep;
    if (excess > 0) {
        data.open.remove(0, excess);
        data.close.remove(0, excess);
        data.high.remove(0, excess);
        data.low.remove(0, excess);
        data.volume.remove(0, excess);
        data.time.remove(0, excess);
    }
    // The bars kept and the one a close appends (reserveForCloses) are all
    // the room a listing needs; more was sized for fields that no longer
    // cover it, and goes back to the heap.
    const int room = keep == 0 ? 0 : keep + 1;
    if (data.close.capacity() <= room && data.time.capacity() <= room)
        return;
    for (QVector<float> *column : {&data.open, &data.close, &data.high, &data.low, &data.volume})
        shrinkColumn(*column, room);
    shrinkColumn(data.time, room);
}

void ListingDatastore::start()
{
    Q_ASSERT(QThread::currentThread() == thread());
    StoreMutexLocker locker(&m_indicatorMutex);
    m_intervalEnd = firstIntervalEnd();
    m_clockStarted = true;
    updateClockQuietUntil();
}

qint64 ListingDatastore::firstIntervalEnd() const
{
    // The next whole minute strictly after now and after the latest trade.
    const qint64 from = qMax(TimeZone::currentMSecsSinceEpoch(), m_latestTradeTime);
    return from + MinuteMs - (from % MinuteMs);
}

qint64 ListingDatastore::firstOpenBarStart(int intervalIndex) const
{
    const qint64 length = intervalLength(intervalIndex);
    if (length <= 0)
        return 0;
    // Not started yet, the clock starts no earlier than it would now.
    const qint64 end = m_clockStarted ? m_intervalEnd : firstIntervalEnd();
    // Boundaries close in order from the interval end on: the first one of
    // this interval at or after it closes the oldest bar still open.
    const qint64 intoInterval = end % length;
    const qint64 boundary = intoInterval == 0 ? end : end + length - intoInterval;
    return boundary - length;
}

void ListingDatastore::updateClockQuietUntil()
{
    m_clockQuietUntil.store(m_clockStarted ? qMin(m_latestTradeTime, m_intervalEnd) : m_latestTradeTime,
                            std::memory_order_relaxed);
}

qint64 ListingDatastore::intervalEnd() const
{
    StoreMutexLocker locker(&m_indicatorMutex);
    return m_intervalEnd;
}

qint64 ListingDatastore::latestTradeTime() const
{
    StoreMutexLocker locker(&m_indicatorMutex);
    return m_latestTradeTime;
}

bool ListingDatastore::isTooFarAhead(qint64 tradeTime)
{
    // Near what the clock already knows: no need to read the system clock,
    // which would cost more than the rest of the step on every trade.
    const qint64 known = qMax(m_latestTradeTime, m_intervalEnd);
    if (known > 0 && tradeTime <= known + FutureTradeToleranceMs)
        return false;
    // The instant alone: no conversion to local time on the processor's
    // thread.
    const qint64 now = TimeZone::currentMSecsSinceEpoch();
    if (tradeTime <= now + FutureTradeToleranceMs)
        return false;
    if (!m_futureTradeLogged) {
        m_futureTradeLogged = true;
        qWarning().noquote() << QStringLiteral("Trade time %1 lies more than %2 minutes ahead of the market clock; "
                                               "the indicator intervals ignore such times (logged once).")
                                    .arg(tradeTime)
                                    .arg(FutureTradeToleranceMs / 60000);
    }
    return true;
}

void ListingDatastore::advanceIntervalClock(qint64 tradeTime)
{
    // Most trades are no later than one already seen and than the interval
    // end: they would take the mutex only to change nothing. The value is
    // only a bound: nothing read under the mutex is read here.
    if (tradeTime <= m_clockQuietUntil.load(std::memory_order_relaxed))
        return;
    QVector<ListingIndicatorHook::Value> computed;
    {
        StoreMutexLocker locker(&m_indicatorMutex);
        if (isTooFarAhead(tradeTime))
            return;
        if (tradeTime > m_latestTradeTime)
            m_latestTradeTime = tradeTime;
        // Before start() there is no boundary to close. Every boundary the
        // trade lies past closes, oldest first. Within one such step a later
        // boundary of an interval that has closed already saw no trade: its
        // intraday fields were reset at the first close (no bar), and the day
        // fields, which are never reset, would only repeat the same day's bar.
        // So each interval closes at most once per step, and once all of them
        // have, the end moves straight to the first boundary not before the
        // trade.
        if (m_clockStarted && tradeTime > m_intervalEnd) {
            bool closedInStep[IntervalCount] = {};
            int closedCount = 0;
            while (tradeTime > m_intervalEnd) {
                bool closing[IntervalCount];
                bool anyClosing = false;
                for (int i = 0; i < IntervalCount; ++i) {
                    closing[i] = !closedInStep[i] && m_intervalEnd % IntervalLengths[i] == 0;
                    if (closing[i]) {
                        closedInStep[i] = true;
                        ++closedCount;
                        anyClosing = true;
                    }
                }
                if (anyClosing)
                    computed += closeIntervals(m_intervalEnd, closing, ResetMarks::OnThisThread);
                if (closedCount == IntervalCount) {
                    const qint64 intoMinute = tradeTime % MinuteMs;
                    m_intervalEnd = intoMinute == 0 ? tradeTime : tradeTime + MinuteMs - intoMinute;
                    break;
                }
                m_intervalEnd += MinuteMs;
            }
        }
        updateClockQuietUntil();
    }
    // Receivers may call back into the store, so the mutex is released first.
    announceTIValues(std::move(computed));
}

bool ListingDatastore::advanceIntervalClockWithinInterval(qint64 latestTradeTime)
{
    // Started, the quiet bound lies at or before the interval's end; not
    // started, the clock closes nothing.
    if (latestTradeTime <= m_clockQuietUntil.load(std::memory_order_relaxed))
        return true;
    StoreMutexLocker locker(&m_indicatorMutex);
    if ((m_clockStarted && latestTradeTime > m_intervalEnd) || isTooFarAhead(latestTradeTime))
        return false;
    if (latestTradeTime > m_latestTradeTime)
        m_latestTradeTime = latestTradeTime;
    updateClockQuietUntil();
    return true;
}

QVector<ListingIndicatorHook::Value> ListingDatastore::closeCurrentTICalculationIntervals(qint64 boundary)
{
    bool closing[IntervalCount];
    for (int i = 0; i < IntervalCount; ++i)
        closing[i] = boundary % IntervalLengths[i] == 0;
    // Not inside a trade: the processor's thread may be busy with packets.
    return closeIntervals(boundary, closing, ResetMarks::OnProcessorThread);
}

QVector<ListingIndicatorHook::Value> ListingDatastore::closeIntervals(qint64 boundary,
                                                                      const bool (&closing)[IntervalCount],
                                                                      ResetMarks resetMarks)
{
    int closingSet = 0;
    for (int i = 0; i < IntervalCount; ++i)
        closingSet |= closing[i] ? 1 << i : 0;
    if (closingSet == 0)
        return {};

    // Sized as the last close of the same intervals was: growing a vector
    // of a whole market's values step by step would copy it many times.
    QVector<ListingIndicatorHook::Value> values;
    values.reserve(m_closeValueCounts[closingSet]);
    // The fields a listing's reset changed; at most four per intraday interval.
    int resetFields[4 * IntradayIntervals];
    // The resets to hand to the processor's thread, when this is not it.
    struct PostedReset
    {
        ListingId listingId;
        ListingData *record;
        QVector<int> fields;
    };
    QVector<PostedReset> postedResets;
    StoreReadLocker storeLocker(&m_storeLock);
    // Two listings ahead the bars are looked up, one ahead their columns
    // are prefetched. A record made only to receive indicator values has no
    // bars.
    const auto end = m_today.cend();
    auto it = m_today.cbegin();
    auto ahead = it == end ? end : std::next(it);
    IntervalBars *intervalBarsAhead[2] = {
        it == end ? nullptr : m_intervalBars.value(it.key(), nullptr),
        ahead == end ? nullptr : m_intervalBars.value(ahead.key(), nullptr),
    };
    for (; it != end; ++it) {
        ListingData *record = it.value();
        const ListingId listingId = it.key();
        IntervalBars *intervalBars = intervalBarsAhead[0];
        intervalBarsAhead[0] = intervalBarsAhead[1];
        intervalBarsAhead[1] = nullptr;
        if (ahead != end && ++ahead != end) {
            intervalBarsAhead[1] = m_intervalBars.value(ahead.key(), nullptr);
            if (intervalBarsAhead[1])
                prefetchBytes(intervalBarsAhead[1], sizeof(IntervalBars));
        }
        if (const IntervalBars *next = intervalBarsAhead[0]) {
            for (int i = 0; i < IntervalCount; ++i) {
                const TIPerListingData &bars = next->intervals[i];
                if (!closing[i] || bars.required == 0)
                    continue;
                for (const QVector<float> *column : {&bars.open, &bars.high, &bars.low, &bars.close, &bars.volume})
                    prefetchColumn(*column, bars.required);
                prefetchColumn(bars.time, bars.required);
            }
        }
        bool appended = false;
        int resetCount = 0;
        {
            StoreWriteLocker recordLocker(record->getLock());
            for (int i = 0; i < IntervalCount; ++i) {
                if (!closing[i])
                    continue;
                const BarSource &source = BarSources[i];
                TIPerListingData *bars = intervalBars ? &intervalBars->intervals[i] : nullptr;
                if (bars && bars->required != 0) {
                    const qint64 volume = StoreValues::toLong(record->getSimpleFieldVariant(source.volume));
                    if (volume != 0) {
                        reserveForCloses(*bars);
                        bars->open.append(record->getSimpleFieldVariant(source.open).asFloat());
                        bars->high.append(record->getSimpleFieldVariant(source.high).asFloat());
                        bars->low.append(record->getSimpleFieldVariant(source.low).asFloat());
                        bars->close.append(record->getSimpleFieldVariant(F::eLast).asFloat());
                        bars->volume.append(float(volume));
                        bars->time.append(boundary - IntervalLengths[i]);
                        removeExcessData(*bars);
                        m_updatedBars[i].append({listingId, bars});
                        appended = true;
                    }
                }
                if (i >= IntradayIntervals)
                    continue;
                // The bars are taken from these fields, so each must hold
                // one interval only: the next starts without a high, low
                // or open, and with no volume traded yet.
                for (int field : {source.high, source.low, source.open}) {
                    if (!record->getSimpleFieldVariant(field).isNull()) {
                        record->setSimpleFieldVariant(field, Variant());
                        resetFields[resetCount++] = field;
                    }
                }
                const Variant &volume = record->getSimpleFieldVariant(source.volume);
                if (volume.isNull() || StoreValues::toLong(volume) != 0) {
                    const bool heldVolume = !volume.isNull();
                    record->setSimpleFieldVariant(source.volume, Variant(0));
                    if (heldVolume)
                        resetFields[resetCount++] = source.volume;
                }
            }
        }
        // The processor's mutex is the innermost lock: taken only once
        // the record's lock is released.
        if (resetCount != 0) {
            if (resetMarks == ResetMarks::OnThisThread)
                m_realTimeProcessor->markChanged(listingId, record, resetFields, resetCount);
            else
                postedResets.append({listingId, record, QVector<int>(resetFields, resetFields + resetCount)});
        }
        if (appended) {
            m_closedListings.append({listingId, record});
            if (m_closedListings.size() == ClosedListingsPerPass)
                computeClosedListings(closing, values);
        }
    }
    computeClosedListings(closing, values);
    m_closeValueCounts[closingSet] = values.size();
    if (!postedResets.isEmpty()) {
        RealTimeDataProcessor *processor = m_realTimeProcessor;
        auto mark = [processor, postedResets] {
            for (const PostedReset &reset : postedResets)
                processor->markChanged(reset.listingId, reset.record, reset.fields.constData(), reset.fields.size());
        };
        QMetaObject::invokeMethod(processor, std::move(mark), Qt::QueuedConnection);
    }
    return values;
}

void ListingDatastore::computeClosedListings(const bool (&closing)[IntervalCount],
                                             QVector<ListingIndicatorHook::Value> &values)
{
    // The whole market's bars are far more than the processor's caches
    // hold: computed a few listings at a time, the bars just appended to
    // are still in them.
    int valuesBegin[IntervalCount];
    int valuesEnd[IntervalCount];
    for (int i = 0; i < IntervalCount; ++i) {
        valuesBegin[i] = values.size();
        if (m_hook && closing[i] && !m_updatedBars[i].isEmpty())
            m_hook->computeClosedInterval(i, m_updatedBars[i], values);
        valuesEnd[i] = values.size();
    }
    storeClosedValues(values, valuesBegin, valuesEnd);
    m_closedListings.clear();
    for (auto &updated : m_updatedBars)
        updated.clear();
}

void ListingDatastore::storeClosedValues(const QVector<ListingIndicatorHook::Value> &values,
                                         const int (&valuesBegin)[IntervalCount],
                                         const int (&valuesEnd)[IntervalCount])
{
    // Each interval's values follow the closed listings' order, a listing's
    // values together: walking all intervals in step with the closed
    // listings writes each record under one lock, with no look-up.
    int next[IntervalCount];
    std::copy(std::begin(valuesBegin), std::end(valuesBegin), std::begin(next));
    for (const ClosedListing &closed : qAsConst(m_closedListings)) {
        bool hasValues = false;
        for (int i = 0; i < IntervalCount && !hasValues; ++i)
            hasValues = next[i] < valuesEnd[i] && values.at(next[i]).listingId == closed.listingId;
        if (!hasValues)
            continue;
        StoreWriteLocker locker(closed.record->getLock());
        for (int i = 0; i < IntervalCount; ++i) {
            for (; next[i] < valuesEnd[i] && values.at(next[i]).listingId == closed.listingId; ++next[i])
                closed.record->setTIField(values.at(next[i]).fieldId, Variant(values.at(next[i]).value));
        }
    }
    // A hook that gave its values in another order still has them stored,
    // one look-up each (the caller holds the store lock).
    for (int i = 0; i < IntervalCount; ++i) {
        for (; next[i] < valuesEnd[i]; ++next[i]) {
            const ListingIndicatorHook::Value &value = values.at(next[i]);
            if (ListingData *record = m_today.value(value.listingId, nullptr)) {
                StoreWriteLocker locker(record->getLock());
                record->setTIField(value.fieldId, Variant(value.value));
            }
        }
    }
}

void ListingDatastore::announceTIValues(QVector<ListingIndicatorHook::Value> values)
{
    if (values.isEmpty())
        return;
    if (QThread::currentThread() == thread()) {
        for (const ListingIndicatorHook::Value &value : values)
            emit valuesChanged(value.listingId, QList<int>{value.fieldId}, QList<QVariant>{QVariant(value.value)});
        return;
    }
    // Emitted on the store's own thread, like every other valuesChanged: a
    // receiver connected directly never runs on the processor's thread.
    // The values move with the call: no copy of them stays on this thread
    // to be let go of while the store's thread reads them.
    auto announce = [this, values = std::move(values)] { announceTIValues(values); };
    QMetaObject::invokeMethod(this, std::move(announce), Qt::QueuedConnection);
}

void ListingDatastore::storeTIValue(const ListingId &listingId, int fieldId, float value)
{
    ListingData *record = findRecord(Today, listingId);
    if (!record) {
        // Only the GUI thread inserts into the tables. The listing keeps the
        // bars it has: this record only receives indicator values.
        if (QThread::currentThread() != thread())
            return;
        record = m_records.create();
        StoreWriteLocker locker(&m_storeLock);
        m_today.insert(listingId, record);
    }
    StoreWriteLocker locker(record->getLock());
    record->setTIField(fieldId, Variant(value));
}

void ListingDatastore::removeTIValue(const ListingId &listingId, int fieldId)
{
    if (ListingData *record = findRecord(Today, listingId)) {
        StoreWriteLocker locker(record->getLock());
        record->removeTIField(fieldId);
    }
}

void ListingDatastore::removeTIValueEverywhere(int fieldId)
{
    StoreReadLocker storeLocker(&m_storeLock);
    for (ListingData *record : qAsConst(m_today)) {
        StoreWriteLocker locker(record->getLock());
        record->removeTIField(fieldId);
    }
}
