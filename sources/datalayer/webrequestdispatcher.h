#pragma once

#include <QHash>
#include <QNetworkReply>
#include <QObject>

class MarketDataRequest;
class QNetworkAccessManager;

// Sends the web requests of the data layer: turns a request's route into a
// server address and the route's extra query items, sends one HTTP GET and
// feeds the reply back into the request, then deletes the request. GUI
// thread only. MarketDataProvider owns one and forwards its sendRequest here.
class WebRequestDispatcher : public QObject
{
    Q_OBJECT
public:
    // Sends through `network`; every request sent becomes a child of
    // `requestOwner` (the data layer), so requests still out when it goes
    // are deleted with it.
    WebRequestDispatcher(QNetworkAccessManager *network, QObject *requestOwner, QObject *parent = nullptr);

    // Routes the request by its service type, sends it and hands the reply to
    // its parser. Takes ownership of every request it sends; one without a
    // route stays its caller's and never reports.
    void sendRequest(MarketDataRequest *request);

    // A reply without any traffic for the transfer time-out has stalled and
    // ends as a connection failure, so no view waits for ever on a server
    // that has gone quiet. One that keeps flowing may take up to the overall
    // deadline: a large body on a slow line is not cut.
    static constexpr int DEFAULT_TRANSFER_TIMEOUT_MS = 30000;
    static constexpr int DEFAULT_REQUEST_TIMEOUT_MS = 300000;
    void setRequestTimeout(int milliseconds) { m_requestTimeoutMs = milliseconds; }
    void setTransferTimeout(int milliseconds) { m_transferTimeoutMs = milliseconds; }
    int requestsInFlight() const { return m_requestTable.size(); }

private:
    void sendPullRequest(MarketDataRequest *request);
    void sendProxyRequest(MarketDataRequest *request);
    void sendCacheRequest(MarketDataRequest *request);
    void send(const QString &baseAddress, MarketDataRequest *request);

    void onMarketDataRequestAborted();
    void onMarketDataRequestReadyRead();
    void onMarketDataRequestFinished();
    void onDataReceiveError(QNetworkReply::NetworkError code);
    void onMarketDataRequestGone(MarketDataRequest *request);
    MarketDataRequest *requestOf(QNetworkReply *reply) const;

    QNetworkAccessManager *m_network;
    QObject *m_requestOwner;
    // Requests in flight and their replies; an entry leaves when its reply ends.
    QHash<MarketDataRequest *, QNetworkReply *> m_requestTable;
    int m_requestTimeoutMs = DEFAULT_REQUEST_TIMEOUT_MS;
    int m_transferTimeoutMs = DEFAULT_TRANSFER_TIMEOUT_MS;
};
