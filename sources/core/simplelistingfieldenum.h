#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>
#include <QtQml/qqmlpropertymap.h>

#include "listingfieldids.h"

// The catalogue of listing fields: ids, display names, and the small market,
// stock-type and sector catalogues the screener filters on. The tables are
// process-wide and filled on the GUI thread before any reader starts (sectors
// once the initial data is complete); afterwards they are only read, so the
// look-ups take no lock. An instance exists only to give QML the enumerations
// and the invokable look-ups; field ids reach QML as FieldId.eLast and so on
// through its attached object.
class SimpleListingFieldEnum : public QObject, public ListingFieldIds
{
    Q_OBJECT
public:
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
    // Every field enumerator by name, read-only; one object for all engines.
    // The alias is how qmlRegisterType finds it, wherever it is called.
    using QmlAttachedType = QQmlPropertyMap;
    static QQmlPropertyMap *qmlAttachedProperties(QObject *object);

    static void fillFields();
    static void fillMarkets();
    static void fillStockTypes();
    static void fillSectors(const QHash<int, QString> &sectors);

    // Ids of 170 and up are indicator fields, all named "Indicator".
    // Takes any int so QML can pass field ids and role-derived numbers.
    Q_INVOKABLE static QString getFieldName(int fieldId, int day = 0);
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
