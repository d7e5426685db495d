/*
 * Keeps a growing log of listings entering and leaving a result and serves it as a list model.
 * Both kinds of event go through append, which takes the listing's values at that moment, adds a
 * row at the end and then marks the previous row of the same symbol and action as old. This relies
 * on number n sitting at row n - 1, so rows are only added at the end and only removed all
 * together.
 */
#include "filterlogmodel.h"

#include "filterlogitem.h"

#include <listingdatastore.h>
#include <listingid.h>
#include <marketdata.h>
#include <simplelistingfieldenum.h>

#include <QDateTime>

using F = SimpleListingFieldEnum;

namespace {

const QString kEntered = QStringLiteral("ENTERED");
const QString kLeft = QStringLiteral("LEFT");

// Indexed by role - NumberRole, so the roles before RecurringRole have to follow this order and
// match the keys in count.
const char *const kKeys[] = {"number", "time", "symbol", "last", "volume", "action"};

} // namespace

FilterLogModel::FilterLogModel(ListingDatastore *datastore, QObject *parent)
    : QAbstractListModel(parent)
    , m_datastore(datastore)
{
}

// The model owns its rows through plain pointers.
FilterLogModel::~FilterLogModel()
{
    qDeleteAll(m_items);
}

int FilterLogModel::rowCount(const QModelIndex &parent) const
{
    // A list: rows have no children.
    return parent.isValid() ? 0 : m_items.size();
}

QVariant FilterLogModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= m_items.size() || role < NumberRole || role > RecurringRole)
        return QVariant();
    const FilterLogItem *item = m_items.at(row);
    // Derived on each read: "ENTEREDREC" or "LEFTREC" while the row is the newest of its kind,
    // then "OLD".
    if (role == RecurringRole) {
        return item->isRecurring() ? item->getValue(QStringLiteral("action")).toString() + QStringLiteral("REC")
                                   : QStringLiteral("OLD");
    }
    return item->getValue(QLatin1String(kKeys[role - NumberRole]));
}

QHash<int, QByteArray> FilterLogModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int role = NumberRole; role < RecurringRole; ++role)
        names.insert(role, QByteArray(kKeys[role - NumberRole]));
    names.insert(RecurringRole, QByteArrayLiteral("recurring"));
    return names;
}

void FilterLogModel::appendModelEnteredAction(const QString &listingIdString)
{
    append(listingIdString, kEntered);
}

void FilterLogModel::appendModelLeftAction(const QString &listingIdString)
{
    append(listingIdString, kLeft);
}

void FilterLogModel::append(const QString &listingIdString, const QString &action)
{
    const ListingId listing(listingIdString);
    const unsigned long long number = m_nextNumber++;

    const ListingDatastore::Day today = ListingDatastore::Today;
    // Without a datastore these stay invalid and convert to an empty symbol and zeros.
    QVariant time, symbol, last, volume;
    if (m_datastore) {
        time = m_datastore->getValue(listing, F::eTime, today);
        symbol = m_datastore->getValue(listing, F::eSymbol, today);
        last = m_datastore->getValue(listing, F::eLast, today);
        volume = m_datastore->getValue(listing, F::eVolume, today);
    }
    // New York's wall clock at the trade's own instant: before the day's first
    // trade the time is an older day's, perhaps from before a daylight-saving
    // change in either zone.
    const QTime clock = MarketData::marketDateTime(time.toLongLong()).time();

    const int row = m_items.size();
    beginInsertRows(QModelIndex(), row, row);
    m_items.append(new FilterLogItem(number, clock, symbol.toString(), last.toFloat(), volume.toLongLong(), action));
    endInsertRows();
    emit rowCountChanged();

    // Only the newest row of a symbol and action is recurring: the one
    // before it is told so by itself, rather than the whole log laid out
    // again.
    const FilterLogItem *item = m_items.last();
    const QString key = item->getValue(QStringLiteral("symbol")).toString() + item->getValue(QStringLiteral("action")).toString();
    // 0 means no earlier row. If ABC entered as number 1, left as 2 and now enters as 3, the
    // lookup gives 1 and row 0 turns old; row 1 keeps its state because its key ends in LEFT.
    const int older = m_latestBySymbolAction.value(key, 0);
    if (older >= 1 && older <= m_items.size()) {
        m_items.at(older - 1)->setRecurring(false);
        const QModelIndex changed = index(older - 1, 0);
        emit dataChanged(changed, changed, {RecurringRole});
    }
    m_latestBySymbolAction.insert(key, int(number));
}

void FilterLogModel::clearModel()
{
    // An empty log has no last row to announce, and beginRemoveRows must not get a last row below
    // the first.
    if (!m_items.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, m_items.size() - 1);
        qDeleteAll(m_items);
        m_items.clear();
        endRemoveRows();
    }
    // Reset together with the numbering: a number kept here would point at an unrelated row of the
    // new log.
    m_latestBySymbolAction.clear();
    m_nextNumber = 1;
    emit rowCountChanged();
}

// Gives the action text rather than a colour name for an existing row, and "white" for a row out
// of range.
QString FilterLogModel::getColor(int row) const
{
    if (row < 0 || row >= m_items.size())
        return QStringLiteral("white");
    return m_items.at(row)->getValue(QStringLiteral("action")).toString() == kEntered ? kEntered : kLeft;
}
