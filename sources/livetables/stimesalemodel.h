#pragma once

#include "stimesaleitem.h"

#include <historicaltimeandsalesdata.h>
#include <listingid.h>
#include <marketdatarequest.h>

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QVector>

#include <deque>
#include <memory>

class MarketDataProvider;
class QMTradesDataCompoundRequest;

// Time and sales of one listing: its trades of the current New York day,
// newest first, each with its tick direction against the next older trade.
// Live trades come from the data layer as they happen; earlier ones from the
// quote proxy: the latest trades when a listing is set, and the five minutes
// before the oldest row each time the view asks for more.
//
// A history answer belongs to the rows it was asked for: one that arrives
// after the listing changed or the rows were cleared is dropped, and trades
// the rows already hold (delivered live meanwhile, or at the edge of the
// window asked for) are not shown twice. GUI thread only.
class STimeSaleModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool historyPending READ isHistoryPending NOTIFY historyPendingChanged)
public:
    enum Roles { TimeRole = Qt::UserRole + 1, PriceRole, SizeRole, DirectionRole };

    // The window loadMoreHistoricalData asks for, before the oldest row.
    static constexpr int LOAD_MORE_SECONDS = 300;

    explicit STimeSaleModel(MarketDataProvider *provider, QObject *parent = nullptr);
    ~STimeSaleModel() override;

    // 0 outside the rows.
    Q_INVOKABLE int getDirection(int row) const;
    Q_INVOKABLE int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    Q_INVOKABLE QVariant data(const QModelIndex &index, int role = 0) const override;
    Q_INVOKABLE QHash<int, QByteArray> roleNames() const override;
    // Fetches the trades of the five minutes before the oldest row (before
    // now without rows), looking further back while that finds none. Does
    // nothing while an earlier one, or the latest trades asked for by
    // setListingId, is still on its way.
    Q_INVOKABLE void loadMoreHistoricalData();

    int count() const { return int(m_rows.size()); }

    // Empties the rows and shows the listing's trades from now on; with
    // "showPreviousTrades" (default true) also fetches its latest trades.
    void setListingId(ListingId listing);
    ListingId listingId() const { return m_listing; }
    // Empties the rows; the listing stays.
    void clearData();

    // Append at the bottom and insert at the top, without ordering or
    // directions.
    void addData(const STimeSaleItem &item);
    void addNewData(const STimeSaleItem &item);

    // True while a history request of the current rows is on its way.
    bool isHistoryPending() const { return !m_requests.isEmpty(); }

signals:
    void countChanged();
    void historyPendingChanged();

public slots:
    void onLiveDataReceived(const ListingId &listing, float price, int size, qint64 time);
    // Merges trades into the rows as they stand, whichever request they came
    // from; the model's own requests are tied to their rows instead.
    void onHistoricalDataReceived(const HistoricalTimeAndSalesData &data, MarketDataRequest::ErrorCode code);

private:
    // What a request in flight was sent for.
    struct HistoryRequest
    {
        bool loadMore = false;
        // Load more: the oldest row's time when it was sent, -1 without rows.
        qint64 windowEnd = -1;
        // Load more: asked up to the second before the oldest row's, after
        // a window that held only trades already shown.
        bool stepBack = false;
        // Latest trades: the first live trade since it was sent, and the live
        // trades of that trade's second.
        bool liveSeen = false;
        qint64 firstLiveTime = 0;
        QVector<STimeSaleItem> firstSecondTrades;
    };
    using HistoryRequests = QHash<quint64, HistoryRequest>;

    // A live trade goes above rows of its own time: it printed after them.
    // A trade from history goes below them: an answer is walked newest
    // first, and the rows it meets of its second printed after it.
    enum class SameTime { Above, Below };
    using Rows = std::deque<std::unique_ptr<STimeSaleItem>>;
    // Where a trade of that time goes among `rows` from the search start.
    static int rowFor(const Rows &rows, quint64 time, int searchStart, SameTime sameTime);
    void insert(STimeSaleItem item, int *searchStart, SameTime sameTime = SameTime::Above);
    void checkAndSetItemDirection(int row);
    void setItemDirection(int row, int direction);

    void removeAllRows();
    void forgetRequests();
    void watchRequest(QMTradesDataCompoundRequest *request, const HistoryRequest &record);
    void forgetRequest(quint64 id);
    void onHistoryRequestFinished(quint64 id, const HistoricalTimeAndSalesData &data,
                                  MarketDataRequest::ErrorCode code);
    // Returns the number of rows it inserted.
    int mergeHistory(const HistoricalTimeAndSalesData &data, const HistoryRequest *request);
    void sendLoadMore(const QDateTime &end, const HistoryRequest &record);

    // A time as New York wall-clock fields (held in a UTC date-time), through
    // the fixed offset of the market clock.
    static QDateTime newYorkWallClock(qint64 msecsSinceEpoch);
    // The first instant of the current New York day, as the rows' times count.
    static qint64 currentNewYorkDayStart();

    // The "showPreviousTrades" setting. The main settings file is parsed
    // again only when it changed (its time or size), not on every listing.
    bool showPreviousTrades();

    MarketDataProvider *m_provider;
    ListingId m_listing;
    bool m_showPreviousTrades = true;
    QDateTime m_settingsModified;
    qint64 m_settingsSize = -1;
    // Newest first. Live trades go in at the front and older pages at the
    // back, both without moving the other rows; an insertion in between
    // moves the nearer end's rows only.
    Rows m_rows;
    HistoryRequests m_requests;
    quint64 m_nextRequestId = 0;
};
