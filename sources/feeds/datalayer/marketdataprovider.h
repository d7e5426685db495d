#pragma once

#include <requestdispatcher.h>

#include <QDate>
#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QObject>

class ListingDatastore;
class MarketDataRequest;
class QNetworkAccessManager;

// The data layer: owns the stores and connections through which market data
// enters the program, and sends every web request.
class MarketDataProvider : public QObject, public RequestDispatcher
{
    Q_OBJECT
public:
    explicit MarketDataProvider(QObject *parent = nullptr);
    ~MarketDataProvider() override;

    // Routes the request by its service type, sends it and hands the reply to
    // its parser. Takes ownership of every request it sends; one without a
    // route stays its caller's and never reports.
    void sendRequest(MarketDataRequest *request) override;
    ListingDatastore *listingDatastore() const override;
    bool isMarketClosed(const QDate &date) const override;

    // A request without an answer by then ends as a connection failure, so no
    // view waits for ever on a server that has gone quiet.
    static constexpr int DEFAULT_REQUEST_TIMEOUT_MS = 30000;
    void setRequestTimeout(int milliseconds) { m_requestTimeoutMs = milliseconds; }
    int requestsInFlight() const { return m_requestTable.size(); }

private:
    void sendPullRequest(MarketDataRequest *request);
    void sendProxyRequest(MarketDataRequest *request);
    void sendCacheRequest(MarketDataRequest *request);
    void sendRequest(const QString &baseAddress, MarketDataRequest *request);

    void onMarketDataRequestAborted();
    void onMarketDataRequestReadyRead();
    void onMarketDataRequestFinished();
    void onDataReceiveError(QNetworkReply::NetworkError code);
    void onMarketDataRequestGone(MarketDataRequest *request);
    MarketDataRequest *requestOf(QNetworkReply *reply) const;

    QNetworkAccessManager *m_networkManager = nullptr;
    // The store and the holidays come with the data layer's start-up.
    ListingDatastore *m_listingDatastore = nullptr;
    // Requests in flight and their replies; an entry leaves when its reply ends.
    QHash<MarketDataRequest *, QNetworkReply *> m_requestTable;
    QList<QDate> m_holidays;
    int m_requestTimeoutMs = DEFAULT_REQUEST_TIMEOUT_MS;
};
