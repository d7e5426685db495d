#include "listingsearchmodel.h"

#include <listingdatastore.h>
#include <simplelistingfieldenum.h>

#include <algorithm>

ListingSearchModel::ListingSearchModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int ListingSearchModel::rowCount(const QModelIndex &parent) const
{
    // A list: its rows have no rows of their own.
    return parent.isValid() ? 0 : m_records.size();
}

QVariant ListingSearchModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_records.size())
        return QVariant();
    const Record &record = m_records.at(index.row());
    switch (role) {
    case SymbolRole:
        return record.symbol;
    case MarketRole:
        return record.market;
    case CompanyRole:
        return record.company;
    default:
        return QVariant();
    }
}

void ListingSearchModel::loadData(ListingDatastore *store)
{
    if (!m_records.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, m_records.size() - 1);
        m_records.clear();
        endRemoveRows();
    }
    if (!store)
        return;

    // One listing lock per read, nothing else held.
    const QList<ListingId> ids = store->getAllListings();
    QVector<Record> records;
    records.reserve(ids.size());
    for (const ListingId &id : ids) {
        records.append({store->getValue(id, SimpleListingFieldEnum::eSymbol, ListingDatastore::Today).toString(),
                        store->getValue(id, SimpleListingFieldEnum::eMarket, ListingDatastore::Today).toString(),
                        store->getValue(id, SimpleListingFieldEnum::eCompanyName, ListingDatastore::Today).toString()});
    }
    // The completer matches prefixes of exactly these strings: compare
    // them as they are, by code unit, without a locale.
    std::sort(records.begin(), records.end(),
              [](const Record &a, const Record &b) { return a.symbol < b.symbol; });
    if (records.isEmpty())
        return;
    beginInsertRows(QModelIndex(), 0, records.size() - 1);
    m_records = std::move(records);
    endInsertRows();
}
