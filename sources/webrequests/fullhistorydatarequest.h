#pragma once

#include "historicalpricedata.h"
#include "marketdatarequest.h"

#include <QDate>

// Daily bars of one symbol between two dates, both included, from the
// vendor's "getFullHistory.json".
class FullHistoryDataRequest : public MarketDataRequest
{
    Q_OBJECT
public:
    FullHistoryDataRequest(const QString &symbol, const QDate &start, const QDate &end, QObject *parent = nullptr);

    void onReplyFinished(QNetworkReply *reply) override;

signals:
    // Exactly once: the bars and NoError, or an empty record and the failure.
    void historicalDataReceived(const HistoricalPriceData &data, MarketDataRequest::ErrorCode errorCode);

private:
    void addCommonQueryParameters(const QString &symbol);
};
