#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QVariant>

#include <functional>

#include "filterlist.h"

class MarketDataProvider;

// The model behind the screener's filter builder (context property
// "queryConditionModel" of each tab). It holds one filter: its rows are the
// filter's conditions, which the view edits through the slots; catalysts,
// markets, sectors, stock types and watchlists are read and changed through
// the invokables. The tab takes the finished filter as its XML.
//
// GUI thread only.
class FilterBuilderModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        ConditionNameRole = Qt::UserRole + 1, // 257
        ConditionOperatorRole,
        ConditionCompareTypeRole,
        ConditionComparativeAnalyticRole,
        ConditionMultiplierRole,
        ConditionValueRole,
        ConditionByValueOfRole,
        ConditionMoreLessRole,
        ConditionNextOperationRole,
        ConditionGroupRole, // 266
    };

    explicit FilterBuilderModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Tells the value role each field's kind; without one every field reads
    // as a float.
    void setMarketDataProvider(MarketDataProvider *provider) { m_provider = provider; }
    const FilterList &filterList() const { return m_filter; }

    // --- One condition; an index that is no row reads the defaults ------------
    Q_INVOKABLE int conditionOperator(int index) const;
    Q_INVOKABLE float conditionValue(int index) const;
    Q_INVOKABLE int conditionCompareType(int index) const;
    Q_INVOKABLE QString conditionComparativeAnalytic(int index) const;
    Q_INVOKABLE int conditionNextOperation(int index) const;
    Q_INVOKABLE bool byValueOfEnabled(int index) const;
    Q_INVOKABLE float byValueOf(int index) const;
    Q_INVOKABLE QString multiplier(int index) const;
    Q_INVOKABLE QString moreLess(int index) const;
    Q_INVOKABLE int group(int index) const;
    // The indicator parameters of a condition's left and right operands.
    Q_INVOKABLE QVariantMap conditionProperties(int index) const;
    Q_INVOKABLE QVariantMap comparativeAnalyticProperties(int index) const;

    // --- News catalysts ----------------------------------------------------------
    Q_INVOKABLE QStringList getNews() const;
    Q_INVOKABLE void addNews(const QString &n, int logicOperation);
    Q_INVOKABLE void removeNews(const QString &n);
    // The AND/OR of a catalyst the filter holds; nothing for one it does not.
    Q_INVOKABLE void changeCatalystLogicOperation(const QString &n, int logicOperation);
    Q_INVOKABLE int getAndOrForEarnings() const;
    Q_INVOKABLE int getAndOrForFilings() const;
    Q_INVOKABLE int catalystLogicOperation(const QString &n) const;

    // --- Markets, sectors, stock types ---------------------------------------------
    // The markets offered: NASDAQ, NYSE, AMEX, OTC BB, OTC Markets.
    Q_INVOKABLE QList<int> getAllMarkets() const;
    Q_INVOKABLE QList<int> getAllSectors() const;
    Q_INVOKABLE QList<int> getAllStockTypes() const;
    Q_INVOKABLE QList<int> getMarkets() const;
    Q_INVOKABLE QList<int> getSectors() const;
    Q_INVOKABLE QList<int> getStockTypes() const;
    Q_INVOKABLE void addMarket(int n) { m_filter.markets.insert(n); }
    Q_INVOKABLE void removeMarket(int n) { m_filter.markets.remove(n); }
    Q_INVOKABLE void addSector(int n) { m_filter.sectors.insert(n); }
    Q_INVOKABLE void removeSector(int n) { m_filter.sectors.remove(n); }
    Q_INVOKABLE void addStockType(int n) { m_filter.stocks.insert(n); }
    Q_INVOKABLE void removeStockType(int n) { m_filter.stocks.remove(n); }

    // --- Watchlists ---------------------------------------------------------------
    Q_INVOKABLE QStringList getWatchlists() const;
    Q_INVOKABLE void addWatchlist(const QString &n) { m_filter.watchlists.insert(n); }
    Q_INVOKABLE void removeWatchlist(const QString &n) { m_filter.watchlists.remove(n); }
    Q_INVOKABLE void renameWatchlist(const QString &on, const QString &n);

    // --- What the view offers -------------------------------------------------------
    // Field display names, today's first, then the previous day's.
    Q_INVOKABLE QStringList fieldNames() const;
    // The 23 indicators by name, and the parameter keys one reads.
    Q_INVOKABLE QStringList indicatorNames() const;
    Q_INVOKABLE QStringList indicatorParameters(const QString &name) const;
    // The catalysts: the news, earnings and filings count fields by name.
    Q_INVOKABLE QStringList catalystNames() const;
    Q_INVOKABLE QString marketName(int market) const;
    Q_INVOKABLE QString sectorName(int sector) const;
    Q_INVOKABLE QString stockTypeName(int type) const;

    // --- The whole filter -----------------------------------------------------------
    // No conditions, catalysts or watchlists; every offered market, sector and
    // stock type.
    Q_INVOKABLE void clearFilters();
    Q_INVOKABLE QString getFilterConditionXML() const;
    // The filter of the XML; an empty text clears.
    Q_INVOKABLE void loadConditionsFromXML(const QString &s);

public slots:
    void addFilterCondition(const QString &conditionName);
    void removeFilterCondition(int index);
    // Always into the last row's left-operand parameters.
    void addFilterConditionProperty(const QString &propertyName, const QString &propertyValue);
    void changeFilterConditionOperator(int index, int aoperator);
    void changeFilterConditionValue(int index, double value);
    void changeFilterConditionCompareType(int index, bool type);
    void changeFilterNextOperation(int index, int aoperator);
    void addComparativeAnalytic(int index, const QString &comparativeAnalytic);
    void clearAnalyticProperties(int index);
    void addComparativeAnalyticProperty(int index, const QString &propertyName, const QString &propertyValue);
    void enableAnalyticByValueOf(int index, bool e);
    void changeAnalyticByValueOf(int index, double value);
    void changeAnalyticMultiplier(int index, const QString &mul);
    void changeAnalyticMoreLess(int index, const QString &ml);
    void changeAnalyticGroup(int index, int group);

private:
    // The edits behind the slots: each changes the row of a valid index
    // under Qt::EditRole, announces it and answers true; anything else
    // changes nothing.
    bool insertConditionProperty(const QModelIndex &index, const QVariant &value, int role);
    bool changeConditionOperator(const QModelIndex &index, const QVariant &value, int role);
    bool changeConditionValue(const QModelIndex &index, const QVariant &value, int role);
    bool changeConditionCompareType(const QModelIndex &index, const QVariant &value, int role);
    bool changeConditionNextOperation(const QModelIndex &index, const QVariant &value, int role);
    bool changeConditionComparativeAnalytic(const QModelIndex &index, const QVariant &value, int role);
    bool clearConditionAnalyticProperties(const QModelIndex &index, int role);
    bool insertComparativeAnalyticProperty(const QModelIndex &index, const QVariant &value, int role);
    bool enableByValueOf(const QModelIndex &index, const QVariant &value, int role);
    bool changeByValueOf(const QModelIndex &index, const QVariant &value, int role);
    bool changeMultiplier(const QModelIndex &index, const QVariant &value, int role);
    bool changeMoreLess(const QModelIndex &index, const QVariant &value, int role);
    bool changeGroup(const QModelIndex &index, const QVariant &value, int role);

    bool edit(const QModelIndex &index, int role, const std::function<void(FilterResultItem &)> &change);
    // The row's condition, or a default one for no row.
    FilterResultItem condition(int index) const;

    FilterList m_filter;
    MarketDataProvider *m_provider = nullptr;
};
