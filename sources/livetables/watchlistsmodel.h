#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QVariantList>

#include <memory>

class LiveDataModel;

// The list of every watchlist the views show: the four predefined top lists
// first, then the user's watchlists, one row per list model. Beside each
// model a row keeps what travels with the watchlists file for its view (the
// column roles, the sort column and order) and whether the left panel shows
// the list.
//
// Titles are compared exactly (case-sensitively); when titles repeat, every
// look-up by name finds the first row. Indices announced to the views count
// the user's watchlists only: row − 4.
//
// A view that holds its list reads and writes the list's settings through
// its model (columnRolesOf, setSortOf, ...): a file may hold two lists of one
// title, a user list titled like a top list among them.
//
// The sort is kept as the view chose it: a field column by its role (the
// sort column), an indicator column by its column specification (the sort
// indicator; the sort column is then -1), since an indicator's role is made
// afresh at every start.
//
// GUI thread only; no lock. The models belong to the watchlist controller
// (which deletes one it removes): removing a row here never deletes its
// model.
class WatchlistsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { ModelRole = 257, TitleRole = 258, PredefinedRole = 259, ShownRole = 260 };

    explicit WatchlistsModel(QObject *parent = nullptr);
    ~WatchlistsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE bool isUnique(const QString &name) const;
    // "Watchlist N" for the smallest N from 1 to 999 that no row has; after
    // that eight random letters and digits.
    Q_INVOKABLE QString getFreeWatchlistName() const;
    Q_INVOKABLE bool hasCustomWatchlists() const;
    Q_INVOKABLE QObject *getModelAt(int index) const;
    Q_INVOKABLE QObject *getModelByName(const QString &name) const;
    Q_INVOKABLE QStringList getColumnRoles(const QString &name) const;
    Q_INVOKABLE void setColumnRoles(const QString &name, const QStringList &colRoles);
    Q_INVOKABLE int getSortColumn(const QString &name) const;
    Q_INVOKABLE void setSortColumn(const QString &name, int column);
    Q_INVOKABLE int getSortOrder(const QString &name) const;
    Q_INVOKABLE void setSortOrder(const QString &name, int order);

    // The settings of the row whose model is `model`; as for an unknown name
    // when no row has it.
    Q_INVOKABLE QStringList columnRolesOf(QObject *model) const;
    // New column roles drop the widths kept for the old ones.
    Q_INVOKABLE void setColumnRolesOf(QObject *model, const QStringList &colRoles);
    // The widths the user gave the columns, in pixels, parallel to the
    // column roles; 0 (or a missing entry) leaves a column its default.
    Q_INVOKABLE QVariantList columnWidthsOf(QObject *model) const;
    Q_INVOKABLE void setColumnWidthsOf(QObject *model, const QVariantList &widths);
    Q_INVOKABLE int sortColumnOf(QObject *model) const;
    Q_INVOKABLE int sortOrderOf(QObject *model) const;
    // The indicator column specification the list is sorted by; empty when
    // it is sorted by a field or not at all.
    Q_INVOKABLE QString sortIndicatorOf(QObject *model) const;
    // The list's sort: a field column by its role (indicator empty), an
    // indicator column by its specification (column -1); column -1 and no
    // indicator for none.
    Q_INVOKABLE void setSortOf(QObject *model, int column, const QString &indicator, int order);

    int getModelIndexByName(const QString &name) const;
    int getModelIndexByModel(const QObject *model) const;
    QStringList getColumnRoles(int row) const;
    int getSortColumn(int row) const;
    int getSortOrder(int row) const;
    QString getSortIndicator(int row) const;
    QList<int> getColumnWidths(int row) const;
    void setColumnWidths(int row, const QList<int> &widths);
    // Sets the row's sort indicator; the sort column becomes -1 when the
    // indicator is not empty.
    void setSortIndicator(int row, const QString &indicator);
    // The caller passes a valid row.
    bool getShown(int row) const;
    void addWatchlistModel(LiveDataModel *model, const QStringList &columnRoles, int sortColumn, int sortOrder);
    void removeWatchlistModel(int row);
    void setWatchlistModelShown(const QString &name, bool shown);
    // The same for the row of that model; nothing when no row has it.
    void setModelShown(const QObject *model, bool shown);

    // The model of a row, or nullptr outside the rows.
    LiveDataModel *modelAt(int row) const;

public slots:
    void watchlistModelTitleChanged();
    void watchlistModelPredefinedChanged();

signals:
    void watchlistClosed(const QString &modelName, bool shown, bool predefined);
    void watchlistTitleChanged(int index, const QString &title);

private:
    struct Row
    {
        LiveDataModel *model = nullptr;
        QStringList columnRoles;
        QList<int> columnWidths;
        int sortColumn = -1;
        int sortOrder = -1;
        QString sortIndicator;
        bool shown = false;
    };

    Row *rowAt(int row) const;
    void setShownAt(int row, bool shown);
    // A field column as the sort column; it replaces a sort indicator.
    static void setSortColumn(Row *row, int column);

    QList<std::shared_ptr<Row>> m_watchlists;
};
