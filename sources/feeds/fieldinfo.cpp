#include "fieldinfo.h"

namespace {

// One row of the table. All codes of a row share one encoding, so a change of kind needs a new
// row: code 15 is a Long, code 16 an Int.
struct WireRange
{
    int firstCode;
    // Inclusive; a row for a single code has it equal to firstCode.
    int lastCode;
    // Held as an int, so that the code's offset in the row can be added to it.
    int firstField;
    int kind;
};

// Consecutive wire codes that fill consecutive fields, in wire-code order.
constexpr WireRange kLevelOneRanges[] = {
    {1, 2, SimpleListingFieldEnum::eTime, FieldInfo::Long},
    {3, 5, SimpleListingFieldEnum::eSymbol, FieldInfo::Text},
    {6, 8, SimpleListingFieldEnum::eMarketCapitalization, FieldInfo::Long},
    {9, 10, SimpleListingFieldEnum::ePERatio, FieldInfo::Float},
    {11, 11, SimpleListingFieldEnum::eSector, FieldInfo::Text},
    {12, 14, SimpleListingFieldEnum::eBid, FieldInfo::Float},
    {15, 15, SimpleListingFieldEnum::eVolume, FieldInfo::Long},
    {16, 16, SimpleListingFieldEnum::eTrades, FieldInfo::Int},
    {17, 17, SimpleListingFieldEnum::eTurnover, FieldInfo::Float},
    {18, 18, SimpleListingFieldEnum::eDayOpen, FieldInfo::Float},
    {19, 19, SimpleListingFieldEnum::ePrevDayClose, FieldInfo::Float},
    {20, 20, SimpleListingFieldEnum::eLow, FieldInfo::Float},
    {21, 21, SimpleListingFieldEnum::eHigh, FieldInfo::Float},
    {22, 23, SimpleListingFieldEnum::eNetChange, FieldInfo::Float},
    {24, 24, SimpleListingFieldEnum::eSpread, FieldInfo::Float},
    {25, 26, SimpleListingFieldEnum::eDailyVolatility, FieldInfo::Float},
    {27, 32, SimpleListingFieldEnum::e5DayHigh, FieldInfo::Float},
    {33, 38, SimpleListingFieldEnum::e5DayLow, FieldInfo::Float},
    {39, 43, SimpleListingFieldEnum::ePrevDayOpen, FieldInfo::Float},
    {44, 47, SimpleListingFieldEnum::eClose2DaysAgo, FieldInfo::Float},
    {48, 53, SimpleListingFieldEnum::e5SMA, FieldInfo::Float},
    {54, 59, SimpleListingFieldEnum::e5ADV, FieldInfo::Float},
    {60, 65, SimpleListingFieldEnum::e5ADR, FieldInfo::Float},
    {66, 69, SimpleListingFieldEnum::ePercChg5Mins, FieldInfo::Float},
    {70, 75, SimpleListingFieldEnum::ePercChg5Days, FieldInfo::Float},
    {76, 77, SimpleListingFieldEnum::eNewsCount, FieldInfo::Int},
    {78, 78, SimpleListingFieldEnum::e2DayLow, FieldInfo::Float},
    {79, 79, SimpleListingFieldEnum::e2DayHigh, FieldInfo::Float},
    {80, 80, SimpleListingFieldEnum::e2ADV, FieldInfo::Float},
    {81, 81, SimpleListingFieldEnum::e2ADR, FieldInfo::Float},
    {82, 82, SimpleListingFieldEnum::eNewsCount3Days, FieldInfo::Int},
    {83, 83, SimpleListingFieldEnum::eBidChange, FieldInfo::Float},
    {84, 84, SimpleListingFieldEnum::eBidSize, FieldInfo::Int},
    {85, 85, SimpleListingFieldEnum::eAskChange, FieldInfo::Float},
    {86, 86, SimpleListingFieldEnum::eAskSize, FieldInfo::Int},
    {87, 87, SimpleListingFieldEnum::eMMID, FieldInfo::Text},
    {88, 88, SimpleListingFieldEnum::eLastChangeTime, FieldInfo::Long},
    {89, 89, SimpleListingFieldEnum::eTradeSize, FieldInfo::Long},
    {93, 93, SimpleListingFieldEnum::eShortInterestRatio, FieldInfo::Float},
    {94, 95, SimpleListingFieldEnum::eIndustry, FieldInfo::Text},
    {96, 97, SimpleListingFieldEnum::eHalted, FieldInfo::Byte},
    {98, 98, SimpleListingFieldEnum::eStockType, FieldInfo::Int},
    {99, 101, SimpleListingFieldEnum::eFilingsCount, FieldInfo::Int},
    {102, 104, SimpleListingFieldEnum::eEarningsCount, FieldInfo::Int},
    {105, 106, SimpleListingFieldEnum::eHaltTime, FieldInfo::Long},
};

} // namespace

// Builds a new map on each call. Codes outside the rows get no entry, so QHash::value() gives the
// default FieldInfo for them, with eCount as its field.
QHash<int, FieldInfo> FieldInfo::levelOneTranslationMap()
{
    QHash<int, FieldInfo> map;
    // 89 codes from 1 to 89 and 14 from 93 to 106. It only sizes the hash; a different number of
    // codes would still be stored correctly.
    map.reserve(103);
    for (const WireRange &range : kLevelOneRanges) {
        for (int code = range.firstCode; code <= range.lastCode; ++code) {
            // The field lies as far into its run as the code into the row: code 29 in the row 27
            // to 32 gives the second value after e5DayHigh.
            const auto field = static_cast<SimpleListingFieldEnum::Type>(range.firstField + code - range.firstCode);
            // The rows do not overlap, and must not: insert() replaces an existing entry, so the
            // later row would win.
            map.insert(code, FieldInfo(field, range.kind));
        }
    }
    return map;
}
