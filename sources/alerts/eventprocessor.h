#pragma once

#include <QDateTime>
#include <QEnableSharedFromThis>
#include <QMap>
#include <QSharedPointer>

#include <listingid.h>

#include "eventtype.h"
#include "indicatorevent.h"

class AugurDataModel;
class EventsModel;
class ListingData;
class ListingDatastore;
class TrendingIndicatorEvent;

// Turns one listing's trades into market events. Before each trade every
// level detector gets its level (the period highs and lows from the listing
// store, resistance and support from the prediction-levels model); then the
// detectors run and their messages go to the listing's events model, at most
// one per group. Detector state lives as long as the processor. GUI thread
// only; no level is cached between trades, so level changes show at once.
//
// Held by QSharedPointer, the processor keeps itself alive while it hands
// events to the model, whose receivers may drop it from the store.
class EventProcessor : public QEnableSharedFromThis<EventProcessor>
{
public:
    // Detectors of one group in ascending type order: within a group the
    // highest type with a message wins.
    using DetectorMap = QMap<EventType, QSharedPointer<IndicatorEvent>>;

    EventProcessor(ListingDatastore *datastore, QSharedPointer<EventsModel> model, AugurDataModel *augurModel,
                   const ListingId &listingId);
    ~EventProcessor();

    EventProcessor(const EventProcessor &) = delete;
    EventProcessor &operator=(const EventProcessor &) = delete;

    // One trade: its price, its size (unused) and its time in ms since the
    // epoch, in arrival order.
    void processEvents(float price, int size, qint64 time);

    // The local date-time of the last trade instant that needed one. Making a
    // local date-time reads the time-zone rules (a file check and a mktime)
    // each time, and trades that fire events arrive in bursts on the same
    // millisecond; the processors of one store share it.
    struct LocalTradeTime
    {
        qint64 msecs = 0;
        QDateTime local;
    };
    void shareLocalTradeTime(const QSharedPointer<LocalTradeTime> &cache) { m_localTradeTime = cache; }

    // Hints for a trade of the listing that is coming shortly; they change
    // nothing. Step 0 asks the memory for the processor's own state, and
    // step 1, given once that has arrived, for what the trade reads through
    // it: the listing's record and the trending detector. The trade then
    // finds them in cache rather than waiting for each in turn.
    void prefetch(int step) const;

    ListingId getListingId() const { return m_listingId; }
    QSharedPointer<EventsModel> getModel() const { return m_model; }
    // The detector of one kind; null for a number outside the table.
    QSharedPointer<IndicatorEvent> getDetector(EventType type) const;

    static constexpr int PeriodCount = 5;  // day, 5 days, 10 days, 26 weeks, 52 weeks
    static constexpr int LevelGroupCount = 4; // highs, nearing highs, lows, nearing lows

private:
    class TradeTime;
    // The level and the last prices of one side's detectors (the highs and
    // the nearing highs, or the lows and the nearing lows, which share their
    // levels), their periods side by side in the order of the groups' types;
    // the lanes past the periods hold level 0 (unknown), which no trade
    // fires or changes.
    static constexpr int Lanes = 8;
    struct SideState
    {
        float level[Lanes] = {};
        float lastPrice[2][Lanes] = {}; // crossing, nearing
    };
    // Resistance's or support's.
    struct LevelState
    {
        float level = 0.0f;
        float lastPrice = 0.0f;
    };

    void setupEvents();
    // The ten period levels (highs, then lows), then resistance and support.
    void readLevels(float *levels) const;
    // Sets the levels of one side's detectors and takes the trade in for
    // those it certainly does not fire, as their passesQuietly would; for
    // each of the side's two groups, the bits of the periods whose detectors
    // must be asked (checkTriggered).
    template<IndicatorEvent::Rule Crossing, IndicatorEvent::Rule Nearing>
    static void screenSide(SideState &side, const float *levels, float price, unsigned *loudPeriods);
    // The rest of a trade that some detector must be asked about or that
    // gives a trending event: what processEvents does for nearly no trade.
    void runLoudTrade(float price, qint64 time, const unsigned *loudPeriods, bool resistanceLoud,
                      bool supportLoud, QString trending);

    // What a trade that fires nothing (nearly every trade) reads and writes
    // of the processor comes first and lies together, on a few cache lines:
    // the listing, where its levels come from, the trending detector, and
    // the last prices and levels of the other detectors, kept here rather
    // than in each detector so that such a trade touches no detector but the
    // trending one.
    ListingId m_listingId;
    // The listing's record, once the store has it: it keeps its address
    // while the store lives, which spares a table lookup per trade.
    mutable const ListingData *m_record = nullptr;
    ListingDatastore *m_datastore;
    AugurDataModel *m_augurModel;
    TrendingIndicatorEvent *m_trending = nullptr;
    // The cache lines of the record that a trade reads (its lock's first,
    // then those of the ten levels), counted from the record's first line,
    // for the hints of prefetch(): as many as there is room for.
    static constexpr int MaxRecordLines = 11;
    mutable quint8 m_recordLines[MaxRecordLines] = {};
    mutable quint8 m_recordLineCount = 0;
    LevelState m_resistanceState;
    LevelState m_supportState;
    SideState m_highs;
    SideState m_lows;

    QSharedPointer<EventsModel> m_model;
    QSharedPointer<LocalTradeTime> m_localTradeTime;
    DetectorMap m_independentEvents;
    DetectorMap m_highEvents;
    DetectorMap m_nearingHighEvents;
    DetectorMap m_lowEvents;
    DetectorMap m_nearingLowEvents;
    // Created and kept, but never fed or run: no VWAP events exist yet.
    DetectorMap m_vwapEvents;

    // The maps above own the detectors; these plain views of them, in the
    // maps' order, keep the per-trade code free of map walks. The level
    // groups' detectors are asked only when their state says a trade may
    // fire.
    IndicatorEvent *m_levelGroups[LevelGroupCount][PeriodCount] = {};
    IndicatorEvent *m_resistance = nullptr;
    IndicatorEvent *m_support = nullptr;
};
