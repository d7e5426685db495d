#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

// The catalogue of listing fields: ids, display names, and the small market,
// stock-type and sector catalogues the screener filters on. The tables are
// process-wide and filled on the GUI thread before any reader starts (sectors
// once the initial data is complete); afterwards they are only read, so the
// look-ups take no lock. An instance exists only to give QML the enumerations
// and the invokable look-ups.
class SimpleListingFieldEnum : public QObject
{
    Q_OBJECT
public:
    enum Type {
        eBid = 0,
        eAsk = 1,
        eLast = 2,
        eNetChange = 3,
        ePercChange = 4,
        eTrades = 5,
        eTurnover = 6,
        eSpread = 7,
        eDayOpen = 8,
        ePrevDayOpen = 9,
        eOpen2DaysAgo = 10,
        eOpen3DaysAgo = 11,
        eOpen4DaysAgo = 12,
        eOpen5DaysAgo = 13,
        ePrevDayClose = 14,
        eClose2DaysAgo = 15,
        eClose3DaysAgo = 16,
        eClose4DaysAgo = 17,
        eClose5DaysAgo = 18,
        eDailyVolatility = 19,
        eDayRange = 20,
        eRating = 21,
        eHigh = 22,
        e2DayHigh = 23,
        e5DayHigh = 24,
        e10DayHigh = 25,
        e20DayHigh = 26,
        e40DayHigh = 27,
        e26WeekHigh = 28,
        e52WeekHigh = 29,
        eLow = 30,
        e2DayLow = 31,
        e5DayLow = 32,
        e10DayLow = 33,
        e20DayLow = 34,
        e40DayLow = 35,
        e26WeekLow = 36,
        e52WeekLow = 37,
        e5SMA = 38,
        e10SMA = 39,
        e15SMA = 40,
        e20SMA = 41,
        e30SMA = 42,
        e60SMA = 43,
        e2ADV = 44,
        e5ADV = 45,
        e10ADV = 46,
        e15ADV = 47,
        e20ADV = 48,
        e30ADV = 49,
        e60ADV = 50,
        e2ADR = 51,
        e5ADR = 52,
        e10ADR = 53,
        e15ADR = 54,
        e20ADR = 55,
        e30ADR = 56,
        e60ADR = 57,
        e2ADT = 58,
        e5ADT = 59,
        e10ADT = 60,
        e15ADT = 61,
        e20ADT = 62,
        e30ADT = 63,
        e60ADT = 64,
        ePercChg5Mins = 65,
        ePercChg10Mins = 66,
        ePercChg20Mins = 67,
        ePercChg30Mins = 68,
        ePercChg3Days = 69,
        ePercChg5Days = 70,
        eChg5Mins = 71,
        eChg10Mins = 72,
        eChg20Mins = 73,
        eChg30Mins = 74,
        eChg5Days = 75,
        eX5SMA = 76,
        eX10SMA = 77,
        eX15SMA = 78,
        eX20SMA = 79,
        eX30SMA = 80,
        eX60SMA = 81,
        eX5ADV = 82,
        eX10ADV = 83,
        eX15ADV = 84,
        eX20ADV = 85,
        eX30ADV = 86,
        eX60ADV = 87,
        eX5ADR = 88,
        eX10ADR = 89,
        eX15ADR = 90,
        eX20ADR = 91,
        eX30ADR = 92,
        eX60ADR = 93,
        ePercOffHigh = 94,
        ePercOffLow = 95,
        ePercOff52H = 96,
        ePercOff52L = 97,
        ePercOffOpen = 98,
        eOffHigh = 99,
        eOffLow = 100,
        eOff52H = 101,
        eOff52L = 102,
        eOffOpen = 103,
        eAbsChg = 104,
        ePercAbsChg = 105,
        ePullback = 106,
        eReclimb = 107,
        eMoneyFlow = 108,
        eNewsCount = 109,
        eNewsCount2Days = 110,
        eNewsCount3Days = 111,
        eHigh1Min = 112,
        eHigh5Min = 113,
        eHigh15Min = 114,
        eHigh30Min = 115,
        eHigh60Min = 116,
        eLow1Min = 117,
        eLow5Min = 118,
        eLow15Min = 119,
        eLow30Min = 120,
        eLow60Min = 121,
        eOpen1Min = 122,
        eOpen5Min = 123,
        eOpen15Min = 124,
        eOpen30Min = 125,
        eOpen60Min = 126,
        eVolume1Min = 127,
        eVolume5Min = 128,
        eVolume15Min = 129,
        eVolume30Min = 130,
        eVolume60Min = 131,
        ePERatio = 132,
        eEPS = 133,
        eStockType = 134,
        eMarketId = 135,
        eVWAP = 136,
        eBidSize = 137,
        eAskSize = 138,
        eBidChange = 139,
        eAskChange = 140,
        eTradeSize = 141,
        eShortInterestRatio = 142,
        eHalted = 143,
        eSSR = 144,
        eEarningsCount = 145,
        eEarningsCount2Days = 146,
        eEarningsCount3Days = 147,
        eFilingsCount = 148,
        eFilingsCount2Days = 149,
        eFilingsCount3Days = 150,
        eSector = 151,
        eTime = 152,
        eLastTradeTime = 153,
        eLastHighTime = 154,
        eLastLowTime = 155,
        eLastChangeTime = 156,
        eMarketCapitalization = 157,
        eOutstandingShares = 158,
        eFloat = 159,
        eVolume = 160,
        eHaltTime = 161,
        eSSRTime = 162,
        eSymbol = 163,
        eCompanyName = 164,
        eMarket = 165,
        eMMID = 166,
        eSectorName = 167,
        eIndustry = 168,
        eSubIndustry = 169,
        eCount = 170
    };
    Q_ENUM(Type)

    enum Markets {
        INVALID_MARKET = -1,
        NYSE = 1,
        NASDAQ = 2,
        AMEX = 3,
        OTCBB = 4,
        PINKSHEETS = 5,
        BATS = 6
    };
    Q_ENUM(Markets)

    enum StockTypes {
        InvalidStockType = -1,
        RegularSecurities = 0,
        A = 1,
        B = 2,
        C = 3,
        D = 4,
        E = 5,
        F = 6,
        G = 7,
        H = 8,
        I = 9,
        J = 10,
        K = 11,
        M = 12,
        N = 13,
        O = 14,
        P = 15,
        Q = 16,
        R = 17,
        S = 18,
        T = 19,
        U = 20,
        V = 21,
        W = 22,
        Y = 23,
        ZorL = 24,
        ETF = 25,
        ETN = 26,
        Indices = 27,
        Others = 28
    };
    Q_ENUM(StockTypes)

    // Field id and day (0 today, 1 previous trading day) of a display name.
    using FieldRef = QPair<SimpleListingFieldEnum::Type, int>;

    explicit SimpleListingFieldEnum(QObject *parent = nullptr);

    // The creatable QML type "FieldId" in the import "SimpleListingFieldEnum" 1.0.
    static void registerQmlType();

    static void fillFields();
    static void fillMarkets();
    static void fillStockTypes();
    static void fillSectors(const QHash<int, QString> &sectors);

    // Ids of 170 and up are indicator fields, all named "Indicator".
    Q_INVOKABLE static QString getFieldName(SimpleListingFieldEnum::Type fieldId, int day = 0);
    // Case-insensitive; a name in neither table gives (eCount, 1).
    static FieldRef getFieldType(const QString &name);

    static int getMarketCode(const QString &name);
    // Fills the market tables first when they are still empty.
    Q_INVOKABLE static QString getMarketName(SimpleListingFieldEnum::Markets market);

    static int getSectorCode(const QString &name);
    static QList<int> getSectorIDs();
    Q_INVOKABLE static QString getSectorName(int sector);

    static int getStockTypeCode(const QString &name);
    Q_INVOKABLE static QString getStockTypeName(SimpleListingFieldEnum::StockTypes type);

private:
    static QVector<QString> s_TypeToName;
    // By id like s_TypeToName: a flat table is cheaper to read than a map.
    static QVector<QString> s_TypeToNameYesterday;
    static QHash<QString, Type> s_NameToType;
    static QHash<QString, Type> s_NameToTypeYesterday;
    static QHash<int, QString> s_MarketsCodeToName;
    static QHash<QString, int> s_NameToMarketsCode;
    static QHash<int, QString> s_SectorsCodeToName;
    static QHash<QString, int> s_NameToSectorsCode;
    static QHash<StockTypes, QString> s_StockTypeCodeToName;
    static QHash<QString, StockTypes> s_NameToStockTypeCode;
};

// The stock type's value itself, so sets of stock types iterate by value.
constexpr inline uint qHash(SimpleListingFieldEnum::StockTypes type) noexcept
{
    return static_cast<uint>(type);
}
