/*
 * Holds the rows as a list of records and answers every look-up by walking it from the front. A
 * look-up by title or by model gives a row number, -1 for none, and rowAt turns that number into a
 * record or nullptr; so, getShown aside, a getter for an unknown list returns an empty value or
 * -1, and a setter does nothing. Column roles, widths and sort are stored without a signal. Views
 * hear of rows added or removed, of the shown flag, and of title and predefined changes, which the
 * list models announce and this class passes on with the row they concern.
 */
#include "watchlistsmodel.h"

#include "livedatamodel.h"

#include <QRandomGenerator>
#include <QThread>

#include <cmath>

namespace {

// Indices the views see count the user's watchlists only.
constexpr int PREDEFINED_ROWS = 4;

} // namespace

WatchlistsModel::WatchlistsModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

WatchlistsModel::~WatchlistsModel() = default;

// The one bounds check behind the look-ups: the -1 of a failed search ends here as nullptr. The
// record can be changed through the pointer although the method is const, so setters use it too.
// The pointer is good only while the row stays in the list.
WatchlistsModel::Row *WatchlistsModel::rowAt(int row) const
{
    if (row < 0 || row >= m_watchlists.size())
        return nullptr;
    return m_watchlists.at(row).get();
}

LiveDataModel *WatchlistsModel::modelAt(int row) const
{
    const Row *found = rowAt(row);
    return found ? found->model : nullptr;
}

int WatchlistsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has children. Returning the size for a valid parent
    // would make each row look like the parent of the whole list.
    return parent.isValid() ? 0 : m_watchlists.size();
}

QVariant WatchlistsModel::data(const QModelIndex &index, int role) const
{
    const Row *row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row)
        return QVariant();
    switch (role) {
    case ModelRole:
        return QVariant::fromValue(row->model);
    case TitleRole:
        return row->model->title();
    case PredefinedRole:
        return row->model->predefined();
    case ShownRole:
        return row->shown;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> WatchlistsModel::roleNames() const
{
    return {{ModelRole, "model"}, {TitleRole, "title"}, {PredefinedRole, "predefined"}, {ShownRole, "shown"}};
}

// Walks all rows, top lists included, so isUnique also refuses a user list titled like a top list.
int WatchlistsModel::getModelIndexByName(const QString &name) const
{
    for (int row = 0; row < m_watchlists.size(); ++row) {
        if (m_watchlists.at(row)->model->title() == name)
            return row;
    }
    return -1;
}

int WatchlistsModel::getModelIndexByModel(const QObject *model) const
{
    for (int row = 0; row < m_watchlists.size(); ++row) {
        if (m_watchlists.at(row)->model == model)
            return row;
    }
    return -1;
}

bool WatchlistsModel::isUnique(const QString &name) const
{
    return getModelIndexByName(name) < 0;
}

QString WatchlistsModel::getFreeWatchlistName() const
{
    // Gaps are filled first: with "Watchlist 1" and "Watchlist 3" taken, the result is "Watchlist
    // 2". The name is not reserved, so two calls without a list added in between give the same
    // one.
    for (int i = 1; i <= 999; ++i) {
        const QString candidate = QStringLiteral("Watchlist %1").arg(i);
        if (isUnique(candidate))
            return candidate;
    }
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString candidate;
    // A random name may be taken as well, so it is drawn anew until no row has it.
    do {
        candidate.clear();
        for (int i = 0; i < 8; ++i)
            candidate += alphabet.at(QRandomGenerator::global()->bounded(alphabet.size()));
    } while (!isUnique(candidate));
    return candidate;
}

bool WatchlistsModel::hasCustomWatchlists() const
{
    for (const auto &row : m_watchlists) {
        if (!row->model->predefined())
            return true;
    }
    return false;
}

QObject *WatchlistsModel::getModelAt(int index) const
{
    return modelAt(index);
}

QObject *WatchlistsModel::getModelByName(const QString &name) const
{
    return modelAt(getModelIndexByName(name));
}

QStringList WatchlistsModel::getColumnRoles(const QString &name) const
{
    return getColumnRoles(getModelIndexByName(name));
}

QStringList WatchlistsModel::getColumnRoles(int row) const
{
    const Row *found = rowAt(row);
    return found ? found->columnRoles : QStringList();
}

void WatchlistsModel::setColumnRoles(const QString &name, const QStringList &colRoles)
{
    if (Row *found = rowAt(getModelIndexByName(name))) {
        found->columnRoles = colRoles;
        // Widths match roles by position only; kept past a change of roles they would land on
        // other columns. Widths to be kept must therefore be set after the roles.
        found->columnWidths.clear();
    }
}

QList<int> WatchlistsModel::getColumnWidths(int row) const
{
    const Row *found = rowAt(row);
    return found ? found->columnWidths : QList<int>();
}

void WatchlistsModel::setColumnWidths(int row, const QList<int> &widths)
{
    Row *found = rowAt(row);
    if (!found)
        return;
    // One entry per column at most; a negative width is no width.
    found->columnWidths.clear();
    // The roles must already be in place, as they limit how many widths are kept: with three
    // roles, {80, -5, 0, 120} is stored as {80, 0, 0}, and with no roles nothing is.
    for (int i = 0; i < widths.size() && i < found->columnRoles.size(); ++i)
        found->columnWidths.append(qMax(0, widths.at(i)));
}

int WatchlistsModel::getSortColumn(const QString &name) const
{
    return getSortColumn(getModelIndexByName(name));
}

int WatchlistsModel::getSortColumn(int row) const
{
    const Row *found = rowAt(row);
    return found ? found->sortColumn : -1;
}

void WatchlistsModel::setSortColumn(const QString &name, int column)
{
    if (Row *found = rowAt(getModelIndexByName(name)))
        setSortColumn(found, column);
}

// A column of 0 or more ends a sort by indicator. Column -1 leaves the indicator alone, because -1
// is also what the sort column holds while an indicator sorts the list.
void WatchlistsModel::setSortColumn(Row *row, int column)
{
    row->sortColumn = column;
    if (column >= 0)
        row->sortIndicator.clear();
}

int WatchlistsModel::getSortOrder(const QString &name) const
{
    return getSortOrder(getModelIndexByName(name));
}

int WatchlistsModel::getSortOrder(int row) const
{
    const Row *found = rowAt(row);
    return found ? found->sortOrder : -1;
}

void WatchlistsModel::setSortOrder(const QString &name, int order)
{
    if (Row *found = rowAt(getModelIndexByName(name)))
        found->sortOrder = order;
}

QString WatchlistsModel::getSortIndicator(int row) const
{
    const Row *found = rowAt(row);
    return found ? found->sortIndicator : QString();
}

void WatchlistsModel::setSortIndicator(int row, const QString &indicator)
{
    Row *found = rowAt(row);
    if (!found)
        return;
    found->sortIndicator = indicator;
    // An empty indicator leaves the sort column as it is, so clearing the indicator does not undo
    // a sort by field.
    if (!indicator.isEmpty())
        found->sortColumn = -1;
}

QStringList WatchlistsModel::columnRolesOf(QObject *model) const
{
    return getColumnRoles(getModelIndexByModel(model));
}

void WatchlistsModel::setColumnRolesOf(QObject *model, const QStringList &colRoles)
{
    if (Row *found = rowAt(getModelIndexByModel(model))) {
        found->columnRoles = colRoles;
        found->columnWidths.clear();
    }
}

QVariantList WatchlistsModel::columnWidthsOf(QObject *model) const
{
    QVariantList widths;
    for (int width : getColumnWidths(getModelIndexByModel(model)))
        widths.append(width);
    return widths;
}

void WatchlistsModel::setColumnWidthsOf(QObject *model, const QVariantList &widths)
{
    QList<int> pixels;
    pixels.reserve(widths.size());
    for (const QVariant &width : widths) {
        const double value = width.toDouble();
        // NaN, infinity and values from 1e6 up become 0, the default width, since qRound needs a
        // result that fits an int. 119.6 becomes 120; text that is no number reads as 0. A small
        // negative such as -3.2 passes as -3 and is made 0 by setColumnWidths.
        pixels.append(std::isfinite(value) && value < 1e6 ? qRound(value) : 0);
    }
    setColumnWidths(getModelIndexByModel(model), pixels);
}

int WatchlistsModel::sortColumnOf(QObject *model) const
{
    return getSortColumn(getModelIndexByModel(model));
}

int WatchlistsModel::sortOrderOf(QObject *model) const
{
    return getSortOrder(getModelIndexByModel(model));
}

QString WatchlistsModel::sortIndicatorOf(QObject *model) const
{
    return getSortIndicator(getModelIndexByModel(model));
}

// Replaces column, indicator and order together, so nothing of the former sort is left. With an
// indicator given, the column passed in is ignored.
void WatchlistsModel::setSortOf(QObject *model, int column, const QString &indicator, int order)
{
    Row *found = rowAt(getModelIndexByModel(model));
    if (!found)
        return;
    if (indicator.isEmpty()) {
        setSortColumn(found, column);
        // Needed for column -1, where setSortColumn keeps the indicator: without this line "no
        // sort" would leave the list sorted by its old indicator.
        found->sortIndicator.clear();
    } else {
        found->sortColumn = -1;
        found->sortIndicator = indicator;
    }
    found->sortOrder = order;
}

bool WatchlistsModel::getShown(int row) const
{
    // Checked in debug builds only; unlike the other getters there is no fallback value for a row
    // out of range.
    Q_ASSERT(rowAt(row));
    return m_watchlists.at(row)->shown;
}

// Appends at the end, so the four top lists must be added before any user list to hold rows 0 to
// 3. The new row starts hidden, with no widths and no sort indicator; those are set afterwards
// through their own setters.
void WatchlistsModel::addWatchlistModel(LiveDataModel *model, const QStringList &columnRoles, int sortColumn,
                                        int sortOrder)
{
    Q_ASSERT(QThread::currentThread() == thread());
    Q_ASSERT(model);
    const int row = m_watchlists.size();
    beginInsertRows(QModelIndex(), row, row);
    auto record = std::make_shared<Row>();
    record->model = model;
    record->columnRoles = columnRoles;
    record->sortColumn = sortColumn;
    record->sortOrder = sortOrder;
    m_watchlists.append(std::move(record));
    // A model removed and added again is connected once.
    connect(model, &LiveDataModel::titleChanged, this, &WatchlistsModel::watchlistModelTitleChanged,
            Qt::UniqueConnection);
    connect(model, &LiveDataModel::predefinedChanged, this, &WatchlistsModel::watchlistModelPredefinedChanged,
            Qt::UniqueConnection);
    // Ends the insertion only once the record is complete, as views may read the new row at once.
    endInsertRows();
}

// Later rows move up by one, so row numbers held elsewhere go stale. The model's signals stay
// connected, which is why the two slots below check that the sender still has a row.
void WatchlistsModel::removeWatchlistModel(int row)
{
    if (!rowAt(row))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_watchlists.removeAt(row);
    endRemoveRows();
}

void WatchlistsModel::setWatchlistModelShown(const QString &name, bool shown)
{
    setShownAt(getModelIndexByName(name), shown);
}

void WatchlistsModel::setModelShown(const QObject *model, bool shown)
{
    setShownAt(getModelIndexByModel(model), shown);
}

void WatchlistsModel::setShownAt(int row, bool shown)
{
    Row *found = rowAt(row);
    if (!found)
        return;
    // Stored before the signals go out, so a handler that asks for the state gets the new one.
    // There is no comparison with the old value: setting the same state again announces it again.
    found->shown = shown;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {ShownRole});
    // Sent for showing as well as for hiding; the shown argument tells which.
    emit watchlistClosed(found->model->title(), shown, found->model->predefined());
}

void WatchlistsModel::watchlistModelTitleChanged()
{
    // sender() is set only while a signal is being delivered. Called directly, the slot gets
    // nullptr, finds no row and returns before model is used.
    auto *model = qobject_cast<LiveDataModel *>(sender());
    const int row = getModelIndexByModel(model);
    if (row < 0)
        return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {TitleRole});
    // Row 6 is announced as 2. A top list gets a negative index, row 1 giving -3, so a receiver
    // can tell it from a user list.
    emit watchlistTitleChanged(row - PREDEFINED_ROWS, model->title());
}

void WatchlistsModel::watchlistModelPredefinedChanged()
{
    // The sender is only compared by address, so it needs no cast to the list model's type.
    const int row = getModelIndexByModel(sender());
    if (row < 0)
        return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {PredefinedRole});
}
