#pragma once

#include <QDateTime>
#include <QMap>
#include <QSharedPointer>

#include <listingid.h>

#include "eventtype.h"

class AugurDataModel;
class EventsModel;
class IndicatorEvent;
class ListingData;
class ListingDatastore;
class TrendingIndicatorEvent;

// Turns one listing's trades into market events. Before each trade every
// level detector gets its level (the period highs and lows from the listing
// store, resistance and support from the prediction-levels model); then the
// detectors run and their messages go to the listing's events model, at most
// one per group. Detector state lives as long as the processor. GUI thread
// only; no level is cached between trades, so level changes show at once.
class EventProcessor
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

    ListingId getListingId() const { return m_listingId; }
    QSharedPointer<EventsModel> getModel() const { return m_model; }
    // The detector of one kind; null for a number outside the table.
    QSharedPointer<IndicatorEvent> getDetector(EventType type) const;

    static constexpr int PeriodCount = 5;  // day, 5 days, 10 days, 26 weeks, 52 weeks
    static constexpr int LevelGroupCount = 4; // highs, nearing highs, lows, nearing lows

private:
    void setupEvents();
    // The ten period levels (highs, then lows), then resistance and support.
    void readLevels(float *levels) const;

    ListingId m_listingId;
    ListingDatastore *m_datastore;
    // The listing's record, once the store has it: it keeps its address
    // while the store lives, which spares a table lookup per trade.
    mutable const ListingData *m_record = nullptr;
    QSharedPointer<EventsModel> m_model;
    QSharedPointer<LocalTradeTime> m_localTradeTime;
    AugurDataModel *m_augurModel;
    DetectorMap m_independentEvents;
    DetectorMap m_highEvents;
    DetectorMap m_nearingHighEvents;
    DetectorMap m_lowEvents;
    DetectorMap m_nearingLowEvents;
    // Created and kept, but never fed or run: no VWAP events exist yet.
    DetectorMap m_vwapEvents;

    // The maps above own the detectors; these plain views of them, in the
    // maps' order, keep the per-trade loop free of map walks.
    IndicatorEvent *m_levelGroups[LevelGroupCount][PeriodCount] = {};
    IndicatorEvent *m_independent[3] = {};
    TrendingIndicatorEvent *m_trending = nullptr;
    IndicatorEvent *m_resistance = nullptr;
    IndicatorEvent *m_support = nullptr;
};
