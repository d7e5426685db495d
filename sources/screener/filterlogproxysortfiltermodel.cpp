/*
 * Puts a sorted and filtered face on a FilterLogModel and passes the view's commands on to it.
 * Role names are looked up in the source's own table at the moment they are set, so the source has
 * to be in place before the sort and filter roles are named. Values are formatted in data() alone;
 * the filter reads the source directly and so works on the unformatted values.
 */
#include "filterlogproxysortfiltermodel.h"

#include "filterlogmodel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLocale>
#include <QRegExp>
#include <QTime>

FilterLogProxySortFilterModel::FilterLogProxySortFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // The count follows the proxy's own signals, not the source's: a new filter pattern changes
    // the number of rows without the source changing at all.
    connect(this, &QAbstractItemModel::rowsInserted, this, &FilterLogProxySortFilterModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &FilterLogProxySortFilterModel::countChanged);
    // Setting another source resets the proxy without row signals, so the count needs this signal
    // as well.
    connect(this, &QAbstractItemModel::modelReset, this, &FilterLogProxySortFilterModel::countChanged);
}

FilterLogModel *FilterLogProxySortFilterModel::log() const
{
    // Looked up on each call rather than kept, so a replaced source is never reached through an
    // old pointer. Null without a source or with one of another class.
    return qobject_cast<FilterLogModel *>(sourceModel());
}

void FilterLogProxySortFilterModel::setSource(QObject *source)
{
    setSourceModel(qobject_cast<QAbstractItemModel *>(source));
}

int FilterLogProxySortFilterModel::roleKey(const QByteArray &name) const
{
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    // An unknown name, or a missing source, gives -1. As a filter role that number has no name,
    // which makes filterAcceptsRow() search all roles.
    return -1;
}

QByteArray FilterLogProxySortFilterModel::sortRoleName() const
{
    return roleNames().value(sortRole());
}

void FilterLogProxySortFilterModel::setSortRoleName(const QByteArray &name)
{
    setSortRole(roleKey(name));
}

void FilterLogProxySortFilterModel::setSortOrder(Qt::SortOrder order)
{
    // The list has one column, 0. This call is also what switches sorting on: a proxy starts with
    // no sort column, and a sort role alone leaves the source's order.
    sort(0, order);
}

QByteArray FilterLogProxySortFilterModel::filterRoleName() const
{
    return roleNames().value(filterRole());
}

void FilterLogProxySortFilterModel::setFilterRoleName(const QByteArray &name)
{
    setFilterRole(roleKey(name));
}

QString FilterLogProxySortFilterModel::filterString() const
{
    return filterRegExp().pattern();
}

void FilterLogProxySortFilterModel::setFilterString(const QString &pattern)
{
    const QRegExp current = filterRegExp();
    // The expression is rebuilt whole with the current case rule and syntax, so pattern and syntax
    // can be set in either order.
    setFilterRegExp(QRegExp(pattern, current.caseSensitivity(), current.patternSyntax()));
}

FilterLogProxySortFilterModel::FilterSyntax FilterLogProxySortFilterModel::filterSyntax() const
{
    return FilterSyntax(filterRegExp().patternSyntax());
}

void FilterLogProxySortFilterModel::setFilterSyntax(FilterSyntax syntax)
{
    const QRegExp current = filterRegExp();
    setFilterRegExp(QRegExp(current.pattern(), current.caseSensitivity(), QRegExp::PatternSyntax(syntax)));
}

QHash<int, QByteArray> FilterLogProxySortFilterModel::roleNames() const
{
    QAbstractItemModel *model = sourceModel();
    return model ? model->roleNames() : QHash<int, QByteArray>();
}

QVariant FilterLogProxySortFilterModel::data(const QModelIndex &index, int role) const
{
    if (!log())
        return QVariant();
    const QModelIndex source = mapToSource(index);
    const QVariant value = log()->data(source, role);
    // An absent value must leave before the formatting, where toFloat() would turn it into a price
    // of 0.00.
    if (!value.isValid())
        return value;
    switch (role) {
    case FilterLogModel::TimeRole:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case FilterLogModel::LastRole:
        // Grouping and decimal signs follow the default locale: 1234.5 reads "1,234.50" in US
        // English and "1.234,50" in German.
        return QLocale().toString(value.toFloat(), 'f', 2);
    default:
        return value;
    }
}

bool FilterLogProxySortFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QRegExp expression = filterRegExp();
    if (expression.isEmpty())
        return true;
    QAbstractItemModel *model = sourceModel();
    if (!model)
        return false;
    if (!filterRoleName().isEmpty()) {
        const QModelIndex index = model->index(sourceRow, 0, sourceParent);
        if (!index.isValid())
            return true;
        // A match anywhere in the text is enough: the fixed string "AP" keeps "SNAP".
        return model->data(index, filterRole()).toString().contains(expression);
    }
    // No role named (also one named that no role has): any role's text.
    const QModelIndex index = model->index(sourceRow, 0, sourceParent);
    const QHash<int, QByteArray> names = model->roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (model->data(index, it.key()).toString().contains(expression))
            return true;
    }
    return false;
}

QColor FilterLogProxySortFilterModel::getColor(int row) const
{
    const QModelIndex proxyIndex = index(row, 0);
    // The view counts rows after sorting and filtering, the log in its own order. A row the proxy
    // does not have becomes -1, for which the log has no action.
    const int sourceRow = proxyIndex.isValid() ? mapToSource(proxyIndex).row() : -1;
    const QString answer = log() ? log()->getColor(sourceRow) : QStringLiteral("white");
    // The log's answer is an action text, not a colour to paint; "LEFT" and "white" both end as
    // green.
    return answer == QLatin1String("ENTERED") ? QColor(255, 200, 0) : QColor(0, 255, 0);
}

void FilterLogProxySortFilterModel::clearModel()
{
    if (FilterLogModel *model = log())
        model->clearModel();
}

void FilterLogProxySortFilterModel::enteredItem(const QString &listingIdString)
{
    // The row is added to the log itself; whether and where it shows is then up to the filter and
    // the sort order.
    if (FilterLogModel *model = log())
        model->appendModelEnteredAction(listingIdString);
}

void FilterLogProxySortFilterModel::leftItem(const QString &listingIdString)
{
    if (FilterLogModel *model = log())
        model->appendModelLeftAction(listingIdString);
}

void FilterLogProxySortFilterModel::setItemCursor(const QString &shape)
{
    // Override cursors are a stack shared by the whole application, so each push needs its own
    // pop: after two pushes, one "ArrowCursor" still leaves the resize cursor.
    if (shape == QLatin1String("VerticalResizeCursor"))
        QGuiApplication::setOverrideCursor(QCursor(Qt::SizeVerCursor));
    else if (shape == QLatin1String("ArrowCursor"))
        QGuiApplication::restoreOverrideCursor();
}
