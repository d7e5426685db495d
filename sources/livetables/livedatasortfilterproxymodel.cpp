/*
 * Shows the rows of a LiveDataModel sorted and filtered, and offers helpers that return cell
 * texts, titles and row numbers. Changes flow from the source through connections that partly
 * replace the base class's own, and are announced again in proxy rows; during a batch they are
 * held back, then filter, sort and one announcement follow. A sort reads its values through a
 * short-lived cache that lessThan() looks up by source row. Row helpers that reach into the table
 * first translate the proxy row with sourceRow(). A sort role set by name takes effect from
 * componentComplete() on, and rows are sorted once an order was asked for, unless the source is
 * predefined.
 */
#include "livedatasortfilterproxymodel.h"

#include "filtercondition.h"

#include <formatnumeric.h>
#include <marketdata.h>
#include <simplelistingfieldenum.h>
#include <tilistingfield.h>

#include <QDateTime>
#include <QDebug>
#include <QLocale>

using F = SimpleListingFieldEnum;

namespace {

constexpr int roleOf(int field)
{
    return LiveDataItem::FIELD_ROLE_BASE + field;
}

// The range is half open: INDICATOR_ROLE_BASE itself already counts as an indicator.
bool isFieldRole(int role)
{
    return role >= LiveDataModel::FIELD_ROLE_BASE && role < LiveDataModel::INDICATOR_ROLE_BASE;
}

} // namespace

// Holds the sort value of every source row while it lives, so that a sort reads each value once
// instead of twice per comparison. With 1000 rows a sort makes roughly 10000 comparisons, which
// would be 20000 reads against 1000. The scope has to enclose the point where the rows are really
// sorted, and scopes must not nest: the constructor appends without clearing, and the destructor
// of an inner one would empty the values for the outer one too.
class LiveDataSortFilterProxyModel::SortValuesScope
{
public:
    explicit SortValuesScope(LiveDataSortFilterProxyModel *proxy)
        : m_proxy(proxy)
    {
        LiveDataModel *source = proxy->liveSource();
        // This is the base class's numeric role, not m_sortRoleName, so it has to be set before a
        // scope is made.
        const int role = proxy->QSortFilterProxyModel::sortRole();
        // Nothing is cached in this case, and lessThan() returns false by the same test before it
        // would look for a value.
        if (!source || role < LiveDataModel::FIELD_ROLE_BASE)
            return;
        const LiveDataModel::ColumnKind kind = LiveDataModel::columnKind(role);
        // The position in this list serves as the key: lessThan() looks up m_sortValues by source
        // row, so the list must be in row order.
        const QList<QSharedPointer<LiveDataItem>> &items = *source->getItemList();
        proxy->m_sortValues.reserve(size_t(items.size()));
        for (const QSharedPointer<LiveDataItem> &item : items)
            proxy->m_sortValues.push_back(source->sortValue(item, role, kind));
        proxy->m_sortKind = kind;
        // lessThan() compares this with the current role; a cache filled for another role is
        // passed over.
        proxy->m_sortValuesRole = role;
    }
    ~SortValuesScope()
    {
        // The values are a snapshot. Kept any longer, they would let a later sort order the rows
        // by outdated numbers.
        m_proxy->m_sortValues.clear();
        m_proxy->m_sortValuesRole = -1;
    }
    // A copy would clear the proxy's values at its own end while the first scope still needs them.
    SortValuesScope(const SortValuesScope &) = delete;
    SortValuesScope &operator=(const SortValuesScope &) = delete;

private:
    LiveDataSortFilterProxyModel *m_proxy;
};

LiveDataSortFilterProxyModel::LiveDataSortFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // The base class must not filter and sort again at every changed value; resort() and
    // invalidateFilter() do so at chosen moments.
    setDynamicSortFilter(false);
    connect(this, &QAbstractItemModel::rowsInserted, this, &LiveDataSortFilterProxyModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &LiveDataSortFilterProxyModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &LiveDataSortFilterProxyModel::countChanged);
    // Whatever changes which rows are shown or where tells by one of these;
    // a move passed on as a move keeps every row at its own.
    const auto forgetMapping = [this]() { m_mapsOneToOne = -1; };
    // m_mapsOneToOne has three states: -1 is not known, 0 is no and 1 is yes. Going back to -1
    // makes mapsRowsOneToOne() walk the rows again when next asked.
    connect(this, &QAbstractItemModel::rowsInserted, this, forgetMapping);
    connect(this, &QAbstractItemModel::rowsRemoved, this, forgetMapping);
    connect(this, &QAbstractItemModel::layoutChanged, this, forgetMapping);
    connect(this, &QAbstractItemModel::modelReset, this, forgetMapping);
}

LiveDataSortFilterProxyModel::~LiveDataSortFilterProxyModel() = default;

void LiveDataSortFilterProxyModel::setSource(QObject *source)
{
    // An object of another type casts to null, which detaches the proxy from its table.
    setSourceModel(qobject_cast<LiveDataModel *>(source));
}

// Cuts the old source off, lets the base class connect to the new one, then swaps some of those
// connections for this class's handlers. The order matters: the base class makes the very
// connections that are cut below, so it has to run first.
void LiveDataSortFilterProxyModel::setSourceModel(QAbstractItemModel *sourceModel)
{
    for (const QMetaObject::Connection &connection : qAsConst(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    // This also empties the stored handle. With a handle left in it, followSourceDataChanged(true)
    // would take the new source as already followed.
    followSourceDataChanged(false);

    QSortFilterProxyModel::setSourceModel(sourceModel);
    // Null for a model of another type. Its changes and moves are still passed on, but there are
    // no batches and no sorting.
    m_source = qobject_cast<LiveDataModel *>(sourceModel);
    if (sourceModel) {
        // Row changes are announced here instead: outside a batch row by row,
        // a batch once it is complete.
        disconnect(sourceModel, SIGNAL(dataChanged(QModelIndex, QModelIndex, QVector<int>)), this,
                   SLOT(_q_sourceDataChanged(QModelIndex, QModelIndex, QVector<int>)));
        followSourceDataChanged(true);
        // The base class turns every row move into a layout change, which a
        // QML view answers by making all its rows anew; a top list moves a
        // few rows every period. While each source row is shown at its own
        // row, a move is passed on as a move instead.
        m_takesMoves =
            disconnect(sourceModel, SIGNAL(rowsAboutToBeMoved(QModelIndex, int, int, QModelIndex, int)), this,
                       SLOT(_q_sourceRowsAboutToBeMoved(QModelIndex, int, int, QModelIndex, int)));
        // disconnect() returns false if it found nothing to cut, as when the base class has no
        // slot of that name and signature. Its own handling then stays in place and the handlers
        // below are not connected, since a move handled by both would be announced twice.
        if (m_takesMoves
            && !disconnect(sourceModel, SIGNAL(rowsMoved(QModelIndex, int, int, QModelIndex, int)), this,
                           SLOT(_q_sourceRowsMoved(QModelIndex, int, int, QModelIndex, int)))) {
            // Both halves or neither.
            connect(sourceModel, SIGNAL(rowsAboutToBeMoved(QModelIndex, int, int, QModelIndex, int)), this,
                    SLOT(_q_sourceRowsAboutToBeMoved(QModelIndex, int, int, QModelIndex, int)));
            m_takesMoves = false;
        }
        if (m_takesMoves) {
            m_sourceConnections << connect(sourceModel, &QAbstractItemModel::rowsAboutToBeMoved, this,
                                           &LiveDataSortFilterProxyModel::onSourceRowsAboutToBeMoved);
            m_sourceConnections << connect(sourceModel, &QAbstractItemModel::rowsMoved, this,
                                           &LiveDataSortFilterProxyModel::onSourceRowsMoved);
        }
        // Qt calls slots in the order they were connected. The base class connected first, so it
        // has taken in the new rows by the time they are sorted here.
        m_sourceConnections << connect(sourceModel, &QAbstractItemModel::rowsInserted, this,
                                       &LiveDataSortFilterProxyModel::onSourceRowsInserted);
        // After a reset (a secondary filter that removed many runs of rows)
        // the rows are mapped and sorted at once, each value read once.
        m_sourceConnections << connect(sourceModel, &QAbstractItemModel::modelReset, this,
                                       &LiveDataSortFilterProxyModel::onSourceRowsInserted);
    }
    if (m_source) {
        // The two signals work as a pair: the first stops the forwarding of row changes, the
        // second resumes it.
        m_sourceConnections << connect(m_source, &LiveDataModel::batchAboutToBeCommitted, this,
                                       &LiveDataSortFilterProxyModel::onBatchAboutToBeCommitted);
        m_sourceConnections << connect(m_source, &LiveDataModel::batchCommitted, this,
                                       &LiveDataSortFilterProxyModel::onBatchCommitted);
    }
    // A sort that was asked for follows the new source: sorted, or (over a
    // predefined list) the source's own order again.
    if (m_sortRequested)
        applySortOrder(sortOrder());
    // The role's number comes from the source's role names, so the same name has to be looked up
    // again for a new source.
    if (m_componentComplete && !m_sortRoleName.isEmpty())
        applySortRole();
    emit countChanged();
}

// Counts the source's rows, including those a secondary condition hides. Loops over the shown rows
// use rowCount() instead.
int LiveDataSortFilterProxyModel::count() const
{
    return m_source ? m_source->rowCount() : 0;
}

int LiveDataSortFilterProxyModel::roleKey(const QByteArray &name) const
{
    // Both iterators have to come from one hash, and roleNames() returns a new one at each call,
    // hence the local copy.
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return -1;
}

QHash<int, QByteArray> LiveDataSortFilterProxyModel::roleNames() const
{
    QAbstractItemModel *model = sourceModel();
    return model ? model->roleNames() : QHash<int, QByteArray>();
}

// While QML is still setting properties the source may be absent, so the name is only stored until
// componentComplete() applies it. Setting the same name again does nothing.
void LiveDataSortFilterProxyModel::setSortRole(const QByteArray &name)
{
    if (name == m_sortRoleName)
        return;
    m_sortRoleName = name;
    if (m_componentComplete)
        applySortRole();
}

void LiveDataSortFilterProxyModel::applySortRole()
{
    // The role is set before the scope is made, because the scope reads it back to decide which
    // values to cache. An unknown name gives -1.
    QSortFilterProxyModel::setSortRole(roleKey(m_sortRoleName));
    const SortValuesScope values(this);
    invalidate();
    // The rows are mapped (and sorted) here, while each row's value is read
    // once, rather than lazily on the next read.
    rowCount();
}

void LiveDataSortFilterProxyModel::setSortOrder(Qt::SortOrder order)
{
    // Marks that an order was asked for. Until then sortsRows() is false and the source's order
    // stands.
    m_sortRequested = true;
    applySortOrder(order);
}

void LiveDataSortFilterProxyModel::applySortOrder(Qt::SortOrder order)
{
    const SortValuesScope values(this);
    // Column -1 keeps (or restores) the source's order; the order is kept
    // for the sortOrder property all the same.
    QSortFilterProxyModel::sort(sortsRows() ? 0 : -1, order);
    // The mapping is dropped and built again by rowCount() while the scope still holds its values.
    invalidate();
    rowCount();
}

void LiveDataSortFilterProxyModel::classBegin()
{
}

void LiveDataSortFilterProxyModel::componentComplete()
{
    m_componentComplete = true;
    if (!m_sortRoleName.isEmpty())
        applySortRole();
}

// Decides between sorting and keeping the source's order. A predefined list keeps its own order
// even after a sort was asked for.
bool LiveDataSortFilterProxyModel::sortsRows() const
{
    return m_sortRequested && m_source && !m_source->predefined();
}

// Sorts on column 0 without checking whether sorting is wanted, so callers ask sortsRows() first.
// The base class skips a sort by an unchanged column and order only while dynamic sorting is on;
// with it off, this call really sorts again.
void LiveDataSortFilterProxyModel::resort()
{
    const SortValuesScope values(this);
    QSortFilterProxyModel::sort(0, sortOrder());
}

// Both indexes belong to the source, so their rows fit the cache. The column plays no part: what
// is compared depends on the sort role alone.
bool LiveDataSortFilterProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    LiveDataModel *source = liveSource();
    const int role = QSortFilterProxyModel::sortRole();
    if (!source || role < LiveDataModel::FIELD_ROLE_BASE)
        return false;
    const bool descending = sortOrder() == Qt::DescendingOrder;
    // Descending, the framework asks lessThan(right, left): NaN has to come
    // out last of that order too.
    const auto before = [descending](const LiveDataModel::SortValue &a, const LiveDataModel::SortValue &b,
                                     LiveDataModel::ColumnKind kind) {
        // To learn whether 5 goes above NaN in descending order, the framework calls lessThan(NaN,
        // 5). Swapped back, this asks sortsBefore(5, NaN, kind, true), so the pair arrives in
        // display order along with the direction.
        return descending ? LiveDataModel::sortsBefore(b, a, kind, true) : LiveDataModel::sortsBefore(a, b, kind, false);
    };
    const size_t l = size_t(left.row());
    const size_t r = size_t(right.row());
    // The cache serves only if it was filled for this role and covers both rows. With 50 values
    // held, row 50 is out of range and both values are read directly.
    if (m_sortValuesRole == role && l < m_sortValues.size() && r < m_sortValues.size())
        return before(m_sortValues[l], m_sortValues[r], m_sortKind);
    const LiveDataModel::ColumnKind kind = LiveDataModel::columnKind(role);
    return before(source->sortValue(source->getItems(left.row()), role, kind),
                  source->sortValue(source->getItems(right.row()), role, kind), kind);
}

void LiveDataSortFilterProxyModel::setSecondaryFilterCondition(const QString &cond)
{
    if (!m_source) {
        qWarning() << "A live table proxy without a table keeps no secondary filter:" << cond;
        // A condition left from an earlier source must not stay behind, as it would apply again
        // once a table is set.
        m_secondaryCondition.reset();
    } else {
        static const QString all = QStringLiteral("ALL");
        m_secondaryCondition =
            FilterCondition::createFilterFromString_v0(cond, m_source->getDatastore(), all, all, all, QString());
    }
    // Rows are hidden and shown one announced range at a time; with a sort
    // in force the kept rows are read once for it.
    const SortValuesScope values(this);
    // Only the filter is redone; sort column and order stay. rowCount() makes sure the mapping is
    // built before the scope ends.
    invalidateFilter();
    rowCount();
}

// Without a condition every row is shown. The answer depends on live values and on the selected
// day, so it can become outdated; onBatchCommitted() has it asked again.
bool LiveDataSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (!m_secondaryCondition || !m_source)
        return true;
    return m_secondaryCondition->filter(m_source->getItems(sourceRow), m_source->getDatastore(),
                                        m_source->getSelectedDay());
}

// Neighbouring source rows may be scattered in the proxy, so one span covering them is announced.
// If source rows 2 to 4 are shown at 7, hidden and shown at 3, first goes from 7 to 3, last stays
// 7, and rows 3 to 7 are announced, unchanged ones among them. Nothing is sorted or filtered here.
void LiveDataSortFilterProxyModel::onSourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                                       const QVector<int> &roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    int first = -1;
    int last = -1;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex mapped = mapFromSource(sourceModel()->index(row, 0));
        if (!mapped.isValid())
            continue;
        first = first < 0 ? mapped.row() : qMin(first, mapped.row());
        last = qMax(last, mapped.row());
    }
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, 0), roles);
}

// Can be called repeatedly in either direction. The stored handle prevents a second connection,
// which would announce every change twice.
void LiveDataSortFilterProxyModel::followSourceDataChanged(bool follow)
{
    if (!follow) {
        disconnect(m_dataChangedConnection);
        m_dataChangedConnection = {};
    } else if (!m_dataChangedConnection && sourceModel()) {
        m_dataChangedConnection = connect(sourceModel(), &QAbstractItemModel::dataChanged, this,
                                          &LiveDataSortFilterProxyModel::onSourceDataChanged);
    }
}

void LiveDataSortFilterProxyModel::onBatchAboutToBeCommitted()
{
    // The batch's rows are announced together once it is applied.
    followSourceDataChanged(false);
}

// Brings the view up to date after a batch. The filter runs before the sort, so that rows it newly
// shows are sorted too, and the announcement comes last, when the rows have their final places.
void LiveDataSortFilterProxyModel::onBatchCommitted()
{
    followSourceDataChanged(true);
    if (m_secondaryCondition)
        invalidateFilter();
    if (sortsRows())
        resort();
    // Which rows the batch touched is not recorded, so the whole range is announced, and without a
    // role list it stands for all roles. An empty table has no valid range to announce.
    const int rows = rowCount();
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, 0));
}

// The whole table is sorted again rather than only the new rows placed: with dynamic sorting off,
// values may have changed since the last sort, and the shown order is then no reliable basis for
// finding a place.
void LiveDataSortFilterProxyModel::onSourceRowsInserted()
{
    if (sortsRows())
        resort();
}

// Tells whether proxy row n shows source row n throughout. The cheap tests run every time: a sort
// column rules it out even if the order happens to agree, and differing row counts mean that rows
// are hidden.
bool LiveDataSortFilterProxyModel::mapsRowsOneToOne() const
{
    const int rows = rowCount();
    if (sortColumn() >= 0 || !sourceModel() || rows != sourceModel()->rowCount())
        return false;
    // The walk is kept until the rows change: a screener's table takes
    // hundreds of moves a batch, each of which would walk all its rows.
    if (m_mapsOneToOne < 0) {
        m_mapsOneToOne = 1;
        for (int row = 0; row < rows; ++row) {
            if (mapToSource(index(row, 0)).row() != row) {
                m_mapsOneToOne = 0;
                break;
            }
        }
    }
    return m_mapsOneToOne == 1;
}

// Chooses how a move is passed on and keeps the choice in m_passesMove, so that
// onSourceRowsMoved() ends it the same way. beginMoveRows() is tested last because once it
// succeeds endMoveRows() has to follow. It refuses a move that changes nothing, such as rows 2 to
// 4 to position 5, and the base class then takes over.
void LiveDataSortFilterProxyModel::onSourceRowsAboutToBeMoved(const QModelIndex &parent, int first, int last,
                                                              const QModelIndex &destination, int row)
{
    // Once moved, the rows are still mapped row for row: the base class's
    // mapping holds as it is.
    m_passesMove = !parent.isValid() && !destination.isValid() && mapsRowsOneToOne()
        && beginMoveRows(QModelIndex(), first, last, QModelIndex(), row);
    if (!m_passesMove) {
        // The base class's slot is private and can only be reached by name. The direct connection
        // runs it now, while the source's rows are still in their old places.
        QMetaObject::invokeMethod(this, "_q_sourceRowsAboutToBeMoved", Qt::DirectConnection,
                                  Q_ARG(QModelIndex, parent), Q_ARG(int, first), Q_ARG(int, last),
                                  Q_ARG(QModelIndex, destination), Q_ARG(int, row));
    }
}

void LiveDataSortFilterProxyModel::onSourceRowsMoved(const QModelIndex &parent, int first, int last,
                                                     const QModelIndex &destination, int row)
{
    if (m_passesMove) {
        m_passesMove = false;
        // rowsMoved is not among the signals that reset m_mapsOneToOne, so a walk done once serves
        // for a long run of moves.
        endMoveRows();
    } else {
        QMetaObject::invokeMethod(this, "_q_sourceRowsMoved", Qt::DirectConnection, Q_ARG(QModelIndex, parent),
                                  Q_ARG(int, first), Q_ARG(int, last), Q_ARG(QModelIndex, destination),
                                  Q_ARG(int, row));
    }
}

// Returns -1 for a row outside the view or without a live table. A result of 0 or more therefore
// also means that m_source is set, and callers use it without testing again.
int LiveDataSortFilterProxyModel::sourceRow(int row) const
{
    if (!m_source || row < 0 || row >= rowCount())
        return -1;
    return mapToSource(index(row, 0)).row();
}

// A cell is chosen by role; the index contributes its row alone. Field roles are formatted here,
// own columns and indicators are fetched from the source, and other roles give an empty value, as
// does an invalid index, whose row is -1.
QVariant LiveDataSortFilterProxyModel::data(const QModelIndex &index, int role) const
{
    LiveDataModel *source = liveSource();
    // Over a predefined list the proxy does not sort, so the mapped row is
    // the source's row of the same number (unless a condition hides rows).
    const int fromRow = sourceRow(index.row());
    if (fromRow < 0)
        return QVariant();
    const QSharedPointer<LiveDataItem> item = source->getItems(fromRow);
    if (!item)
        return QVariant();

    if (isFieldRole(role)) {
        // These two are read for Today, whatever day is selected in the table.
        if (role == roleOf(F::eSymbol) || role == roleOf(F::eMarket))
            return item->getValue(role, ListingDatastore::Today);
        const QVariant value = item->getValue(role, source->getSelectedDay());
        if (role == roleOf(F::eTime))
            return MarketData::marketDateTime(value.toLongLong()).time().toString(QStringLiteral("hh:mm:ss"));
        if (LiveDataItem::isPercentageField(role - LiveDataItem::FIELD_ROLE_BASE)) {
            // With an English locale 1.5 becomes "+1.50 %", -0.25 becomes "-0.25 %" and 0 becomes
            // "0.00 %" without a sign. displayRow() does not see this text, as it reads the
            // source's data directly.
            const float x = value.toFloat();
            return QString((x > 0 ? QStringLiteral("+") : QString()) + QLocale().toString(double(x), 'f', 2)
                           + QStringLiteral(" %"));
        }
        return value;
    }
    // Tested before the indicators, so an own column wins even if its role lies above
    // INDICATOR_ROLE_BASE.
    if (source->isOwnColumnRole(role))
        return source->data(source->index(fromRow, 0), role);
    // The number passed on counts from FIELD_ROLE_BASE here too, not from INDICATOR_ROLE_BASE.
    if (role >= LiveDataModel::INDICATOR_ROLE_BASE)
        return source->getTIValue(item->getListingId(), role - LiveDataItem::FIELD_ROLE_BASE);
    return QVariant();
}

QVariant LiveDataSortFilterProxyModel::getValue(int row, const QString &role)
{
    const int from = sourceRow(row);
    return from < 0 ? QVariant() : m_source->getValue(from, role);
}

void LiveDataSortFilterProxyModel::removeRow(int row)
{
    // The row is removed from the source table, not just hidden in this view.
    const int from = sourceRow(row);
    if (from >= 0)
        m_source->removeRow(from);
}

QColor LiveDataSortFilterProxyModel::getRowColor(int row, const QColor &c) const
{
    // Shaded by this proxy's row, so a sorted view keeps alternating.
    return m_source ? m_source->getRowColor(row, c) : c;
}

int LiveDataSortFilterProxyModel::getSavedHeight() const
{
    return m_source ? m_source->getSavedHeight() : -1;
}

void LiveDataSortFilterProxyModel::saveHeight(int h)
{
    if (m_source)
        m_source->saveHeight(h);
}

QString LiveDataSortFilterProxyModel::symbolOf(int row) const
{
    const int from = sourceRow(row);
    return from < 0 ? QString() : m_source->getSybolForRow(from);
}

// Searches in shown order and returns the first exact match. A symbol whose row is hidden gives
// -1, and a row found holds only until the rows next change.
int LiveDataSortFilterProxyModel::rowOfSymbol(const QString &symbol) const
{
    if (symbol.isEmpty())
        return -1;
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        if (symbolOf(row) == symbol)
            return row;
    }
    return -1;
}

// Returns two strings per role, text then tone, so cell i is found at 2*i and 2*i+1. Every branch
// has to leave both usable, since a missing one would shift the cells after it. A row that is not
// there gives an empty list.
QStringList LiveDataSortFilterProxyModel::displayRow(int row, const QVariantList &roles) const
{
    QStringList cells;
    LiveDataModel *source = liveSource();
    const int from = sourceRow(row);
    if (from < 0)
        return cells;
    const QModelIndex sourceIndex = source->index(from, 0);
    cells.reserve(roles.size() * 2);
    for (const QVariant &entry : roles) {
        const int role = entry.toInt();
        const QString value = source->data(sourceIndex, role).toString();
        QString text = value;
        // Stays empty where a cell has no tone. Percentages take it from their sign and keep the
        // whole text: "+1.20" gives "g", "-1.20" gives "r" and "0.00" gives "b".
        QString tone;
        const int field = role - LiveDataItem::FIELD_ROLE_BASE;
        if (source->isOwnColumnRole(role)) {
            // The table's own columns are plain texts.
        } else if (role >= LiveDataModel::INDICATOR_ROLE_BASE) {
            // Text that does not parse as a number, an empty one included, is shown as "-".
            bool ok = false;
            const float number = value.toFloat(&ok);
            text = ok ? FormatNumeric::movingDecimals(number, 2, 4, false, false) : QStringLiteral("-");
        } else if (!isFieldRole(role)) {
            // A column without a role (an indicator nobody computes).
            text = QStringLiteral("-");
        } else if (LiveDataItem::isPercentageField(field)) {
            // "-" is no value, not a fall.
            tone = value == QLatin1String("-")           ? QString()
                : value.startsWith(QLatin1Char('+')) ? QStringLiteral("g")
                : value.startsWith(QLatin1Char('-')) ? QStringLiteral("r")
                                                       : QStringLiteral("b");
        } else if (role == roleOf(F::eSymbol)) {
            // "hABC" gives "ABC" with tone "h", while "rABC" loses its letter but gets no tone.
            // The test is for lower case, so "HAL" stays whole. An empty value yields a null
            // character that matches none of the letters.
            const QChar letter = value.isEmpty() ? QChar() : value.at(0);
            if (letter == QLatin1Char('h') || letter == QLatin1Char('s'))
                tone = letter;
            if (letter == QLatin1Char('h') || letter == QLatin1Char('s') || letter == QLatin1Char('r'))
                text = value.mid(1);
        } else if (LiveDataItem::isTimeField(field) || (field >= F::eCompanyName && field != F::eMMID)) {
            // Times and texts carry no letter.
        } else if (!value.isEmpty()) {
            // "g12.5" becomes "12.5" with tone "g", and "12" passes unchanged without one. A
            // negative number needs a letter in front: "r-5" shows "-5", but a bare "-5" would be
            // taken as no value.
            const QChar letter = value.at(0);
            if (letter == QLatin1Char('g') || letter == QLatin1Char('r') || letter == QLatin1Char('b')) {
                tone = letter;
                text = value.mid(1);
            } else if (letter == QLatin1Char('-')) {
                // No value: "-", or "-0" for the whole-number kinds.
                text = QStringLiteral("-");
            }
        }
        cells << text << tone;
    }
    return cells;
}

// Lists the fields with the role numbers that data() and displayRow() accept. Fields without a
// name are left out, so a position in the list is not a field number.
QVariantList LiveDataSortFilterProxyModel::columnCatalogue() const
{
    QVariantList fields;
    for (int field = 0; field < F::eCount; ++field) {
        const QString name = SimpleListingFieldEnum::getFieldName(field, 0);
        if (!name.isEmpty())
            fields << QVariantMap{{QStringLiteral("role"), field + LiveDataItem::FIELD_ROLE_BASE},
                                  {QStringLiteral("name"), name}};
    }
    return fields;
}

QStringList LiveDataSortFilterProxyModel::indicatorNames() const
{
    QStringList names;
    for (const char *name : TIListingField::NAMES)
        names << QLatin1String(name);
    return names;
}

QStringList LiveDataSortFilterProxyModel::indicatorParameters(const QString &name) const
{
    return TIListingField::parameterKeys(TIListingField::typeOfName(name));
}

QString LiveDataSortFilterProxyModel::indicatorRefusal(const QString &column) const
{
    return LiveDataModel::refusalTI(column);
}

// Takes either a role number written as text or an indicator column; whether the text parses as an
// integer decides. Field names need no table, whereas an indicator's title comes from the source
// and is empty without one.
QString LiveDataSortFilterProxyModel::columnTitle(const QString &column) const
{
    bool isRole = false;
    const int role = column.toInt(&isRole);
    if (isRole)
        return SimpleListingFieldEnum::getFieldName(role - LiveDataItem::FIELD_ROLE_BASE, 0);
    if (m_source)
        return m_source->getColumnNameTI(column);
    return QString();
}
