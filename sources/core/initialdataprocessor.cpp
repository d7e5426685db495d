/*
 * Applies one packet of field values to a listing and works out the fields that depend on them.
 * Both processData() overloads sort the values into slots by field id, then walk
 * applicationOrder(), storing each value and at once calling deriveFrom(), which runs fixed
 * calculations or follows the dependency table into calculateField(). The calculations read their
 * inputs back from the listing that begin() set, so a result sees what has been stored so far, and
 * the order of fields matters. Sector ids last from packet to packet.
 */
#include "initialdataprocessor.h"

#include "listingdata.h"
#include "listingdatastore.h"
#include "pricedifference.h"
#include "simplelistingfieldenum.h"
#include "storevalues.h"

#include <QtMath>

#include <cmath>

using F = SimpleListingFieldEnum;

InitialDataProcessor::InitialDataProcessor(ListingDatastore *datastore)
    : m_datastore(datastore)
{
    // Copied once into slots indexed by field id, so a later change to the datastore's map is not
    // seen here. Keys outside the catalogue are dropped, as they would index past the slots.
    const QMap<int, QVector<int>> &dependencies = m_datastore->fieldDependencies();
    for (auto it = dependencies.cbegin(); it != dependencies.cend(); ++it) {
        if (it.key() >= 0 && it.key() < FieldCount)
            m_dependencies[size_t(it.key())] = it.value();
    }
}

// The fixed order in which a packet's fields are applied, whatever order they arrive in. eLast
// comes late so that what follows from it reads the packet's own highs, lows and closes. eTrades
// comes after it, so a count sent in the packet overwrites one raised by calculateField() on the
// way. eMarketCapitalization is last because its calculation needs the new eLast and
// eOutstandingShares.
const std::array<int, InitialDataProcessor::FieldCount> &InitialDataProcessor::applicationOrder()
{
    static const std::array<int, FieldCount> order = [] {
        std::array<int, FieldCount> ids{};
        size_t at = 0;
        for (int id = F::eTime; id <= F::eSSRTime; ++id) {
            if (id != F::eMarketCapitalization)
                ids[at++] = id;
        }
        for (int id = 0; id < FieldCount; ++id) {
            // eMarketCapitalization lies in the time range and so counts as placed here, although
            // the first loop held it back. With eLast and eTrades it is appended below, so that
            // each id occurs once, which the assertion checks by the count.
            const bool placed = (id >= F::eTime && id <= F::eSSRTime) || id == F::eLast || id == F::eTrades;
            if (!placed)
                ids[at++] = id;
        }
        ids[at++] = F::eLast;
        ids[at++] = F::eTrades;
        ids[at++] = F::eMarketCapitalization;
        Q_ASSERT(at == ids.size());
        return ids;
    }();
    return order;
}

// Must run before any setter or calculation, since they all write through m_data. Clearing
// m_symbolToIndex drops a symbol that was not taken after the packet before.
void InitialDataProcessor::begin(const ListingId &listingId, ListingData *data)
{
    m_listingId = listingId;
    m_data = data;
    m_symbolToIndex.clear();
    m_turnoverArrived = false;
}

void InitialDataProcessor::processData(const FieldValueMap &values, const ListingId &listingId, ListingData *data)
{
    begin(listingId, data);
    // Sort the entries into the fixed order in one pass; a packet never holds
    // a field twice, and ids outside the catalogue have no slot to go to.
    std::array<const QVariant *, FieldCount> byField{};
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int id = it.key();
        if (id >= 0 && id < FieldCount)
            byField[size_t(id)] = &it.value();
    }
    // Set before the loop, because calculateTurnoverFromVwap() asks for it and may run before
    // eTurnover itself has been stored.
    m_turnoverArrived = byField[size_t(F::eTurnover)] != nullptr;
    for (int id : applicationOrder()) {
        if (const QVariant *value = byField[size_t(id)]) {
            // Stored before deriving, since the calculations read the new value from the listing
            // and not from the packet.
            storeValue(id, *value);
            deriveFrom(id);
        }
    }
}

void InitialDataProcessor::processData(const PacketValues &values, const ListingId &listingId, ListingData *data)
{
    begin(listingId, data);
    std::array<const PacketValue *, FieldCount> byField{};
    // The slots point into values, which must stay unchanged until the loop below is done. Should
    // a field occur twice, the later entry takes the slot.
    for (const PacketValue &value : values) {
        if (value.field >= 0 && value.field < FieldCount)
            byField[size_t(value.field)] = &value;
    }
    m_turnoverArrived = byField[size_t(F::eTurnover)] != nullptr;
    for (int id : applicationOrder()) {
        if (const PacketValue *value = byField[size_t(id)]) {
            storeValue(id, *value, values);
            deriveFrom(id);
        }
    }
}

QHash<int, QString> InitialDataProcessor::getSectors() const
{
    QHash<int, QString> sectors;
    // The key is the id that applySector() gave out, which is the name's position in the list.
    for (int i = 0; i < m_sectorNames.size(); ++i)
        sectors.insert(i, m_sectorNames.at(i));
    return sectors;
}

QString InitialDataProcessor::takeSymbolToIndex()
{
    QString symbol;
    // The swap leaves the member empty, so a second call returns an empty string until another
    // packet brings a symbol.
    symbol.swap(m_symbolToIndex);
    return symbol;
}

// Chooses the stored type by the range the id lies in: text from eSymbol up, 64-bit integers from
// eTime up to there, and below that a float or an int, depending on what the QVariant holds. The
// ranges are tested from the top down, so the order of the tests matters.
void InitialDataProcessor::storeValue(int fieldId, const QVariant &value)
{
    if (fieldId >= F::eSymbol) {
        storeText(fieldId, value.toString());
        return;
    }
    if (fieldId >= F::eTime) {
        setLong(fieldId, value.toLongLong());
        return;
    }
    if (StoreValues::isFloating(value)) {
        float number = value.toFloat();
        // A negative bid or ask is stored as zero, so -1 becomes 0; other fields keep their sign.
        if ((fieldId == F::eBid || fieldId == F::eAsk) && number < 0.0f)
            number = 0.0f;
        setFloat(fieldId, number);
        return;
    }
    // The sector arrives as a name, but its field holds a number, so applySector() stores both.
    if (fieldId == F::eSector) {
        applySector(value.toString());
        return;
    }
    setInt(fieldId, value.toInt());
}

// Each branch returns once it has stored the value. A kind that does not suit its field's range
// drops out of the chain to the last line, where the QVariant overload converts it.
void InitialDataProcessor::storeValue(int fieldId, const PacketValue &value, const PacketValues &values)
{
    // The kinds the Level I decoder gives each range of fields are stored as
    // they lie; anything else is read as the QVariant it stands for.
    if (fieldId >= F::eSymbol) {
        if (value.isText()) {
            storeText(fieldId, values.text(value));
            return;
        }
    } else if (fieldId >= F::eTime) {
        if (value.kind == PacketValue::Long || value.kind == PacketValue::Int) {
            setLong(fieldId, value.kind == PacketValue::Long ? value.payload.l : value.payload.i);
            return;
        }
    } else if (value.kind == PacketValue::Float) {
        float number = value.payload.f;
        if ((fieldId == F::eBid || fieldId == F::eAsk) && number < 0.0f)
            number = 0.0f;
        setFloat(fieldId, number);
        return;
    } else if (value.kind == PacketValue::Int && fieldId != F::eSector) {
        setInt(fieldId, value.payload.i);
        return;
    }
    storeValue(fieldId, values.toVariant(value));
}

void InitialDataProcessor::storeText(int fieldId, const QString &text)
{
    if (fieldId == F::eMarket) {
        applyMarket(text);
        return;
    }
    m_data->setSimpleFieldString(fieldId, text);
    // The listing keeps the symbol as it was written, while the one to index is in upper case:
    // "abc" is handed over as "ABC".
    if (fieldId == F::eSymbol && !text.isEmpty())
        m_symbolToIndex = text.toUpper();
}

// Updates what follows from a field that has just arrived. The fields named in the switch return
// from it, so any dependency list they have is not consulted; the others go on to the table below.
void InitialDataProcessor::deriveFrom(int fieldId)
{
    switch (fieldId) {
    case F::eBid:
    case F::eAsk:
        calculateSpread();
        return;
    case F::eTurnover:
        calculateVwapFromTurnover();
        return;
    case F::eDayOpen:
        calculatePercLow(F::eLast, F::eDayOpen, F::ePercOffOpen);
        calculateDifference(F::eLast, F::eDayOpen, F::eOffOpen);
        return;
    case F::e52WeekHigh:
        // Widened first, because both calculations below read the stored 52-week high.
        widenHigh(fieldId);
        calculatePercHigh(F::eLast, F::e52WeekHigh, F::ePercOff52H);
        calculateDifference(F::e52WeekHigh, F::eLast, F::eOff52H);
        return;
    case F::e52WeekLow:
        widenLow(fieldId);
        calculatePercLow(F::eLast, F::e52WeekLow, F::ePercOff52L);
        calculateDifference(F::eLast, F::e52WeekLow, F::eOff52L);
        return;
    case F::e5SMA: case F::e10SMA: case F::e15SMA: case F::e20SMA: case F::e30SMA: case F::e60SMA:
        // The offset is carried from one run of ids to the other, so both runs must keep the same
        // order and spacing: e20SMA, three places after e5SMA, leads to eX20SMA, three after
        // eX5SMA.
        calculateRatio(F::eLast, fieldId, F::eX5SMA + (fieldId - F::e5SMA));
        return;
    case F::e5ADV: case F::e10ADV: case F::e15ADV: case F::e20ADV: case F::e30ADV: case F::e60ADV:
        calculateRatio(F::eVolume, fieldId, F::eX5ADV + (fieldId - F::e5ADV));
        return;
    case F::e5ADR: case F::e10ADR: case F::e15ADR: case F::e20ADR: case F::e30ADR: case F::e60ADR:
        calculateRatio(F::eDayRange, fieldId, F::eX5ADR + (fieldId - F::e5ADR));
        return;
    case F::eVWAP:
        calculateTurnoverFromVwap();
        return;
    case F::eMarketCapitalization:
        // Replaces the capitalisation that has just been stored when price and shares are known;
        // otherwise the packet's own value stays.
        calculateMarketCapitalization(F::eLast, F::eOutstandingShares, F::eMarketCapitalization);
        return;
    case F::eSymbol:
    case F::eMarket:
        return;
    default:
        break;
    }
    // Recomputing a derived field writes that field only: only a field that
    // arrived in the packet starts a recomputation.
    for (int derived : m_dependencies[size_t(fieldId)])
        calculateField(derived);
}

// Recomputes one derived field from the values now in the listing. eNetChange brings ePercChange
// with it, and eTrades counts up by one with each call, so it is not a calculation that can be
// repeated freely.
void InitialDataProcessor::calculateField(int fieldId)
{
    switch (fieldId) {
    case F::eNetChange:
        calculateNetChange();
        return;
    case F::eTrades:
        increaseIntValue(F::eTrades);
        return;
    case F::eTurnover:
        calculateTurnoverFromVwap();
        return;
    case F::eDailyVolatility:
        calculateVolatility(F::eDayRange, F::eHigh, F::eLow, F::eDailyVolatility);
        return;
    case F::eDayRange:
        calculateDifference(F::eHigh, F::eLow, F::eDayRange);
        return;
    case F::e5DayHigh: case F::e10DayHigh: case F::e20DayHigh: case F::e40DayHigh: case F::e26WeekHigh:
    case F::e52WeekHigh:
        // The field is both input and target: a stored high can rise but not fall, and a null one
        // stays null until a packet brings it. The lows below work the same way.
        calculateMax(fieldId, F::eLast, fieldId);
        return;
    case F::e5DayLow: case F::e10DayLow: case F::e20DayLow: case F::e40DayLow: case F::e26WeekLow:
    case F::e52WeekLow:
        calculateMin(fieldId, F::eLast, fieldId);
        return;
    case F::ePercChg3Days:
        calculateRatio(F::eLast, F::eClose3DaysAgo, F::ePercChg3Days);
        return;
    case F::ePercChg5Days:
        calculateRatio(F::eLast, F::eClose5DaysAgo, F::ePercChg5Days);
        return;
    case F::eChg5Days:
        calculateDifference(F::eLast, F::eClose5DaysAgo, F::eChg5Days);
        return;
    case F::eX5SMA: case F::eX10SMA: case F::eX15SMA: case F::eX20SMA: case F::eX30SMA: case F::eX60SMA:
        // The reverse of the offset in deriveFrom(): here the X field is known and its average is
        // looked up.
        calculateRatio(F::eLast, F::e5SMA + (fieldId - F::eX5SMA), fieldId);
        return;
    case F::eX5ADV: case F::eX10ADV: case F::eX15ADV: case F::eX20ADV: case F::eX30ADV: case F::eX60ADV:
        calculateRatio(F::eVolume, F::e5ADV + (fieldId - F::eX5ADV), fieldId);
        return;
    case F::eX5ADR: case F::eX10ADR: case F::eX15ADR: case F::eX20ADR: case F::eX30ADR: case F::eX60ADR:
        calculateRatio(F::eDayRange, F::e5ADR + (fieldId - F::eX5ADR), fieldId);
        return;
    case F::ePercOffHigh:
        calculatePercHigh(F::eLast, F::eHigh, F::ePercOffHigh);
        return;
    case F::ePercOffLow:
        calculatePercLow(F::eLast, F::eLow, F::ePercOffLow);
        return;
    case F::ePercOff52H:
        calculatePercHigh(F::eLast, F::e52WeekHigh, F::ePercOff52H);
        return;
    case F::ePercOff52L:
        calculatePercLow(F::eLast, F::e52WeekLow, F::ePercOff52L);
        return;
    case F::ePercOffOpen:
        calculatePercLow(F::eLast, F::eDayOpen, F::ePercOffOpen);
        return;
    case F::eOffHigh:
        calculateDifference(F::eHigh, F::eLast, F::eOffHigh);
        return;
    case F::eOffLow:
        calculateDifference(F::eLast, F::eLow, F::eOffLow);
        return;
    case F::eOff52H:
        calculateDifference(F::e52WeekHigh, F::eLast, F::eOff52H);
        return;
    case F::eOff52L:
        calculateDifference(F::eLast, F::e52WeekLow, F::eOff52L);
        return;
    case F::eOffOpen:
        calculateDifference(F::eLast, F::eDayOpen, F::eOffOpen);
        return;
    case F::eAbsChg:
        calculateDifference(F::eLast, baseField(), F::eAbsChg);
        return;
    case F::ePercAbsChg:
        calculatePercLow(F::eLast, baseField(), F::ePercAbsChg);
        return;
    case F::ePullback:
    case F::eReclimb:
        calculatePullbackAndReclimb(fieldId);
        return;
    default:
        // eMoneyFlow and anything else: nothing is derived.
        return;
    }
}

// Ids count up from 0 in the order in which names first appear, and names that differ in case are
// different sectors. An empty name gets -1 and does not enter the table.
void InitialDataProcessor::applySector(const QString &text)
{
    int sectorId = -1;
    if (!text.isEmpty()) {
        const auto it = m_sectorIds.constFind(text);
        if (it != m_sectorIds.cend()) {
            sectorId = it.value();
        } else {
            // The size before the append is the index the name will take: with three names known,
            // the new one gets 3.
            sectorId = m_sectorNames.size();
            m_sectorNames.append(text);
            m_sectorIds.insert(text, sectorId);
        }
    }
    m_data->setSimpleFieldString(F::eSectorName, text);
    setInt(F::eSector, sectorId);
}

// Maps a market code, in any letter case, to a market id and the name to show. A code not listed
// here keeps the PINKSHEETS id but shows itself in upper case, so "xyz" gives "XYZ"; "OTO" has the
// same id under a name of its own.
void InitialDataProcessor::applyMarket(const QString &code)
{
    const QString upper = code.toUpper();
    int marketId = F::PINKSHEETS;
    QString name;
    if (upper == QLatin1String("NSD") || upper == QLatin1String("NSC") || upper == QLatin1String("NGS")) {
        marketId = F::NASDAQ;
        name = F::getMarketName(F::NASDAQ);
    } else if (upper == QLatin1String("NYE") || upper == QLatin1String("ARCA")) {
        marketId = F::NYSE;
        name = F::getMarketName(F::NYSE);
    } else if (upper == QLatin1String("AMX")) {
        marketId = F::AMEX;
        name = F::getMarketName(F::AMEX);
    } else if (upper == QLatin1String("OBB")) {
        marketId = F::OTCBB;
        name = F::getMarketName(F::OTCBB);
    } else if (upper == QLatin1String("OTO")) {
        name = QStringLiteral("OTCPK");
    } else if (upper.isEmpty()) {
        name = F::getMarketName(F::PINKSHEETS);
    } else {
        name = upper;
    }
    setInt(F::eMarketId, marketId);
    m_data->setSimpleFieldString(F::eMarket, name);
}

// Returns a copy, so a value fetched before a write does not follow that write.
Variant InitialDataProcessor::slot(int fieldId) const
{
    return m_data->getSimpleFieldVariant(fieldId);
}

bool InitialDataProcessor::isNull(int fieldId) const
{
    return slot(fieldId).isNull();
}

float InitialDataProcessor::number(int fieldId) const
{
    return slot(fieldId).asFloat();
}

void InitialDataProcessor::setFloat(int fieldId, float value)
{
    m_data->setSimpleFieldVariant(fieldId, Variant(value));
}

void InitialDataProcessor::setInt(int fieldId, int value)
{
    m_data->setSimpleFieldVariant(fieldId, Variant(value));
}

void InitialDataProcessor::setLong(int fieldId, qint64 value)
{
    m_data->setSimpleFieldVariant(fieldId, Variant(static_cast<long long>(value)));
}

// Chooses the price that changes are measured from: with a previous close of 0 and an open of 12,
// that is the open. The open may be null itself, so callers still have to test the field they get.
int InitialDataProcessor::baseField() const
{
    // A null previous close counts as zero, so the day's open stands in.
    return StoreValues::isZero(number(F::ePrevDayClose)) ? int(F::eDayOpen) : int(F::ePrevDayClose);
}

// Divides a by b. A null input leaves the target as it was, here and in the helpers down to
// calculateMarketCapitalization().
void InitialDataProcessor::calculateRatio(int a, int b, int target)
{
    if (isNull(a) || isNull(b))
        return;
    setFloat(target, number(a) / number(b));
}

// Tells how far a lies below b in percent, positive when it is below: 90 against 120 gives (1 -
// 0.75) * 100 = 25.
void InitialDataProcessor::calculatePercHigh(int a, int b, int target)
{
    if (isNull(a) || isNull(b))
        return;
    setFloat(target, (1.0f - number(a) / number(b)) * 100.0f);
}

// The opposite sign to calculatePercHigh(): positive when a lies above b, so 125 against 100 gives
// 25 and 75 gives -25.
void InitialDataProcessor::calculatePercLow(int a, int b, int target)
{
    if (isNull(a) || isNull(b))
        return;
    setFloat(target, (number(a) / number(b) - 1.0f) * 100.0f);
}

void InitialDataProcessor::calculateDifference(int a, int b, int target)
{
    if (isNull(a) || isNull(b))
        return;
    // Every difference taken here is of two prices, shown as a price.
    setFloat(target, PriceDifference::subtract(number(a), number(b)));
}

void InitialDataProcessor::calculateMax(int a, int b, int target)
{
    if (isNull(a) || isNull(b))
        return;
    setFloat(target, qMax(number(a), number(b)));
}

void InitialDataProcessor::calculateMin(int a, int b, int target)
{
    if (isNull(a) || isNull(b))
        return;
    setFloat(target, qMin(number(a), number(b)));
}

// Divides the range by the midpoint of high and low, as a fraction and not in percent: a high of
// 12, a low of 8 and a range of 4 give 4 / 10 = 0.4. The range is read as stored, so eDayRange has
// to be brought up to date first.
void InitialDataProcessor::calculateVolatility(int range, int high, int low, int target)
{
    if (isNull(range) || isNull(high) || isNull(low))
        return;
    setFloat(target, number(range) / ((number(low) + number(high)) * 0.5f));
}

void InitialDataProcessor::calculateMarketCapitalization(int price, int shares, int target)
{
    if (isNull(price) || isNull(shares))
        return;
    // Multiplied as doubles because a float cannot hold large share counts exactly: 16777217
    // shares at 12.5 make 209715212.5, stored as 209715212. A product outside the 64-bit range is
    // not stored, since casting it would be undefined.
    const double capitalisation = double(number(price)) * double(StoreValues::toLong(slot(shares)));
    if (StoreValues::fitsLong(capitalisation))
        setLong(target, static_cast<qint64>(capitalisation));
}

// Has no null test, unlike the other differences: a missing side counts as zero. With a bid of 10
// and no ask the difference is negative, and the outer qMax() makes the spread 0.
void InitialDataProcessor::calculateSpread()
{
    const float ask = qMax(0.0f, number(F::eAsk));
    const float bid = qMax(0.0f, number(F::eBid));
    setFloat(F::eSpread, qMax(0.0f, PriceDifference::subtract(ask, bid)));
}

// Writes two fields from one base: a last price of 12.5 against 10 gives a net change of 2.5 and a
// change of 25 percent.
void InitialDataProcessor::calculateNetChange()
{
    const int base = baseField();
    if (isNull(F::eLast) || isNull(base))
        return;
    const float netChange = PriceDifference::subtract(number(F::eLast), number(base));
    setFloat(F::eNetChange, netChange);
    setFloat(F::ePercChange, netChange / number(base) * 100.0f);
}

void InitialDataProcessor::calculatePullbackAndReclimb(int target)
{
    if (isNull(F::eHigh) || isNull(F::eLast) || isNull(F::eLow))
        return;
    const float high = number(F::eHigh);
    const float range = high - number(F::eLow);
    // A day range below one whole unit leaves both as they were.
    if (std::trunc(range) == 0.0f || std::isnan(range))
        return;
    // With a high of 20, a low of 10 and a last price of 17 the pullback is 3 * 100 / 10 = 30 and
    // the reclimb 70; the two add up to 100. The test above also keeps a zero range out of this
    // division.
    const float pullback = (high - number(F::eLast)) * 100.0f / range;
    setFloat(target, target == F::ePullback ? pullback : 100.0f - pullback);
}

void InitialDataProcessor::widenHigh(int fieldId)
{
    // The 52-week high takes in today's as a trade does on the live path:
    // one that arrives without Last (a later packet) must not lie below the
    // day's own prices, or what is off it would read negative.
    calculateMax(fieldId, F::eHigh, fieldId);
    calculateMax(fieldId, F::eLast, fieldId);
}

// The counterpart of widenHigh(): a 52-week low of 8 becomes 7.5 when the day's low is 7.5 and the
// last price 7.8. Either step is skipped while its input is null.
void InitialDataProcessor::widenLow(int fieldId)
{
    calculateMin(fieldId, F::eLow, fieldId);
    calculateMin(fieldId, F::eLast, fieldId);
}

void InitialDataProcessor::calculateVwapFromTurnover()
{
    // Without a volume there is no average price: VWAP stays as it was.
    const Variant &volume = slot(F::eVolume);
    const qint64 shares = StoreValues::toLong(volume);
    if (volume.isNull() || shares == 0)
        return;
    // A turnover of 1000000 over 40000 shares gives 25.
    setFloat(F::eVWAP, number(F::eTurnover) / float(shares));
}

void InitialDataProcessor::calculateTurnoverFromVwap()
{
    // An unknown VWAP or volume gives no turnover; a server's turnover that
    // arrived earlier stays, and so does one that arrived with the VWAP:
    // derived again from the VWAP it would come back a rounding step off
    // what was written.
    if (isNull(F::eVWAP) || isNull(F::eVolume) || m_turnoverArrived)
        return;
    // Reached when the packet brought no turnover of its own, so one stored from an earlier packet
    // is replaced here.
    setFloat(F::eTurnover, number(F::eVWAP) * float(StoreValues::toLong(slot(F::eVolume))));
}

void InitialDataProcessor::increaseIntValue(int fieldId)
{
    const Variant &count = slot(fieldId);
    // A null count starts at 0, and the next call makes it 1.
    setInt(fieldId, count.isNull() ? 0 : count.asInt() + 1);
}
