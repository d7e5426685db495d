#include "simplelistingfieldenum.h"

#include <QMetaEnum>
#include <QQmlEngine>
#include <QQmlPropertyMap>

QVector<QString> SimpleListingFieldEnum::s_TypeToName;
QVector<QString> SimpleListingFieldEnum::s_TypeToNameYesterday;
QHash<QString, SimpleListingFieldEnum::Type> SimpleListingFieldEnum::s_NameToType;
QHash<QString, SimpleListingFieldEnum::Type> SimpleListingFieldEnum::s_NameToTypeYesterday;
QHash<int, QString> SimpleListingFieldEnum::s_MarketsCodeToName;
QHash<QString, int> SimpleListingFieldEnum::s_NameToMarketsCode;
QHash<int, QString> SimpleListingFieldEnum::s_SectorsCodeToName;
QHash<QString, int> SimpleListingFieldEnum::s_NameToSectorsCode;
QHash<SimpleListingFieldEnum::StockTypes, QString> SimpleListingFieldEnum::s_StockTypeCodeToName;
QHash<QString, SimpleListingFieldEnum::StockTypes> SimpleListingFieldEnum::s_NameToStockTypeCode;

namespace {

// Display names by field id; an empty name is a field no column shows.
const char *const kDisplayNames[] = {
    "Bid", // eBid
    "Ask", // eAsk
    "Last", // eLast
    "Net Change", // eNetChange
    "% Chg", // ePercChange
    "Trades", // eTrades
    "$Volume", // eTurnover
    "Spread", // eSpread
    "Day Open", // eDayOpen
    "Prev Day Open", // ePrevDayOpen
    "Open 2 Days Ago", // eOpen2DaysAgo
    "Open 3 Days Ago", // eOpen3DaysAgo
    "Open 4 Days Ago", // eOpen4DaysAgo
    "Open 5 Days Ago", // eOpen5DaysAgo
    "Prev Day Close", // ePrevDayClose
    "Close 2 Days Ago", // eClose2DaysAgo
    "Close 3 Days Ago", // eClose3DaysAgo
    "Close 4 Days Ago", // eClose4DaysAgo
    "Close 5 Days Ago", // eClose5DaysAgo
    "Daily Volatility", // eDailyVolatility
    "Range", // eDayRange
    "Rating", // eRating
    "High", // eHigh
    "2 Day High", // e2DayHigh
    "5 Day High", // e5DayHigh
    "10 Day High", // e10DayHigh
    "20 Day High", // e20DayHigh
    "40 Day High", // e40DayHigh
    "26 Week High", // e26WeekHigh
    "52 Week High", // e52WeekHigh
    "Low", // eLow
    "2 Day Low", // e2DayLow
    "5 Day Low", // e5DayLow
    "10 Day Low", // e10DayLow
    "20 Day Low", // e20DayLow
    "40 Day Low", // e40DayLow
    "26 Week Low", // e26WeekLow
    "52 Week Low", // e52WeekLow
    "5 Simple Moving Average", // e5SMA
    "10 Simple Moving Average", // e10SMA
    "15 Simple Moving Average", // e15SMA
    "20 Simple Moving Average", // e20SMA
    "30 Simple Moving Average", // e30SMA
    "60 Simple Moving Average", // e60SMA
    "2 Day AVG Volume", // e2ADV
    "5 Day AVG Volume", // e5ADV
    "10 Day AVG Volume", // e10ADV
    "15 Day AVG Volume", // e15ADV
    "20 Day AVG Volume", // e20ADV
    "30 Day AVG Volume", // e30ADV
    "60 Day AVG Volume", // e60ADV
    "2 ADR", // e2ADR
    "5 ADR", // e5ADR
    "10 ADR", // e10ADR
    "15 ADR", // e15ADR
    "20 ADR", // e20ADR
    "30 ADR", // e30ADR
    "60 ADR", // e60ADR
    "2 ADT", // e2ADT
    "5 ADT", // e5ADT
    "10 ADT", // e10ADT
    "15 ADT", // e15ADT
    "20 ADT", // e20ADT
    "30 ADT", // e30ADT
    "60 ADT", // e60ADT
    "5 min Percent Change", // ePercChg5Mins
    "10 min Percent Change", // ePercChg10Mins
    "20 min Percent Change", // ePercChg20Mins
    "30 min Percent Change", // ePercChg30Mins
    "3 day Percent Change", // ePercChg3Days
    "5 day Percent Change", // ePercChg5Days
    "5 min Net Change", // eChg5Mins
    "10 min Net Change", // eChg10Mins
    "20 min Net Change", // eChg20Mins
    "30 min Net Change", // eChg30Mins
    "5 day Net Change", // eChg5Days
    "x5 SMA", // eX5SMA
    "x10 SMA", // eX10SMA
    "x15 SMA", // eX15SMA
    "x20 SMA", // eX20SMA
    "x30 SMA", // eX30SMA
    "x60 SMA", // eX60SMA
    "x5 ADV", // eX5ADV
    "x10 ADV", // eX10ADV
    "x15 ADV", // eX15ADV
    "x20 ADV", // eX20ADV
    "x30 ADV", // eX30ADV
    "x60 ADV", // eX60ADV
    "x5 ADR", // eX5ADR
    "x10 ADR", // eX10ADR
    "x15 ADR", // eX15ADR
    "x20 ADR", // eX20ADR
    "x30 ADR", // eX30ADR
    "x60 ADR", // eX60ADR
    "% Off High", // ePercOffHigh
    "% Off Low", // ePercOffLow
    "% Off 52 H", // ePercOff52H
    "% Off 52 L", // ePercOff52L
    "% Off Open", // ePercOffOpen
    "$ Off High", // eOffHigh
    "$ Off Low", // eOffLow
    "$ Off 52 H", // eOff52H
    "$ Off 52 L", // eOff52L
    "$ Off Open", // eOffOpen
    "Abs $ Chng", // eAbsChg
    "Abs % Chng", // ePercAbsChg
    "Pullback", // ePullback
    "Reclimb", // eReclimb
    "Money Flow", // eMoneyFlow
    "News", // eNewsCount
    "News2Days", // eNewsCount2Days
    "News3Days", // eNewsCount3Days
    "", // eHigh1Min
    "", // eHigh5Min
    "", // eHigh15Min
    "", // eHigh30Min
    "", // eHigh60Min
    "", // eLow1Min
    "", // eLow5Min
    "", // eLow15Min
    "", // eLow30Min
    "", // eLow60Min
    "", // eOpen1Min
    "", // eOpen5Min
    "", // eOpen15Min
    "", // eOpen30Min
    "", // eOpen60Min
    "", // eVolume1Min
    "", // eVolume5Min
    "", // eVolume15Min
    "", // eVolume30Min
    "", // eVolume60Min
    "P/E Ratio", // ePERatio
    "EPS", // eEPS
    "Stock Type", // eStockType
    "Market Id", // eMarketId
    "VWAP", // eVWAP
    "", // eBidSize
    "", // eAskSize
    "", // eBidChange
    "", // eAskChange
    "", // eTradeSize
    "Short Interest Ratio", // eShortInterestRatio
    "", // eHalted
    "", // eSSR
    "Earnings", // eEarningsCount
    "Earnings2Days", // eEarningsCount2Days
    "Earnings3Days", // eEarningsCount3Days
    "Filings", // eFilingsCount
    "Filings2Days", // eFilingsCount2Days
    "Filings3Days", // eFilingsCount3Days
    "Sector", // eSector
    "Time", // eTime
    "Last Trade Time", // eLastTradeTime
    "Last High", // eLastHighTime
    "Last Low", // eLastLowTime
    "", // eLastChangeTime
    "Market Capitalization", // eMarketCapitalization
    "Outstanding Shares", // eOutstandingShares
    "Float", // eFloat
    "Volume", // eVolume
    "", // eHaltTime
    "", // eSSRTime
    "Symbol", // eSymbol
    "Company Name", // eCompanyName
    "Market", // eMarket
    "", // eMMID
    "Sector Name", // eSectorName
    "Industry", // eIndustry
    "Sub-Industry", // eSubIndustry
};
static_assert(sizeof kDisplayNames / sizeof kDisplayNames[0] == SimpleListingFieldEnum::eCount,
              "one display name per field id");

struct YesterdayName
{
    SimpleListingFieldEnum::Type field;
    const char *name;
};

// Only these fields are named differently when the previous day is shown.
const YesterdayName kYesterdayNames[] = {
    {SimpleListingFieldEnum::eDayRange, "Prev Range"},
    {SimpleListingFieldEnum::eHigh, "Yesterday High"},
    {SimpleListingFieldEnum::eLow, "Yesterday Low"},
    {SimpleListingFieldEnum::eVolume, "Yesterday Volume"},
    {SimpleListingFieldEnum::eTurnover, "Yesterday $Volume"},
    {SimpleListingFieldEnum::eTrades, "Yesterday Trades"},
};

struct StockTypeName
{
    SimpleListingFieldEnum::StockTypes type;
    const char *name;
};

const StockTypeName kStockTypeNames[] = {
    {SimpleListingFieldEnum::RegularSecurities, "Regular securities"},
    {SimpleListingFieldEnum::A, "A - Class A Shares"},
    {SimpleListingFieldEnum::B, "B - Class B Shares"},
    {SimpleListingFieldEnum::C, "C - Issuer Qualification Exception"},
    {SimpleListingFieldEnum::D, "D - New Issue"},
    {SimpleListingFieldEnum::E, "E - Delinquent (in regard to SEC filings)"},
    {SimpleListingFieldEnum::F, "F - Foreign Issue"},
    {SimpleListingFieldEnum::G, "G - First Convertible Bond"},
    {SimpleListingFieldEnum::H, "H - Second Convertible Bond"},
    {SimpleListingFieldEnum::I, "I - Third Convertible Bond"},
    {SimpleListingFieldEnum::J, "J - Voting"},
    {SimpleListingFieldEnum::K, "K - Non-voting"},
    {SimpleListingFieldEnum::M, "M - Fourth Preferred Issue"},
    {SimpleListingFieldEnum::N, "N - Third Preferred Issue"},
    {SimpleListingFieldEnum::O, "O - Second Preferred Issue"},
    {SimpleListingFieldEnum::P, "P - First Preferred Issue"},
    {SimpleListingFieldEnum::Q, "Q - Bankruptcy"},
    {SimpleListingFieldEnum::R, "R - Rights Issue"},
    {SimpleListingFieldEnum::S, "S - Shares of Beneficial Interest"},
    {SimpleListingFieldEnum::T, "T - Securities with warrants or rights"},
    {SimpleListingFieldEnum::U, "U - Units"},
    {SimpleListingFieldEnum::V, "V - When issued or when distributed"},
    {SimpleListingFieldEnum::W, "W - Warrants"},
    {SimpleListingFieldEnum::Y, "Y - American Depository Receipt"},
    {SimpleListingFieldEnum::ZorL, "Z or L - Miscellaneous Situation"},
    {SimpleListingFieldEnum::ETF, "ETFs"},
    {SimpleListingFieldEnum::ETN, "ETNs"},
    {SimpleListingFieldEnum::Indices, "Indices"},
    {SimpleListingFieldEnum::Others, "Others"},
};

// QML may read the field ids but never change them for everyone else.
class FieldIdMap : public QQmlPropertyMap
{
public:
    FieldIdMap()
    {
        const QMetaEnum meta = QMetaEnum::fromType<SimpleListingFieldEnum::Type>();
        for (int i = 0; i < meta.keyCount(); ++i)
            insert(QString::fromLatin1(meta.key(i)), meta.value(i));
    }

protected:
    QVariant updateValue(const QString &key, const QVariant &input) override
    {
        Q_UNUSED(input)
        return value(key);
    }
};

} // namespace

SimpleListingFieldEnum::SimpleListingFieldEnum(QObject *parent)
    : QObject(parent)
{
}

void SimpleListingFieldEnum::registerQmlType()
{
    qmlRegisterType<SimpleListingFieldEnum>("SimpleListingFieldEnum", 1, 0, "FieldId");
}

QQmlPropertyMap *SimpleListingFieldEnum::qmlAttachedProperties(QObject *object)
{
    Q_UNUSED(object)
    // Shared and never deleted: the same constants serve every object of
    // every engine, and no engine may collect it.
    static QQmlPropertyMap *const map = [] {
        QQmlPropertyMap *ids = new FieldIdMap;
        QQmlEngine::setObjectOwnership(ids, QQmlEngine::CppOwnership);
        return ids;
    }();
    return map;
}

void SimpleListingFieldEnum::fillFields()
{
    QVector<QString> names(eCount);
    for (int id = 0; id < eCount; ++id)
        names[id] = QString::fromLatin1(kDisplayNames[id]);

    QVector<QString> yesterday = names;
    for (const YesterdayName &entry : kYesterdayNames)
        yesterday[entry.field] = QString::fromLatin1(entry.name);

    // Ascending ids, later ids overwriting: a shared name (only the empty
    // one) resolves to the highest id.
    QHash<QString, Type> nameToType;
    QHash<QString, Type> nameToTypeYesterday;
    nameToType.reserve(eCount);
    nameToTypeYesterday.reserve(eCount);
    for (int id = 0; id < eCount; ++id) {
        nameToType.insert(names.at(id).toLower(), static_cast<Type>(id));
        nameToTypeYesterday.insert(yesterday.at(id).toLower(), static_cast<Type>(id));
    }

    s_TypeToName = names;
    s_TypeToNameYesterday = yesterday;
    s_NameToType = nameToType;
    s_NameToTypeYesterday = nameToTypeYesterday;
}

void SimpleListingFieldEnum::fillMarkets()
{
    s_MarketsCodeToName.insert(NASDAQ, QStringLiteral("NASDAQ"));
    s_MarketsCodeToName.insert(NYSE, QStringLiteral("NYSE"));
    s_MarketsCodeToName.insert(AMEX, QStringLiteral("AMEX"));
    s_MarketsCodeToName.insert(OTCBB, QStringLiteral("OTC BB"));
    s_MarketsCodeToName.insert(PINKSHEETS, QStringLiteral("OTC Markets"));
    s_MarketsCodeToName.insert(BATS, QStringLiteral("BATS"));
    for (auto it = s_MarketsCodeToName.cbegin(); it != s_MarketsCodeToName.cend(); ++it)
        s_NameToMarketsCode.insert(it.value().toLower(), it.key());
}

void SimpleListingFieldEnum::fillStockTypes()
{
    for (const StockTypeName &entry : kStockTypeNames) {
        const QString name = QString::fromLatin1(entry.name);
        s_StockTypeCodeToName.insert(entry.type, name);
        s_NameToStockTypeCode.insert(name.toLower(), entry.type);
    }
}

void SimpleListingFieldEnum::fillSectors(const QHash<int, QString> &sectors)
{
    s_SectorsCodeToName = sectors;
    // The reverse table keeps earlier names, so a name from a previous fill
    // (a stored screener filter, say) still resolves.
    for (auto it = sectors.cbegin(); it != sectors.cend(); ++it)
        s_NameToSectorsCode.insert(it.value().toLower(), it.key());
}

QString SimpleListingFieldEnum::getFieldName(int fieldId, int day)
{
    if (fieldId >= eCount)
        return QStringLiteral("Indicator");
    const QVector<QString> &names = day != 0 ? s_TypeToNameYesterday : s_TypeToName;
    if (fieldId < 0 || fieldId >= names.size())
        return QString();
    return names.at(fieldId);
}

SimpleListingFieldEnum::FieldRef SimpleListingFieldEnum::getFieldType(const QString &name)
{
    const QString key = name.toLower();
    const auto today = s_NameToType.constFind(key);
    if (today != s_NameToType.cend())
        return FieldRef(today.value(), 0);
    return FieldRef(s_NameToTypeYesterday.value(key, eCount), 1);
}

int SimpleListingFieldEnum::getMarketCode(const QString &name)
{
    return s_NameToMarketsCode.value(name.toLower(), INVALID_MARKET);
}

QString SimpleListingFieldEnum::getMarketName(Markets market)
{
    // Initial data is processed before the window fills the catalogue.
    if (s_MarketsCodeToName.isEmpty())
        fillMarkets();
    return s_MarketsCodeToName.value(market);
}

int SimpleListingFieldEnum::getSectorCode(const QString &name)
{
    return s_NameToSectorsCode.value(name.toLower(), -1);
}

QList<int> SimpleListingFieldEnum::getSectorIDs()
{
    return s_SectorsCodeToName.keys();
}

QString SimpleListingFieldEnum::getSectorName(int sector)
{
    return s_SectorsCodeToName.value(sector);
}

int SimpleListingFieldEnum::getStockTypeCode(const QString &name)
{
    return s_NameToStockTypeCode.value(name.toLower(), InvalidStockType);
}

QString SimpleListingFieldEnum::getStockTypeName(StockTypes type)
{
    return s_StockTypeCodeToName.value(type);
}
