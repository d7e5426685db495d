/*
 * Serves a flat list of rows to Qt views, one role for each cell. Selecting a list empties the
 * rows and appends identical placeholders, and views learn of each change through the begin and
 * end calls around it. The result count is a separate value, which setSelectedIndex brings up to
 * date once the rows are in.
 */
#include "topgainermodel.h"

#include <utility>

TopGainerModel::TopGainerModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int TopGainerModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is one of its rows, and those have no children.
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant TopGainerModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    // An invalid index has row -1 and ends here as well, before at() is reached.
    if (row < 0 || row >= m_rows.size())
        return QVariant();
    const TopGainerItem &item = m_rows.at(row);
    switch (role) {
    case TimeRole:
        return item.getTime();
    case SymbolRole:
        return item.getSymb();
    case CoNameRole:
        return item.getCoName();
    case NetChangeRole:
        return item.getNetChange();
    case BidRole:
        return item.getBid();
    case AskRole:
        return item.getAsk();
    case LastRole:
        return item.getLast();
    case ChangeRole:
        return item.getChange();
    case VolumeRole:
        return item.getVolume();
    case TradesRole:
        return item.getTrades();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> TopGainerModel::roleNames() const
{
    return {{TimeRole, "time"},   {SymbolRole, "symbol"}, {CoNameRole, "coName"}, {NetChangeRole, "netChange"},
            {BidRole, "bid"},     {AskRole, "ask"},       {LastRole, "last"},     {ChangeRole, "change"},
            {VolumeRole, "volume"}, {TradesRole, "trades"}};
}

TopGainerItem TopGainerModel::placeholder(double volume, double trades)
{
    return TopGainerItem(QStringLiteral("12:00"), QStringLiteral("CYTX"), QStringLiteral("Google"),
                         QStringLiteral("+2.01"), 529.78, 529.78, 529.78, QStringLiteral("+2.01"), volume, trades);
}

void TopGainerModel::setSelectedIndex(int index)
{
    // The selection is announced before the rows change: a directly connected handler still finds
    // the old list's rows.
    m_selectedIndex = index;
    emit selectedIndexChanged();

    removeAll();
    int count = 0;
    switch (index) {
    case 0:
        count = 13;
        break;
    case 1:
        count = 6;
        break;
    case 2:
        count = 5;
        break;
    default:
        break;
    }
    for (int i = 0; i < count; ++i)
        addData(placeholder(52.978, 52.978));
    setResultFound(m_rows.size());
}

void TopGainerModel::setResultFound(int count)
{
    m_resultFound = count;
    emit resultFoundChanged();
}

void TopGainerModel::addData(const TopGainerItem &item)
{
    // First and last are both the size before the append: with five rows the new one is row 5.
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size());
    m_rows.append(item);
    endInsertRows();
}

void TopGainerModel::dummy()
{
    static const std::pair<double, double> sample[] = {
        {560.32, 520.978},  {521.978, 52.978},  {152.978, 552.978}, {720.978, 252.978},   {500, 652.978},
        {500.1, 852.978},   {499.999, 522.978}, {600, 52.5978},     {600.00001, 152.978}, {599.9999, 1252.978},
    };
    removeAll();
    for (const auto &[volume, trades] : sample)
        addData(placeholder(volume, trades));
}

void TopGainerModel::removeAll()
{
    // Without rows the last row to remove would be -1, which is no valid range for
    // beginRemoveRows.
    if (m_rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_rows.size() - 1);
    m_rows.clear();
    endRemoveRows();
}
