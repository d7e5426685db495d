#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

#include <array>

#include "datapacket.h"
#include "fieldvaluemap.h"
#include "listingid.h"

class ListingData;
class ListingDatastore;
class Variant;

// Writes a snapshot packet into one listing's record and derives the fields
// that depend on what arrived; also turns market codes into market ids and
// names, numbers the sector names and names the symbols the store indexes.
// GUI thread only, under the record's write lock taken by the store.
class InitialDataProcessor
{
public:
    static constexpr int FieldCount = 170;

    explicit InitialDataProcessor(ListingDatastore *datastore);

    void processData(const FieldValueMap &values, const ListingId &listingId, ListingData *data);
    // The same for a decoded packet's values, read where they lie.
    void processData(const PacketValues &values, const ListingId &listingId, ListingData *data);

    // Sector id (0, 1, ...) -> name, in the order the names first arrived.
    QHash<int, QString> getSectors() const;

    // The upper-case symbol the last packet carried, for the store's symbol
    // index; empty when it carried none. The store updates its index after
    // releasing the record's lock, since its own lock comes first in the
    // store's lock order.
    QString takeSymbolToIndex();

    // Field ids in the order a packet's entries are applied. The order does
    // not depend on hashing and lets every derived field see its operands on
    // a listing's first snapshot: the 64-bit fields but the market
    // capitalisation first (so Volume is known), then the rest by ascending
    // id, then Last (its derived fields read the period highs and lows,
    // DayOpen, PrevDayClose, High, Low and the closes of earlier days), then
    // the server's trade count (it wins over the count Last raised), and the
    // market capitalisation last (it is recomputed from Last).
    static const std::array<int, FieldCount> &applicationOrder();

private:
    void begin(const ListingId &listingId, ListingData *data);
    void storeValue(int fieldId, const QVariant &value);
    void storeValue(int fieldId, const PacketValue &value, const PacketValues &values);
    void storeText(int fieldId, const QString &text);
    void deriveFrom(int fieldId);
    void calculateField(int fieldId);

    void applySector(const QString &text);
    void applyMarket(const QString &code);

    Variant slot(int fieldId) const;
    bool isNull(int fieldId) const;
    float number(int fieldId) const;
    void setFloat(int fieldId, float value);
    void setInt(int fieldId, int value);
    void setLong(int fieldId, qint64 value);
    int baseField() const;

    void calculateRatio(int a, int b, int target);
    void calculatePercHigh(int a, int b, int target);
    void calculatePercLow(int a, int b, int target);
    void calculateDifference(int a, int b, int target);
    void calculateMax(int a, int b, int target);
    void calculateMin(int a, int b, int target);
    void calculateVolatility(int range, int high, int low, int target);
    void calculateMarketCapitalization(int price, int shares, int target);
    void calculateSpread();
    void calculateNetChange();
    void calculatePullbackAndReclimb(int target);
    // A 52-week extreme that arrived takes in the day's High or Low and
    // Last.
    void widenHigh(int fieldId);
    void widenLow(int fieldId);
    void calculateVwapFromTurnover();
    void calculateTurnoverFromVwap();
    void increaseIntValue(int fieldId);

    ListingDatastore *m_datastore;
    ListingData *m_data = nullptr;
    ListingId m_listingId;
    QList<QString> m_sectorNames;
    QHash<QString, int> m_sectorIds;
    QString m_symbolToIndex;
    // Whether the packet being applied carries Turnover: then Turnover is
    // kept as it arrived, not derived from the VWAP.
    bool m_turnoverArrived = false;
    // The store's dependency table by source field, for a direct look-up.
    std::array<QVector<int>, FieldCount> m_dependencies;
};
