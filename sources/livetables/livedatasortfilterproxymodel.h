#pragma once

#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

#include "livedatamodel.h"

class FilterCondition;

// The sort and filter proxy every live-table view puts over its table (QML
// type "LiveDataSortFilterProxyModel" in "LiveData" 1.0). It sorts by a role
// chosen by name with the table's own comparisons (numbers as numbers, NaN
// last), and passes the table's per-view services through with its rows
// mapped to the table's.
//
// Sorting is not dynamic: a live batch changes every row at once, and a
// proxy that re-sorted on each row's dataChanged would lay the table out
// thousands of times per batch. Instead the proxy lets the table apply the
// whole batch, then re-sorts once and announces the batch's changes with one
// dataChanged over its rows (batchCommitted). It re-sorts after every row
// insertion too, so new rows appear in place.
//
// A predefined source (a top list, the halts monitor, related stocks) keeps
// its own order: the proxy never sorts it, whatever sortRole and sortOrder
// say, so its rows are the source's rows and every operation here (data,
// getValue, removeRow, symbolOf) names the row the view shows.
//
// GUI thread only.
class LiveDataSortFilterProxyModel : public QSortFilterProxyModel, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QObject *source READ source WRITE setSource)
    Q_PROPERTY(QByteArray sortRole READ sortRole WRITE setSortRole)
    Q_PROPERTY(Qt::SortOrder sortOrder READ sortOrder WRITE setSortOrder)
public:
    explicit LiveDataSortFilterProxyModel(QObject *parent = nullptr);
    ~LiveDataSortFilterProxyModel() override;

    QObject *source() const { return sourceModel(); }
    Q_INVOKABLE void setSource(QObject *source);
    void setSourceModel(QAbstractItemModel *sourceModel) override;

    QByteArray sortRole() const { return m_sortRoleName; }
    void setSortRole(const QByteArray &name);
    void setSortOrder(Qt::SortOrder order);
    // The source's rows, whatever this proxy hides.
    int count() const;
    // Whether the proxy orders the source's rows: a sort order was set and
    // the source is not predefined.
    bool sortsRows() const;
    // The role whose name is `name`, or -1.
    int roleKey(const QByteArray &name) const;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void classBegin() override;
    void componentComplete() override;

    Q_INVOKABLE QString getSortRole() const { return QString::fromLatin1(m_sortRoleName); }
    Q_INVOKABLE QVariant getValue(int row, const QString &role);
    Q_INVOKABLE void removeRow(int row);
    // Hides the rows the condition of `cond` rejects (the table's own
    // secondary filter's form), in this proxy only. Without a source there
    // is no store to read, so no condition is kept.
    Q_INVOKABLE void setSecondaryFilterCondition(const QString &cond);
    Q_INVOKABLE QColor getRowColor(int row, const QColor &c) const;
    Q_INVOKABLE int getSavedHeight() const;
    Q_INVOKABLE void saveHeight(int h);

    // What a view shows of a row: for each role, the cell's text without
    // its letter and its tone: "g" up, "r" down, "b" unchanged, "h" halted,
    // "s" short-sale restricted, "" plain text. Percentages take their tone
    // from their sign. Indicator values are shown with 2 to 4 decimals,
    // a table's own columns (from role 500 up) as the table gives them.
    // One call per row instead of one per cell.
    Q_INVOKABLE QStringList displayRow(int row, const QVariantList &roles) const;
    // The table's symbol of a row, without its letter; empty for no row.
    Q_INVOKABLE QString symbolOf(int row) const;
    // The proxy row showing a symbol, or -1.
    Q_INVOKABLE int rowOfSymbol(const QString &symbol) const;

    // What a column chooser offers: the fields with a display name, as
    // {role, name} in field order, and the 23 indicators by name with the
    // parameter keys each reads.
    Q_INVOKABLE QVariantList columnCatalogue() const;
    Q_INVOKABLE QStringList indicatorNames() const;
    Q_INVOKABLE QStringList indicatorParameters(const QString &name) const;
    // Why the indicator column this text names would be refused (it
    // would keep too many bars), in plain words; empty when it would not.
    Q_INVOKABLE QString indicatorRefusal(const QString &column) const;
    // A column key's header: the field's display name for a role text, the
    // indicator title for a column specification.
    Q_INVOKABLE QString columnTitle(const QString &column) const;

signals:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    // The table's comparison for the sort role's column kind.
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    LiveDataModel *liveSource() const { return m_source.data(); }
    // The source row a proxy row shows, or -1.
    int sourceRow(int row) const;
    void applySortRole();
    // Sorts by the requested order, or (over a predefined source, or before
    // any order was set) keeps the source's order.
    void applySortOrder(Qt::SortOrder order);
    // Sorts now, with every row's value read once.
    void resort();
    void onSourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles);
    void onBatchAboutToBeCommitted();
    void onBatchCommitted();
    void followSourceDataChanged(bool follow);
    void onSourceRowsInserted();
    void onSourceRowsAboutToBeMoved(const QModelIndex &parent, int first, int last, const QModelIndex &destination,
                                    int row);
    void onSourceRowsMoved(const QModelIndex &parent, int first, int last, const QModelIndex &destination, int row);
    // Whether every source row is shown, at its own row.
    bool mapsRowsOneToOne() const;

    // Fills m_sortValues for the current sort role while it lives.
    class SortValuesScope;

    QByteArray m_sortRoleName;
    bool m_componentComplete = false;
    // A sort order was set: the rows are sorted once the source allows it.
    bool m_sortRequested = false;
    std::unique_ptr<FilterCondition> m_secondaryCondition;
    QPointer<LiveDataModel> m_source;
    QList<QMetaObject::Connection> m_sourceConnections;
    QMetaObject::Connection m_dataChangedConnection;
    // The source's row moves come here rather than to the base class.
    bool m_takesMoves = false;
    // The move under way is passed on as a move.
    bool m_passesMove = false;
    // Whether the shown rows were found at their source rows: -1 until
    // walked again.
    mutable int m_mapsOneToOne = -1;
    // The sort values by source row during one sort; empty otherwise.
    std::vector<LiveDataModel::SortValue> m_sortValues;
    LiveDataModel::ColumnKind m_sortKind = LiveDataModel::ColumnKind::Number;
    int m_sortValuesRole = -1;
};
