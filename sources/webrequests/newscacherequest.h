#pragma once

#include "marketdatarequest.h"
#include "newsdata2.h"

// Polls the quote proxy's news cache: the market's recent headlines with the
// symbols they name, newer than the last cache id the caller holds.
class NewsCacheRequest : public MarketDataRequest
{
    Q_OBJECT
public:
    // lastId 0 asks for the cache's recent items from the start.
    explicit NewsCacheRequest(quint64 lastId, QObject *parent = nullptr);

    void onReplyFinished(QNetworkReply *reply) override;

signals:
    void newsDataReceived(const NewsData2 &data, MarketDataRequest::ErrorCode errorCode);
};
