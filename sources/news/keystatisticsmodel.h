#pragma once

#include <listingid.h>
#include <marketdatarequest.h>

#include <QAbstractListModel>
#include <QJsonArray>
#include <QList>
#include <QString>

class KeyStatisticsRequest;
class KeyStatisticsViewItem;
class ListingDatastore;
class QJsonObject;
class RequestDispatcher;

// One column of a listing's key statistics, as the web service lays them out
// with every reply: sections (each for the left or the right column),
// subsections and labelled values, some of them bound to live listing fields.
// A tab keeps two, column 0 ("keyStatisticsLeftModel") and column 1
// ("keyStatisticsRightModel"), which move together through
// setListingIdOfColumns(): one request, whose reply is read once and from
// which each column takes its own sections. A column moved on its own asks
// for its own copy.
//
// A reply that comes after the listing changed is dropped. GUI thread only.
class KeyStatisticsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { NameRole = 257, ValueRole, DecorationRole };

    KeyStatisticsModel(RequestDispatcher *provider, ListingId id, int column, QObject *parent = nullptr);
    ~KeyStatisticsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE bool isSection(int i) const;
    Q_INVOKABLE bool isSubSection(int i) const;
    Q_INVOKABLE bool isRowData(int i) const;
    // What row i is in one call, for views that lay out every row:
    // RowKindValue, RowKindSection or RowKindSubSection (RowKindValue
    // also for a row that does not exist).
    enum RowKind { RowKindValue, RowKindSection, RowKindSubSection };
    Q_ENUM(RowKind)
    Q_INVOKABLE int rowKind(int i) const;
    Q_INVOKABLE int getNumOfSections() const { return m_sectionCount; }
    Q_INVOKABLE int getNumOfSubSections() const { return m_subSectionCount; }
    Q_INVOKABLE int getNumOfRowData() const { return m_rowDataCount; }

    void setListingId(const ListingId &id);
    // Moves every column to `id` with one request through the first
    // column's dispatcher; the columns must share it.
    static void setListingIdOfColumns(const ListingId &id, const QList<KeyStatisticsModel *> &columns);
    ListingId listingId() const { return m_listing; }
    int column() const { return m_column; }
    void sendRequest();
    // A request for the listing is on its way: no reply, nor its failure, yet.
    // A request that ends without statistics (a network failure, a reply
    // that is not JSON) ends the wait too, with the column left empty.
    bool awaitingReply() const { return m_awaitingReply; }
    void datastoreValuesChanged(const ListingId &id, const QList<int> &fields, const QList<QVariant> &values);
    void onDayTimeFormatChanged();

    // The row's bound field, -1 for none; a row outside the model is -1 too.
    int fieldIdAt(int row) const;

signals:
    void dayTimeFormatChanged();

private slots:
    void onKeyStatisticData(QJsonArray data, MarketDataRequest::ErrorCode errorCode);

private:
    static void sendRequestFor(const QList<KeyStatisticsModel *> &columns);
    void awaitReplyTo(KeyStatisticsRequest *request, bool logFailure);
    void appendRows(const QList<KeyStatisticsViewItem *> &items);
    KeyStatisticsViewItem *valueRow(const QJsonObject &value, const QString &dateFormat) const;
    void removeAllRows();

    RequestDispatcher *m_provider = nullptr;
    ListingDatastore *m_store = nullptr;
    ListingId m_listing;
    QString m_symbol;
    int m_sectionCount = 0;
    int m_subSectionCount = 0;
    int m_rowDataCount = 0;
    int m_column = 0;
    QList<KeyStatisticsViewItem *> m_rows;
    // Raised whenever a request is asked for, every listing switch too:
    // replies to earlier requests are dropped.
    quint64 m_generation = 0;
    bool m_awaitingReply = false;
};
