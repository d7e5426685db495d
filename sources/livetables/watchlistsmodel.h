#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

class LiveDataModel;

// The list of the watchlists' table models, one row per list. This is the
// part the screener reads (a list's model by its title); the watchlists
// themselves, their file and their views build on it.
//
// GUI thread only. The models are not owned.
class WatchlistsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit WatchlistsModel(QObject *parent = nullptr);
    ~WatchlistsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The table model (a LiveDataModel) of the first list with that title,
    // compared exactly; nullptr when there is none.
    Q_INVOKABLE QObject *getModelByName(const QString &name) const;
    void addWatchlistModel(LiveDataModel *model, const QStringList &columnRoles, int sortColumn, int sortOrder);

private:
    QList<LiveDataModel *> m_models;
};
