#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QString>

class FilterLogItem;
class ListingDatastore;

// The log of a screener result: one row each time a listing enters or leaves
// it, oldest first, numbered from 1. For each symbol and action only the
// newest row is marked recurring ("ENTEREDREC", "LEFTREC"); older ones read
// "OLD". The log has no length limit and lives in memory only; it is emptied
// as a whole.
//
// GUI thread only.
class FilterLogModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int rowCount READ count NOTIFY rowCountChanged)
public:
    enum Roles {
        NumberRole = Qt::UserRole + 1, // 257
        TimeRole,
        SymbolRole,
        LastRole,
        VolumeRole,
        ActionRole,
        RecurringRole, // 263
    };

    explicit FilterLogModel(ListingDatastore *datastore, QObject *parent = nullptr);
    ~FilterLogModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE int count() const { return rowCount(QModelIndex()); }
    void clearModel();
    // "ENTERED" or "LEFT" by the row's action; "white" for no row.
    QString getColor(int row) const;
    // The row's item; the row must be valid.
    FilterLogItem *getItems(int row) const { return m_items.at(row); }

public slots:
    // A listing id as decimal text; text that is no number logs listing 0.
    void appendModelEnteredAction(const QString &listingIdString);
    void appendModelLeftAction(const QString &listingIdString);

signals:
    void rowCountChanged();

private:
    void append(const QString &listingIdString, const QString &action);

    QList<FilterLogItem *> m_items;
    // Symbol followed by action -> number of the newest such row.
    QMap<QString, int> m_latestBySymbolAction;
    ListingDatastore *m_datastore;
    unsigned long long m_nextNumber = 1;
};
