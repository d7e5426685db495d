#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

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
// GUI thread only; no lock. The models belong to the watchlist controller:
// removing a row never deletes its model.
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

    int getModelIndexByName(const QString &name) const;
    int getModelIndexByModel(const QObject *model) const;
    QStringList getColumnRoles(int row) const;
    int getSortColumn(int row) const;
    int getSortOrder(int row) const;
    // The caller passes a valid row.
    bool getShown(int row) const;
    void addWatchlistModel(LiveDataModel *model, const QStringList &columnRoles, int sortColumn, int sortOrder);
    void removeWatchlistModel(int row);
    void setWatchlistModelShown(const QString &name, bool shown);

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
        int sortColumn = -1;
        int sortOrder = -1;
        bool shown = false;
    };

    Row *rowAt(int row) const;

    QList<std::shared_ptr<Row>> m_watchlists;
};
