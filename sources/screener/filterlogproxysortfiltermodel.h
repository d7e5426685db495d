#pragma once

#include <QByteArray>
#include <QColor>
#include <QSortFilterProxyModel>

class FilterLogModel;

// The sort and filter proxy a filter-log view puts over its log (QML type
// "FilterLogProxySortFilterModel" in "FilterLogData" 1.0): sorting and
// filtering by role name, the time and price as texts, and the way in for
// new rows, clearing, row colours and the view's resize cursor. Without a
// FilterLogModel as its source it shows no rows and adds none.
//
// GUI thread only.
class FilterLogProxySortFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QObject *source READ source WRITE setSource)
    Q_PROPERTY(QByteArray sortRole READ sortRoleName WRITE setSortRoleName)
    Q_PROPERTY(Qt::SortOrder sortOrder READ sortOrder WRITE setSortOrder)
    Q_PROPERTY(QByteArray filterRole READ filterRoleName WRITE setFilterRoleName)
    Q_PROPERTY(QString filterString READ filterString WRITE setFilterString)
    Q_PROPERTY(FilterSyntax filterSyntax READ filterSyntax WRITE setFilterSyntax)
public:
    // The pattern syntaxes of QRegExp, by number.
    enum FilterSyntax { RegExp = 0, Wildcard = 1, FixedString = 2 };
    Q_ENUM(FilterSyntax)

    explicit FilterLogProxySortFilterModel(QObject *parent = nullptr);

    int count() const { return rowCount(QModelIndex()); }
    QObject *source() const { return sourceModel(); }
    void setSource(QObject *source);
    QByteArray sortRoleName() const;
    void setSortRoleName(const QByteArray &name);
    void setSortOrder(Qt::SortOrder order);
    QByteArray filterRoleName() const;
    void setFilterRoleName(const QByteArray &name);
    QString filterString() const;
    void setFilterString(const QString &pattern);
    FilterSyntax filterSyntax() const;
    void setFilterSyntax(FilterSyntax syntax);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Amber (255, 200, 0) for an entering row, green (0, 255, 0) otherwise.
    Q_INVOKABLE QColor getColor(int row) const;
    Q_INVOKABLE void clearModel();
    Q_INVOKABLE void enteredItem(const QString &listingIdString);
    Q_INVOKABLE void leftItem(const QString &listingIdString);
    // "VerticalResizeCursor" pushes the vertical resize cursor, "ArrowCursor"
    // pops one; any other text does nothing.
    Q_INVOKABLE void setItemCursor(const QString &shape);

signals:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    FilterLogModel *log() const;
    int roleKey(const QByteArray &name) const;
};
