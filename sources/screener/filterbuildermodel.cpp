/*
 * Holds the filter being built, serves its conditions as list rows and turns the whole of it to
 * and from XML. A slot makes a model index from a row number, wraps its argument in a QVariant and
 * calls the matching change function, which goes through edit(), where the row is checked, changed
 * and announced. Single values are read through condition(), which tolerates any row number.
 * Catalysts, markets, sectors, stock types and watchlists sit beside the rows and change without a
 * signal, so a view has to read them again itself.
 */
#include "filterbuildermodel.h"

#include <fieldinfo.h>
#include <formatnumeric.h>
#include <marketdataprovider.h>
#include <simplelistingfieldenum.h>
#include <tilistingfield.h>

using F = SimpleListingFieldEnum;

namespace {

// The first entry (smallest key) of a one-entry map built from a name and
// its value.
QVariantMap onePair(const QString &name, const QString &value)
{
    QVariantMap map;
    map.insert(name, value);
    return map;
}

} // namespace

FilterBuilderModel::FilterBuilderModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int FilterBuilderModel::rowCount(const QModelIndex &parent) const
{
    // A list: rows have no children.
    return parent.isValid() ? 0 : m_filter.conditions.size();
}

QVariant FilterBuilderModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    // An invalid index has row -1 and ends here too, so the at() below is always in range.
    if (row < 0 || row >= m_filter.conditions.size())
        return QVariant();
    const FilterResultItem &item = m_filter.conditions.at(row);
    switch (role) {
    case ConditionNameRole:
        return item.getConditionName();
    case ConditionOperatorRole:
        return item.getOperator();
    case ConditionCompareTypeRole:
        return item.getCompareType();
    case ConditionComparativeAnalyticRole:
        return item.getComparativeAnalyticName();
    case ConditionMultiplierRole:
        return item.getMultiplier();
    // Value and by-value-of go out as formatted text, not as numbers; conditionValue() and
    // byValueOf() give the raw floats.
    case ConditionValueRole: {
        // Indicators are not in the field table and read as floats too.
        const F::Type field = F::getFieldType(item.getConditionName()).first;
        // The provider is asked only when there is one and the name is a listing field; in the
        // other cases the kind stays Float. So an indicator is formatted with 2, and a field the
        // provider gives another kind with 0.
        const int kind = m_provider && field != F::eCount ? m_provider->getFieldType(field) : int(FieldInfo::Float);
        return FormatNumeric::movingDecimals(item.getValue(), kind == FieldInfo::Float ? 2 : 0, 4, true, false);
    }
    case ConditionByValueOfRole:
        return FormatNumeric::movingDecimals(item.getByValueOf(), item.getMultiplier() == QLatin1String("$") ? 2 : 0,
                                             4, true, false);
    case ConditionMoreLessRole:
        return item.getMoreLess();
    case ConditionNextOperationRole:
        return item.getNextOperation();
    case ConditionGroupRole:
        return item.getGroup();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> FilterBuilderModel::roleNames() const
{
    // The names a QML delegate binds to. A new role needs an entry here and a case in data(),
    // besides its place in the enum.
    return {
        {ConditionNameRole, QByteArrayLiteral("conditionName")},
        {ConditionOperatorRole, QByteArrayLiteral("conditionOperator")},
        {ConditionCompareTypeRole, QByteArrayLiteral("conditionCompareType")},
        {ConditionComparativeAnalyticRole, QByteArrayLiteral("conditionComparativeAnalytic")},
        {ConditionMultiplierRole, QByteArrayLiteral("conditionMultiplier")},
        {ConditionValueRole, QByteArrayLiteral("conditionValue")},
        {ConditionByValueOfRole, QByteArrayLiteral("conditionByValueOf")},
        {ConditionMoreLessRole, QByteArrayLiteral("conditionMoreLess")},
        {ConditionNextOperationRole, QByteArrayLiteral("conditionNextOperation")},
        {ConditionGroupRole, QByteArrayLiteral("conditionGroup")},
    };
}

// --- Reading one condition -----------------------------------------------------------

FilterResultItem FilterBuilderModel::condition(int index) const
{
    // Returned by value: changing the result leaves the filter as it was, and a number past either
    // end gives a default item instead of an out-of-range read.
    return index >= 0 && index < m_filter.conditions.size() ? m_filter.conditions.at(index) : FilterResultItem();
}

int FilterBuilderModel::conditionOperator(int index) const
{
    return condition(index).getOperator();
}

float FilterBuilderModel::conditionValue(int index) const
{
    return condition(index).getValue();
}

int FilterBuilderModel::conditionCompareType(int index) const
{
    return condition(index).getCompareType();
}

QString FilterBuilderModel::conditionComparativeAnalytic(int index) const
{
    return condition(index).getComparativeAnalyticName();
}

int FilterBuilderModel::conditionNextOperation(int index) const
{
    return condition(index).getNextOperation();
}

bool FilterBuilderModel::byValueOfEnabled(int index) const
{
    return condition(index).getByValueOfEnabled();
}

float FilterBuilderModel::byValueOf(int index) const
{
    return condition(index).getByValueOf();
}

QString FilterBuilderModel::multiplier(int index) const
{
    return condition(index).getMultiplier();
}

QString FilterBuilderModel::moreLess(int index) const
{
    return condition(index).getMoreLess();
}

int FilterBuilderModel::group(int index) const
{
    return condition(index).getGroup();
}

// Step 1 holds the left operand's parameters and step 3 the right one's. The filter compiler looks
// an operand up as an indicator when its map has entries, and as a listing field when it is empty.
QVariantMap FilterBuilderModel::conditionProperties(int index) const
{
    return condition(index).getPropertiesMapStep1();
}

QVariantMap FilterBuilderModel::comparativeAnalyticProperties(int index) const
{
    return condition(index).getPropertiesMapStep3();
}

// --- Catalysts ---------------------------------------------------------------------

QStringList FilterBuilderModel::getNews() const
{
    QStringList names;
    // Takes the name stored in the entry, not the key. An entry loaded without a name therefore
    // shows up as an empty string.
    for (auto it = m_filter.news.cbegin(); it != m_filter.news.cend(); ++it)
        names << it.value().getName();
    return names;
}

void FilterBuilderModel::addNews(const QString &n, int logicOperation)
{
    // Inserting under a name already held replaces the entry, so adding a catalyst twice keeps
    // one, with the later logic. The compiler reads 1 as OR and any other number as AND.
    m_filter.news.insert(n, NewsOperatorFilterHelper(n, logicOperation));
}

void FilterBuilderModel::removeNews(const QString &n)
{
    m_filter.news.remove(n);
}

void FilterBuilderModel::changeCatalystLogicOperation(const QString &n, int logicOperation)
{
    // Only a ticked catalyst has a logic: an entry made here would have no
    // name, and would match no listing.
    auto it = m_filter.news.find(n);
    if (it != m_filter.news.end())
        it->setLogicOperation(logicOperation);
}

int FilterBuilderModel::catalystLogicOperation(const QString &n) const
{
    // value() makes a default entry for a name that is not held and, unlike operator[], does not
    // store it in the filter.
    return m_filter.news.value(n).getLogicOperation();
}

int FilterBuilderModel::getAndOrForEarnings() const
{
    // The first entry with "earnings" in its name, in any letter case, answers for the whole
    // family. With none held the result is 0, which the compiler treats as AND.
    for (auto it = m_filter.news.cbegin(); it != m_filter.news.cend(); ++it) {
        if (it.value().getName().contains(QLatin1String("earnings"), Qt::CaseInsensitive))
            return it.value().getLogicOperation();
    }
    return 0;
}

int FilterBuilderModel::getAndOrForFilings() const
{
    for (auto it = m_filter.news.cbegin(); it != m_filter.news.cend(); ++it) {
        if (it.value().getName().contains(QLatin1String("filings"), Qt::CaseInsensitive))
            return it.value().getLogicOperation();
    }
    return 0;
}

// --- Markets, sectors, stock types ----------------------------------------------------

QList<int> FilterBuilderModel::getAllMarkets() const
{
    static const QList<int> markets{F::NASDAQ, F::NYSE, F::AMEX, F::OTCBB, F::PINKSHEETS};
    return markets;
}

QList<int> FilterBuilderModel::getAllSectors() const
{
    return F::getSectorIDs();
}

QList<int> FilterBuilderModel::getAllStockTypes() const
{
    static const QList<int> types = [] {
        QList<int> list;
        // Both ends count: 29 ids, 0 to 28. The list is built on the first call and shared by
        // later ones.
        for (int type = 0; type <= 28; ++type)
            list << type;
        return list;
    }();
    return types;
}

QList<int> FilterBuilderModel::getMarkets() const
{
    // The selections are sets: no duplicates, and values() promises no order. Sort the result
    // where order matters.
    return m_filter.markets.values();
}

QList<int> FilterBuilderModel::getSectors() const
{
    return m_filter.sectors.values();
}

QList<int> FilterBuilderModel::getStockTypes() const
{
    return m_filter.stocks.values();
}

QStringList FilterBuilderModel::getWatchlists() const
{
    return m_filter.watchlists.values();
}

void FilterBuilderModel::renameWatchlist(const QString &on, const QString &n)
{
    // Removing comes first so that a rename to the same name keeps the watchlist; the other way
    // round it would be dropped.
    m_filter.watchlists.remove(on);
    m_filter.watchlists.insert(n);
}

// --- What the view offers -------------------------------------------------------------

QStringList FilterBuilderModel::fieldNames() const
{
    QStringList names;
    // Day 0 is walked in full before day 1. A name that both days share is listed once, at its
    // place among today's, and ids without a name are skipped.
    for (int day : {0, 1}) {
        for (int field = 0; field < F::eCount; ++field) {
            const QString name = F::getFieldName(field, day);
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        }
    }
    return names;
}

QStringList FilterBuilderModel::indicatorNames() const
{
    QStringList names;
    for (const char *name : TIListingField::NAMES)
        names << QLatin1String(name);
    return names;
}

QStringList FilterBuilderModel::indicatorParameters(const QString &name) const
{
    return TIListingField::parameterKeys(TIListingField::typeOfName(name));
}

QStringList FilterBuilderModel::catalystNames() const
{
    QStringList names;
    // Three spans for each of news, earnings and filings. The display name is also the key: the
    // compiler builds a condition from it and looks the field up by that text, so names passed to
    // addNews() should come from here.
    for (int field : {F::eNewsCount, F::eNewsCount2Days, F::eNewsCount3Days, F::eEarningsCount,
                      F::eEarningsCount2Days, F::eEarningsCount3Days, F::eFilingsCount, F::eFilingsCount2Days,
                      F::eFilingsCount3Days})
        names << F::getFieldName(field, 0);
    return names;
}

QString FilterBuilderModel::marketName(int market) const
{
    return F::getMarketName(F::Markets(market));
}

QString FilterBuilderModel::sectorName(int sector) const
{
    return F::getSectorName(sector);
}

QString FilterBuilderModel::stockTypeName(int type) const
{
    return F::getStockTypeName(F::StockTypes(type));
}

// --- The whole filter -----------------------------------------------------------------

void FilterBuilderModel::clearFilters()
{
    // Counted before the clearing, because the view must be told which rows go while they still
    // exist. Three conditions announce rows 0 to 2; with none the signals are skipped, since a
    // range of 0 to -1 is not valid.
    const int n = rowCount();
    if (n > 0)
        beginRemoveRows(QModelIndex(), 0, n - 1);
    m_filter.clear();
    // Starts with everything selected, after clear() so that the selections stay. The compiler
    // returns no filter at all for a list without conditions, markets and watchlist listings.
    for (int market : getAllMarkets())
        m_filter.markets.insert(market);
    for (int sector : getAllSectors())
        m_filter.sectors.insert(sector);
    for (int type : getAllStockTypes())
        m_filter.stocks.insert(type);
    if (n > 0)
        endRemoveRows();
}

QString FilterBuilderModel::getFilterConditionXML() const
{
    return getXMLFromFilterList(m_filter);
}

void FilterBuilderModel::loadConditionsFromXML(const QString &s)
{
    // Old rows are announced as removed before new ones come in, so the view sees two plain steps.
    // An empty text stops after this one and leaves the cleared filter.
    clearFilters();
    if (s.isEmpty())
        return;
    // Parsed into a local first: beginInsertRows() needs the number of rows before the model
    // changes, and the count is kept because the list is moved from below.
    FilterList read = getFilterListFromXML(s);
    const int m = read.conditions.size();
    if (m > 0)
        beginInsertRows(QModelIndex(), 0, m - 1);
    // Replaces the whole filter, including the markets, sectors and stock types that
    // clearFilters() has just selected.
    m_filter = std::move(read);
    if (m > 0)
        endInsertRows();
}

// --- Slots ------------------------------------------------------------------------

void FilterBuilderModel::addFilterCondition(const QString &conditionName)
{
    // The old count is the new row's number. The row is now the last one, which is where
    // addFilterConditionProperty() writes, so add a condition's parameters before adding the next
    // condition.
    const int n = rowCount();
    beginInsertRows(QModelIndex(), n, n);
    m_filter.conditions.append(FilterResultItem(conditionName));
    endInsertRows();
}

void FilterBuilderModel::removeFilterCondition(int index)
{
    // Checked before any signal, as a begin call for a row that does not exist would break the
    // views. Rows after the removed one move up by one, so row numbers kept elsewhere go stale.
    if (index < 0 || index >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), index, index);
    m_filter.conditions.removeAt(index);
    endRemoveRows();
}

void FilterBuilderModel::addFilterConditionProperty(const QString &propertyName, const QString &propertyValue)
{
    // Without rows this asks for row -1; index() then gives an invalid index and edit() refuses
    // it.
    insertConditionProperty(index(rowCount() - 1, 0), onePair(propertyName, propertyValue), Qt::EditRole);
}

// As in the slots below, a row that does not exist becomes an invalid index, and the false that
// comes back is dropped: the call has no effect and reports nothing.
void FilterBuilderModel::changeFilterConditionOperator(int row, int aoperator)
{
    changeConditionOperator(index(row, 0), aoperator, Qt::EditRole);
}

// The value arrives as a double but is stored as a float, the precision conditions compare in:
// 16777217 is kept as 16777216.
void FilterBuilderModel::changeFilterConditionValue(int row, double value)
{
    changeConditionValue(index(row, 0), value, Qt::EditRole);
}

void FilterBuilderModel::changeFilterConditionCompareType(int row, bool type)
{
    changeConditionCompareType(index(row, 0), type, Qt::EditRole);
}

// 1 links the row to the next one by OR, any other number by AND. AND binds tighter: A with 1, B
// with 0, then C reads as A or (B and C).
void FilterBuilderModel::changeFilterNextOperation(int row, int aoperator)
{
    changeConditionNextOperation(index(row, 0), aoperator, Qt::EditRole);
}

void FilterBuilderModel::addComparativeAnalytic(int row, const QString &comparativeAnalytic)
{
    changeConditionComparativeAnalytic(index(row, 0), comparativeAnalytic, Qt::EditRole);
}

// Needed when the right operand changes from an indicator to a listing field: parameters left
// behind would make the compiler look the field's name up among the indicators.
void FilterBuilderModel::clearAnalyticProperties(int row)
{
    clearConditionAnalyticProperties(index(row, 0), Qt::EditRole);
}

void FilterBuilderModel::addComparativeAnalyticProperty(int row, const QString &propertyName,
                                                        const QString &propertyValue)
{
    insertComparativeAnalyticProperty(index(row, 0), onePair(propertyName, propertyValue), Qt::EditRole);
}

// By-value-of, multiplier and more/less count only while this is on; otherwise the two operands
// are compared directly.
void FilterBuilderModel::enableAnalyticByValueOf(int row, bool e)
{
    enableByValueOf(index(row, 0), e, Qt::EditRole);
}

void FilterBuilderModel::changeAnalyticByValueOf(int row, double value)
{
    changeByValueOf(index(row, 0), value, Qt::EditRole);
}

// "$" is compiled as an amount and "%" as a percentage; any other text, the empty one included, as
// a factor.
void FilterBuilderModel::changeAnalyticMultiplier(int row, const QString &mul)
{
    changeMultiplier(index(row, 0), mul, Qt::EditRole);
}

// Only the exact text "more" is read as more; anything else counts as less.
void FilterBuilderModel::changeAnalyticMoreLess(int row, const QString &ml)
{
    changeMoreLess(index(row, 0), ml, Qt::EditRole);
}

// Numbers below 1 mean no group. A run of rows with the same number is bracketed together with the
// row that follows it: groups 1, 1, 0, 0 on rows A to D compile to (A B C) D.
void FilterBuilderModel::changeAnalyticGroup(int row, int group)
{
    changeGroup(index(row, 0), group, Qt::EditRole);
}

// --- Edits ----------------------------------------------------------------------------

bool FilterBuilderModel::edit(const QModelIndex &index, int role,
                              const std::function<void(FilterResultItem &)> &change)
{
    // The row is compared with the present count because an index kept from before a removal still
    // calls itself valid.
    if (!index.isValid() || role != Qt::EditRole || index.row() >= rowCount())
        return false;
    change(m_filter.conditions[index.row()]);
    // Sent without a list of roles, so views read every role of the row again. It is sent even
    // when the new value equals the old.
    emit dataChanged(index, index);
    return true;
}

bool FilterBuilderModel::insertConditionProperty(const QModelIndex &index, const QVariant &value, int role)
{
    const QVariantMap map = value.toMap();
    // Capturing the local map by reference works because edit() runs the function before it
    // returns and does not keep it. An empty map adds nothing, yet the row is still announced and
    // the answer is true.
    return edit(index, role, [&map](FilterResultItem &item) {
        if (!map.isEmpty())
            item.addPropertyStep1(map.firstKey(), map.first());
    });
}

bool FilterBuilderModel::changeConditionOperator(const QModelIndex &index, const QVariant &value, int role)
{
    return edit(index, role, [&value](FilterResultItem &item) { item.setOperator(value.toInt()); });
}

bool FilterBuilderModel::changeConditionValue(const QModelIndex &index, const QVariant &value, int role)
{
    return edit(index, role, [&value](FilterResultItem &item) { item.setValue(value.toFloat()); });
}

bool FilterBuilderModel::changeConditionCompareType(const QModelIndex &index, const QVariant &value, int role)
{
    return edit(index, role, [&value](FilterResultItem &item) {
        // True means a comparison with a fixed value, false one with another field or indicator.
        // conditionCompareType() returns the enum's number, not this flag.
        item.setCompareType(value.toBool() ? FilterResultItem::Value : FilterResultItem::Analytic);
    });
}

bool FilterBuilderModel::changeConditionNextOperation(const QModelIndex &index, const QVariant &value, int role)
{
    return edit(index, role, [&value](FilterResultItem &item) { item.setNextOperation(value.toInt()); });
}

bool FilterBuilderModel::changeConditionComparativeAnalytic(const QModelIndex &index, const QVariant &value,
                                                            int role)
{
    return edit(index, role,
                [&value](FilterResultItem &item) { item.setComparativeAnalyticName(value.toString()); });
}

bool FilterBuilderModel::clearConditionAnalyticProperties(const QModelIndex &index, int role)
{
    return edit(index, role, [](FilterResultItem &item) { item.clearComparativeAnalyticProperties(); });
}

bool FilterBuilderModel::insertComparativeAnalyticProperty(const QModelIndex &index, const QVariant &value, int role)
{
    const QVariantMap map = value.toMap();
    return edit(index, role, [&map](FilterResultItem &item) {
        if (!map.isEmpty())
            item.addPropertyStep3(map.firstKey(), map.first());
    });
}

bool FilterBuilderModel::enableByValueOf(const QModelIndex &index, const QVariant &value, int role)
{
    return edit(index, role, [&value](FilterResultItem &item) { item.setByValueOfEnabled(value.toBool()); });
}

bool FilterBuilderModel::changeByValueOf(const QModelIndex &index, const QVariant &value, int role)
{
    return edit(index, role, [&value](FilterResultItem &item) { item.setByValueOf(value.toFloat()); });
}

bool FilterBuilderModel::changeMultiplier(const QModelIndex &index, const QVariant &value, int role)
{
    return edit(index, role, [&value](FilterResultItem &item) { item.setMultiplier(value.toString()); });
}

bool FilterBuilderModel::changeMoreLess(const QModelIndex &index, const QVariant &value, int role)
{
    return edit(index, role, [&value](FilterResultItem &item) { item.setMoreLess(value.toString()); });
}

bool FilterBuilderModel::changeGroup(const QModelIndex &index, const QVariant &value, int role)
{
    return edit(index, role, [&value](FilterResultItem &item) { item.setGroup(value.toInt()); });
}
