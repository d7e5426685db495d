#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QVector>

class ListingDatastore;

// Every listing of the store as (symbol, market, company name), sorted by
// symbol, for the symbol search's completer: role 256 (Qt::UserRole) the
// symbol, 257 the market, 258 the company name; no display role and no role
// names. GUI thread only.
class ListingSearchModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { SymbolRole = Qt::UserRole, MarketRole = Qt::UserRole + 1, CompanyRole = Qt::UserRole + 2 };

    explicit ListingSearchModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Rebuilds the list from today's data of the store; every row is
    // announced as removed, then the new ones as inserted.
    void loadData(ListingDatastore *store);

private:
    struct Record {
        QString symbol;
        QString market;
        QString company;
    };
    QVector<Record> m_records;
};
