#pragma once

#include "marketdatarequest.h"

#include <QJsonArray>

// The key-statistics sections of one symbol from the quote proxy. Their
// layout belongs to the reply and is read by the key-statistics view.
class KeyStatisticsRequest : public MarketDataRequest
{
    Q_OBJECT
public:
    explicit KeyStatisticsRequest(const QString &symbol, QObject *parent = nullptr);

    void onReplyFinished(QNetworkReply *reply) override;

signals:
    // Fires only for a successful reply that reads as JSON; a failed one
    // leaves the receiver as it was.
    void keyStatisticsData(QJsonArray data, MarketDataRequest::ErrorCode errorCode);

protected:
    void addCommonQueryParameters(const QString &symbol);
};
