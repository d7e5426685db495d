#pragma once

#include "topgaineritem.h"

#include <QAbstractListModel>
#include <QList>

// A top-gainers table of ten columns per row, filled with placeholder rows:
// their number depends on the selected list. It takes no market data; the
// live top lists are the predefined watchlists.
class TopGainerModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(int resultFound READ resultFound WRITE setResultFound NOTIFY resultFoundChanged)
public:
    enum Roles {
        TimeRole = Qt::UserRole + 1,
        SymbolRole,
        CoNameRole,
        NetChangeRole,
        BidRole,
        AskRole,
        LastRole,
        ChangeRole,
        VolumeRole,
        TradesRole,
    };

    explicit TopGainerModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int selectedIndex() const { return m_selectedIndex; }
    // Replaces the rows with the selected list's placeholders: 13, 6 or 5
    // rows for lists 0, 1 and 2, none for any other.
    void setSelectedIndex(int index);
    int resultFound() const { return m_resultFound; }
    // Always notifies, also when the value is unchanged.
    void setResultFound(int count);

    void addData(const TopGainerItem &item);
    // Ten placeholder rows with varied volumes and trades; the selection and
    // the result count stay as they were.
    void dummy();

signals:
    void selectedIndexChanged();
    void resultFoundChanged();

private:
    void removeAll();
    static TopGainerItem placeholder(double volume, double trades);

    QList<TopGainerItem> m_rows;
    int m_selectedIndex = 0;
    int m_resultFound = 0;
};
