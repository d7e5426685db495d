/*
 * Keeps one row per listing, with its triggers, tick counts and price ladder, and serves the rows
 * to views as formatted text and numbers. addStock seeds a row from the datastore; after that
 * tradeOccurred moves its price, ticks and current levels, while updateStockValues brings in
 * volume and share figures. An item and its ladder both hold the last price and the level indexes,
 * so the two are written together. m_slots finds a listing's row through raw pointers into the
 * items of m_rows, so code that drops or shifts rows must rebuild it before the next lookup.
 */
#include "augurdatamodel.h"

#include <formatnumeric.h>
#include <globalevents.h>
#include <listingdatastore.h>
#include <pricedifference.h>
#include <utilities.h>

#include <QMetaType>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Zero stands for a missing price or trigger, and callers test for it before they divide. A NaN
// fails both comparisons and so does not count as zero.
bool nearZero(float value)
{
    const double v = double(value);
    return v > -0.000001 && v < 0.000001;
}

QString priceText(float value)
{
    return FormatNumeric::movingDecimals(value, 2, 4, true, false);
}

// A distance between two prices, in the cents they stand for (a float
// difference of two prices from $512 up would show 5.5399 for 5.54).
QString differenceText(float from, float to)
{
    return priceText(PriceDifference::subtract(to, from));
}

QString ratioText(float value)
{
    return FormatNumeric::movingDecimals(value, 1, 2, true, false);
}

QString valueText(float value)
{
    return Utilities::formatValue(value);
}

} // namespace

AugurDataModel::AugurDataModel(ListingDatastore *datastore, QObject *parent)
    : QAbstractListModel(parent)
    , m_datastore(datastore)
{
    // getPredictionForSymbol hands ladders to QML under this name.
    qRegisterMetaType<AugurPredictionLevelsPtr>("AugurPredictionLevelsPtr");

    // Sort keys whose value is read straight from the store. Keys that need the row's triggers or
    // levels are computed in sortKey before this table is consulted.
    m_columnKeys.insert(QStringLiteral("symbol"), SimpleListingFieldEnum::eSymbol);
    m_columnKeys.insert(QStringLiteral("last"), SimpleListingFieldEnum::eLast);
    m_columnKeys.insert(QStringLiteral("change"), SimpleListingFieldEnum::ePercChange);
    m_columnKeys.insert(QStringLiteral("volume"), SimpleListingFieldEnum::eVolume);
    m_columnKeys.insert(QStringLiteral("mktCap"), SimpleListingFieldEnum::eMarketCapitalization);
    m_columnKeys.insert(QStringLiteral("float"), SimpleListingFieldEnum::eFloat);
    m_columnKeys.insert(QStringLiteral("shortRatio"), SimpleListingFieldEnum::eShortInterestRatio);
}

int AugurDataModel::rowCount(const QModelIndex &) const
{
    return m_rows.size();
}

QHash<int, QByteArray> AugurDataModel::roleNames() const
{
    // Delegates bind to these names, so renaming one breaks the QML that uses it. Several of them
    // are also sort keys in sortKey and m_columnKeys, where they have to be spelled the same.
    return {
        {SymbolRole, "symbol"},
        {MinRole, "min"},
        {SupportRole, "support"},
        {SupportTapsRole, "supportTaps"},
        {ShortDeltaRole, "shortDelta"},
        {ShortDeltaProgressRole, "shortDeltaProgress"},
        {ShortSignalRole, "shortSignal"},
        {MaxRole, "max"},
        {ResistanceRole, "resistance"},
        {ResistanceTapsRole, "resistanceTaps"},
        {LongDeltaRole, "longDelta"},
        {LongDeltaProgressRole, "longDeltaProgress"},
        {LongSignalRole, "longSignal"},
        {LastRole, "last"},
        {ChangeRole, "change"},
        {VolumeRole, "volume"},
        {FloatRole, "float"},
        {MktCapRole, "mktCap"},
        {ShortRatioRole, "shortRatio"},
        {UpticksRatioRole, "upticksRatio"},
        {DownticksRatioRole, "downticksRatio"},
        {UpticksCountRole, "upticksCount"},
        {DownticksCountRole, "downticksCount"},
        {PivotRole, "pivot"},
    };
}

// Without a datastore this gives an invalid QVariant, which storeFloat turns into 0. Callers then
// treat the value as missing.
QVariant AugurDataModel::storeValue(const ListingId &listingId, int field) const
{
    if (!m_datastore)
        return QVariant();
    return m_datastore->getValue(listingId, field, ListingDatastore::Today);
}

float AugurDataModel::storeFloat(const ListingId &listingId, int field) const
{
    return storeValue(listingId, field).toFloat();
}

// Missing data takes two forms: text cells return an invalid QVariant, while tap counts and
// progress return 0 so that a delegate still gets a number. The day's low and high are read from
// the store on each call and are not kept in the item, so a new low or high alone does not make
// this model announce a change.
QVariant AugurDataModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1 and ends here, as does a row beyond the end.
    if (index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const AugurDataItem &item = *m_rows.at(index.row());
    const float B = item.buyTrigger;
    const float S = item.sellTrigger;
    const float L = item.lastPrice;

    switch (role) {
    case SymbolRole:
        return storeValue(item.listing, SimpleListingFieldEnum::eSymbol);
    case MinRole: {
        const float low = storeFloat(item.listing, SimpleListingFieldEnum::eLow);
        if (nearZero(S) || nearZero(low))
            return QVariant();
        // How far the day's low went below the sell trigger. With a trigger of 50 and a low of 49
        // this is (49 - 50) / 50 * 100 = -2. A low of 51 gives +2, meaning the trigger was not
        // reached, and is shown as 0.00%.
        const float p = (low - S) / S * 100.0f;
        return p > 0 ? QStringLiteral("0.00%") : ratioText(p) + QLatin1Char('%');
    }
    case SupportRole:
        return item.hasCurrentSupport() ? QVariant(priceText(item.currentSupportPrice())) : QVariant();
    case SupportTapsRole:
        // Taps are stored in tenths: a stored 25 is handed out as 2.5, and each crossing that
        // tradeOccurred counts adds 0.1 to what is shown.
        return item.hasCurrentSupport() ? float(item.levels->supports.at(item.supportLevel).second / 10.0) : 0.0f;
    case ShortDeltaRole:
        if (nearZero(S) || !item.hasCurrentSupport())
            return QVariant();
        return differenceText(item.currentSupportPrice(), S);
    case ShortDeltaProgressRole: {
        if (nearZero(S) || !item.hasCurrentSupport())
            return 0.0f;
        const float d = S - item.currentSupportPrice();
        // A support level that lies on the trigger leaves no distance to measure progress over,
        // and the division below would have a zero divisor.
        if (nearZero(d))
            return 0.0f;
        // The share of the way from the sell trigger down to the support. With a trigger of 50,
        // support at 48 and a last price of 49 it is (50 - 49) / 2 = 0.5. It is not clamped: a
        // price above the trigger gives a negative value, one below the support a value over 1.
        return ratioText((S - L) / d);
    }
    case ShortSignalRole:
        return nearZero(S) ? QVariant() : QVariant(priceText(S));
    case MaxRole: {
        const float high = storeFloat(item.listing, SimpleListingFieldEnum::eHigh);
        if (nearZero(B) || nearZero(high))
            return QVariant();
        // The mirror of MinRole: with a buy trigger of 40 and a high of 42 this is 5, and a high
        // that stayed under the trigger is shown as 0.00%.
        const float p = (high - B) / B * 100.0f;
        return p < 0 ? QStringLiteral("0.00%") : ratioText(p) + QLatin1Char('%');
    }
    case ResistanceRole:
        return item.hasCurrentResistance() ? QVariant(priceText(item.currentResistancePrice())) : QVariant();
    case ResistanceTapsRole:
        return item.hasCurrentResistance()
            ? float(item.levels->resistances.at(item.resistanceLevel).second / 10.0)
            : 0.0f;
    case LongDeltaRole:
        if (nearZero(B) || !item.hasCurrentResistance())
            return QVariant();
        return differenceText(B, item.currentResistancePrice());
    case LongDeltaProgressRole: {
        if (nearZero(B) || !item.hasCurrentResistance())
            return 0.0f;
        const float d = item.currentResistancePrice() - B;
        if (nearZero(d))
            return 0.0f;
        // The same measure going up: a trigger of 40, resistance at 44 and a last price of 41 give
        // 1 / 4 = 0.25.
        return ratioText((L - B) / d);
    }
    case LongSignalRole:
        return nearZero(B) ? QVariant() : QVariant(priceText(B));
    case LastRole:
        return valueText(L);
    case ChangeRole:
        // Without a previous close there is no change to show (not "inf").
        if (!std::isfinite(item.changePercent))
            return QVariant();
        return ratioText(item.changePercent) + QLatin1Char('%');
    case VolumeRole:
        return valueText(item.volume);
    case FloatRole:
        return valueText(item.floatShares);
    case MktCapRole:
        return valueText(item.marketCap);
    case ShortRatioRole:
        return valueText(item.shortRatio);
    case UpticksRatioRole:
        // Only the leading side gets a ratio. With 30 upticks and 10 downticks this role gives
        // 0.75 and DownticksRatioRole gives 0. On a tie both give 0, which also keeps the division
        // away from a row with no ticks at all.
        if (item.upTicks <= item.downTicks)
            return 0.0;
        return double(float(item.upTicks) / float(item.upTicks + item.downTicks));
    case DownticksRatioRole:
        if (item.downTicks <= item.upTicks)
            return 0.0;
        return double(float(item.downTicks) / float(item.upTicks + item.downTicks));
    case UpticksCountRole:
        return item.upTicks;
    case DownticksCountRole:
        return item.downTicks;
    case PivotRole:
        return item.pivot;
    default:
        return QVariant();
    }
}

// Needed after each removal or reorder, because the slots hold row numbers that have shifted and
// pointers to items that may be gone. Appending a row shifts nothing, so addStock inserts just the
// one slot.
void AugurDataModel::rebuildIndex()
{
    m_slots.clear();
    // Walking backwards leaves each listing on its first row.
    for (int row = m_rows.size() - 1; row >= 0; --row)
        m_slots.insert(m_rows.at(row)->listing, {m_rows.at(row).data(), m_rows.at(row)->levels.data(), row});
}

namespace {

float changePercentOf(float last, float previousClose)
{
    // A missing previous close gives no change rather than an infinite one.
    if (previousClose == 0.0f)
        return std::numeric_limits<float>::quiet_NaN();
    // A last price of 11 over a previous close of 10 gives 10, that is, percent and not a
    // fraction.
    return (last - previousClose) * 100.0f / previousClose;
}

} // namespace

void AugurDataModel::addStock(const ListingId &listingId, double buyTrigger, double sellTrigger, int upTicks,
                              int downTicks, double pivot, QList<QPair<double, int>> resistances,
                              QList<QPair<double, int>> supports)
{
    // Every symbol the store does not know arrives as the null listing: a row
    // under that key would be shared by all of them, one symbol's triggers
    // over another's ladder, with no symbol to show.
    if (listingId.isNull())
        return;
    // A listing has at most one row. Adding it again takes over the triggers and tick counts only;
    // the row keeps the ladder, tap counts and pivot it already has.
    if (rowOf(listingId) >= 0) {
        updateStock(listingId, buyTrigger, sellTrigger, upTicks, downTicks);
        return;
    }

    auto item = QSharedPointer<AugurDataItem>::create();
    item->listing = listingId;
    item->buyTrigger = float(buyTrigger);
    item->sellTrigger = float(sellTrigger);
    item->upTicks = upTicks;
    item->downTicks = downTicks;
    // A value the store lacks becomes 0 here. For the last price that 0 matters later:
    // tradeOccurred reads it as "no trade yet" and counts neither a tick nor a tap for the first
    // trade.
    item->lastPrice = storeFloat(listingId, SimpleListingFieldEnum::eLast);
    item->previousClose = storeFloat(listingId, SimpleListingFieldEnum::ePrevDayClose);
    item->volume = storeFloat(listingId, SimpleListingFieldEnum::eVolume);
    item->marketCap = storeFloat(listingId, SimpleListingFieldEnum::eMarketCapitalization);
    item->floatShares = storeFloat(listingId, SimpleListingFieldEnum::eFloat);
    item->shortRatio = storeFloat(listingId, SimpleListingFieldEnum::eShortInterestRatio);
    item->changePercent = changePercentOf(item->lastPrice, item->previousClose);

    item->levels = AugurPredictionLevels::create(pivot, resistances, supports);
    item->levels->lastPrice = item->lastPrice;
    item->pivot = float(pivot);

    // The level steps depend on the ladder and the last price, so both are set above. Each side
    // first picks its starting level, then advances it for the current price, and only then copies
    // the result to the ladder.
    item->setStartResistanceLevel();
    item->updateResistanceLevel();
    item->levels->resistanceIndex = item->resistanceLevel;
    item->setStartSupportLevel();
    item->updateSupportLevel();
    item->levels->supportIndex = item->supportLevel;

    const int row = m_rows.size();
    // The row is filled completely before it is announced, since views may read it as soon as
    // endInsertRows signals them. It goes to the end whatever the sort key; its sorted place comes
    // with the next sort.
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(item);
    m_slots.insert(listingId, {item.data(), item->levels.data(), row});
    endInsertRows();
}

void AugurDataModel::updateStock(const ListingId &listingId, double buyTrigger, double sellTrigger, int upTicks,
                                 int downTicks)
{
    const int row = rowOf(listingId);
    if (row < 0)
        return;
    AugurDataItem &item = *m_rows.at(row);
    item.buyTrigger = float(buyTrigger);
    item.sellTrigger = float(sellTrigger);
    item.upTicks = upTicks;
    item.downTicks = downTicks;
    // This announces every row, not just the changed one.
    refreshView();
}

void AugurDataModel::removeStock(const ListingId &listingId)
{
    const int row = rowOf(listingId);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    // Dropping the row may have destroyed its item, and the rows behind it have moved up by one.
    // The slots must be right before endRemoveRows, whose listeners may call back into the model.
    rebuildIndex();
    endRemoveRows();
    // Sent after the removal is complete, so a receiver that looks the listing up no longer finds
    // it.
    emit rowRemoved(storeValue(listingId, SimpleListingFieldEnum::eSymbol).toString());
}

void AugurDataModel::removeAll()
{
    // An empty model would give beginRemoveRows the range 0 to -1, which is not a valid one.
    if (m_rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_rows.size() - 1);
    m_rows.clear();
    rebuildIndex();
    endRemoveRows();
}

void AugurDataModel::refreshView()
{
    for (int row = 0; row < m_rows.size(); ++row) {
        const QModelIndex idx = index(row, 0);
        // The empty role list tells views that any role may have changed.
        emit dataChanged(idx, idx, {});
    }
}

QVariant AugurDataModel::getPredictionForSymbol(const QString &symbol) const
{
    if (!m_datastore)
        return QVariant();
    const int row = rowOf(m_datastore->getListingId(symbol.toUpper(), false));
    if (row < 0)
        return QVariant();
    // Hands out the row's own ladder, not a copy, so the holder sees the levels move and can
    // follow the updated() signal that tradeOccurred emits.
    return QVariant::fromValue(m_rows.at(row)->levels);
}

// The shared pointer keeps the item alive for the caller even if its row is removed meanwhile.
// Null when the listing has no row.
QSharedPointer<AugurDataItem> AugurDataModel::findItem(const ListingId &listingId) const
{
    const int row = rowOf(listingId);
    return row < 0 ? QSharedPointer<AugurDataItem>() : m_rows.at(row);
}

float AugurDataModel::getSupport(const ListingId &listingId) const
{
    const int row = rowOf(listingId);
    return row < 0 ? 0.0f : m_rows.at(row)->currentSupportPrice();
}

float AugurDataModel::getResistance(const ListingId &listingId) const
{
    const int row = rowOf(listingId);
    return row < 0 ? 0.0f : m_rows.at(row)->currentResistancePrice();
}

// Applies one trade in a fixed order: ticks are judged against the old price, levels advance on
// the new one, taps are counted between the two, and only then are listeners told. A price equal
// to the previous one counts as no tick and taps nothing.
void AugurDataModel::tradeOccurred(const ListingId &listingId, float price)
{
    const Slot *slot = slotOf(listingId);
    if (!slot)
        return;
    const int row = slot->row;
    AugurDataItem &item = *slot->item;
    const float previous = item.lastPrice;
    // A row added before its listing had a trade holds no last price (0): the
    // first trade is no move up from nothing, and crosses no level.
    const bool previousKnown = previous > 0.0f;
    if (previousKnown) {
        if (price < previous)
            ++item.downTicks;
        else if (price > previous)
            ++item.upTicks;
    }

    // The level updates below compare against item.lastPrice, so it has to be overwritten first;
    // the old price lives on in `previous` for the tap tests.
    item.lastPrice = price;
    item.updateSupportLevel();
    item.updateResistanceLevel();
    item.changePercent = changePercentOf(item.lastPrice, item.previousClose);
    item.levels->supportIndex = item.supportLevel;
    item.levels->resistanceIndex = item.resistanceLevel;

    // Only a fall taps supports and only a rise resistances (each test asks
    // for its own direction), so one side at most is walked.
    if (m_countingTaps && previousKnown) {
        // A trade from 10.00 to 9.98 is a fall, so only the supports are tested against that step.
        // Every level on that side is tested, not just the current one, since one trade can cross
        // several.
        if (price < previous) {
            for (auto &level : item.levels->supports) {
                if (Utilities::atOrCrossedSupport(level.first, previous, price))
                    ++level.second;
            }
        } else if (price > previous) {
            for (auto &level : item.levels->resistances) {
                if (Utilities::atOrCrossedRessistance(level.first, previous, price))
                    ++level.second;
            }
        }
    }

    // The ladder must be complete before updated() is emitted, because its listeners read the
    // price, indexes and taps from it.
    item.levels->lastPrice = price;
    emit item.levels->updated();

    // The row is one the model has: no need to check it as index() would.
    const QModelIndex idx = createIndex(row, 0);
    emit dataChanged(idx, idx, {});
}

namespace {

// The first and the last cache line of an object.
template<class T>
void prefetchObject(const T *object)
{
    __builtin_prefetch(object);
    // The address of the object's last byte: one past the object, less one. An object within a
    // single cache line just has that line asked for twice.
    __builtin_prefetch(reinterpret_cast<const char *>(object + 1) - 1);
}

// A level list's header and its first entries, through the list's one
// pointer: its entries' address would be read from the header itself.
void prefetchLevels(const QVector<AugurPredictionLevels::Level> &levels)
{
    // The copy below takes the list's bytes as one pointer. Should the container's layout grow
    // beyond that, the build stops here instead of prefetching a wrong address.
    static_assert(sizeof levels == sizeof(const char *), "a list is a pointer to its header");
    const char *header;
    std::memcpy(&header, &levels, sizeof header);
    __builtin_prefetch(header);
    __builtin_prefetch(header + 64);
}

} // namespace

void AugurDataModel::prefetchRow(const Slot &slot, int step) const
{
    if (step == 1) {
        prefetchObject(slot.item);
        prefetchObject(slot.ladder);
        return;
    }
    // Step 2 reads through slot.ladder, so it pays off only once step 1 has brought the ladder
    // into cache; otherwise this read itself waits for memory.
    prefetchLevels(slot.ladder->supports);
    prefetchLevels(slot.ladder->resistances);
    const char *const signalState = static_cast<const char *>(slot.ladder->signalState());
    __builtin_prefetch(signalState);
    __builtin_prefetch(signalState + 64);
}

void AugurDataModel::updateStockValues(const ListingId &listingId, const QList<int> &fields,
                                       const QList<QVariant> &values)
{
    const int row = rowOf(listingId);
    if (row < 0)
        return;
    AugurDataItem &item = *m_rows.at(row);
    // Fields and values are paired by position; the surplus of a longer list is ignored.
    const int count = std::min(fields.size(), values.size());
    for (int j = 0; j < count; ++j) {
        switch (fields.at(j)) {
        case SimpleListingFieldEnum::eShortInterestRatio:
            item.shortRatio = values.at(j).toFloat();
            break;
        case SimpleListingFieldEnum::eMarketCapitalization:
            item.marketCap = values.at(j).toFloat();
            break;
        case SimpleListingFieldEnum::eFloat:
            item.floatShares = values.at(j).toFloat();
            break;
        case SimpleListingFieldEnum::eVolume:
            item.volume = values.at(j).toFloat();
            break;
        // Other fields are skipped, the last price among them: that one changes through
        // tradeOccurred, which also has to move the levels.
        default:
            break;
        }
    }
    const QModelIndex idx = index(row, 0);
    emit dataChanged(idx, idx, {});
}

void AugurDataModel::setStartCountingTaps(bool counting)
{
    m_countingTaps = counting;
}

bool AugurDataModel::startedCounting() const
{
    return m_countingTaps;
}

// The value a row is sorted by under the current key; invalid when the row
// lacks it. Read once per row, so the order stays consistent while the store's
// processor thread goes on writing values.
QVariant AugurDataModel::sortKey(const AugurDataItem &item) const
{
    const QString &key = m_sortColumnKey;
    const float B = item.buyTrigger;
    const float S = item.sellTrigger;
    if (key == QLatin1String("symbol")) {
        const QVariant symbol = storeValue(item.listing, SimpleListingFieldEnum::eSymbol);
        return symbol.isValid() ? QVariant(symbol.toString()) : QVariant();
    }
    if (key == QLatin1String("min")) {
        const float low = storeFloat(item.listing, SimpleListingFieldEnum::eLow);
        if (nearZero(S) || nearZero(low))
            return QVariant();
        // A fraction here and a percentage in data(): the factor of 100 would not alter the order.
        return double((low - S) / S);
    }
    if (key == QLatin1String("max")) {
        const float high = storeFloat(item.listing, SimpleListingFieldEnum::eHigh);
        if (nearZero(B) || nearZero(high))
            return QVariant();
        return double((high - B) / B);
    }
    if (key == QLatin1String("support"))
        return item.hasCurrentSupport() ? QVariant(double(item.currentSupportPrice())) : QVariant();
    if (key == QLatin1String("resistance"))
        return item.hasCurrentResistance() ? QVariant(double(item.currentResistancePrice())) : QVariant();
    if (key == QLatin1String("shortDelta"))
        return item.hasCurrentSupport() ? QVariant(double(S - item.currentSupportPrice())) : QVariant();
    if (key == QLatin1String("longDelta"))
        return item.hasCurrentResistance() ? QVariant(double(item.currentResistancePrice() - B)) : QVariant();
    if (key == QLatin1String("shortSignal"))
        return double(S);
    if (key == QLatin1String("longSignal"))
        return double(B);

    // A key that is in neither the branches above nor the table sorts by the bid.
    const int field = m_columnKeys.value(key, SimpleListingFieldEnum::eBid);
    const QVariant value = storeValue(item.listing, field);
    if (!value.isValid())
        return QVariant();
    const float number = value.toFloat();
    // NaN compares false with everything and would break the ordering std::stable_sort relies on,
    // so it is treated as a missing value.
    return std::isnan(number) ? QVariant() : QVariant(double(number));
}

// The column argument is ignored, as the key comes from m_sortColumnKey. Keys are collected first,
// the rows are then reordered between the two layout signals, and persistent indexes are moved
// along so that selections stay on their listings.
void AugurDataModel::sort(int, Qt::SortOrder order)
{
    struct Entry {
        QVariant key;
        int row;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(m_rows.size()));
    for (int row = 0; row < m_rows.size(); ++row)
        entries.push_back({sortKey(*m_rows.at(row)), row});

    const bool descending = order == Qt::DescendingOrder;
    const bool textual = m_sortColumnKey == QLatin1String("symbol");
    // A strict weak order whatever the values: rows lacking the value go last
    // in either direction.
    auto before = [descending, textual](const Entry &a, const Entry &b) {
        const bool aValid = a.key.isValid();
        const bool bValid = b.key.isValid();
        if (aValid != bValid)
            return aValid;
        if (!aValid)
            return false;
        if (textual) {
            const QString sa = a.key.toString();
            const QString sb = b.key.toString();
            return descending ? sb < sa : sa < sb;
        }
        const double va = a.key.toDouble();
        const double vb = b.key.toDouble();
        // Descending swaps the operands instead of negating the result, so equal keys still
        // compare as equal and the stable sort keeps their existing order in both directions.
        return descending ? vb < va : va < vb;
    };
    std::stable_sort(entries.begin(), entries.end(), before);

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<QSharedPointer<AugurDataItem>> sorted;
    sorted.reserve(m_rows.size());
    QVector<int> newRowOf(m_rows.size());
    for (int i = 0; i < int(entries.size()); ++i) {
        sorted.append(m_rows.at(entries[size_t(i)].row));
        // Maps old rows to new ones. If rows A, B, C become C, A, B, then entries[0].row is 2 and
        // newRowOf is {1, 2, 0}.
        newRowOf[entries[size_t(i)].row] = i;
    }
    m_rows = sorted;
    rebuildIndex();

    // Read only after layoutAboutToBeChanged, since views may create persistent indexes in
    // response to that signal.
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (const QModelIndex &idx : persistent)
        moved.append(index(newRowOf.value(idx.row()), idx.column()));
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void AugurDataModel::sortModel(const QString &columnKey, int order, bool)
{
    m_sortColumnKey = columnKey;
    // Zero means ascending and any other value descending.
    sort(0, order != 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void AugurDataModel::openSymbolInNewTab(const QString &symbol)
{
    emit GlobalEvents::instance()->globalEventCreateFullView(symbol);
}

void AugurDataModel::openView(const QString &symbol)
{
    emit GlobalEvents::instance()->globalEventOpenView(symbol, QStringLiteral("augur"));
}

void AugurDataModel::openView(const QString &symbol, const QString &linkColor)
{
    emit GlobalEvents::instance()->globalEventOpenView(symbol, linkColor);
}
