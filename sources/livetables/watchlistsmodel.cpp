#include "watchlistsmodel.h"

#include "livedatamodel.h"

WatchlistsModel::WatchlistsModel(QObject *parent) : QAbstractListModel(parent)
{
}

WatchlistsModel::~WatchlistsModel() = default;

int WatchlistsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_models.size();
}

QVariant WatchlistsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_models.size() || role != Qt::DisplayRole)
        return QVariant();
    return m_models.at(index.row())->title();
}

QObject *WatchlistsModel::getModelByName(const QString &name) const
{
    for (LiveDataModel *model : m_models) {
        if (model->title() == name)
            return model;
    }
    return nullptr;
}

void WatchlistsModel::addWatchlistModel(LiveDataModel *model, const QStringList &, int, int)
{
    beginInsertRows(QModelIndex(), m_models.size(), m_models.size());
    m_models.append(model);
    endInsertRows();
}
