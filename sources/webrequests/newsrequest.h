#pragma once

#include "marketdatarequest.h"
#include "newsdata.h"

#include <QDate>

// One topic's headlines from the data vendor, with a link to each story.
class NewsRequest : public MarketDataRequest
{
    Q_OBJECT
public:
    // An invalid date, a perTopic of 0 and a lastId of 0 are left out of the
    // query: no lower bound, no upper bound, the vendor's own count, no id.
    NewsRequest(const QString &topics, QDate start, QDate end, int perTopic, quint64 lastId,
                QObject *parent = nullptr);

    void onReplyFinished(QNetworkReply *reply) override;

signals:
    void newsDataReceived(const NewsData &data, MarketDataRequest::ErrorCode errorCode);

protected:
    void addCommonQueryParameters(const QString &topics);
};
