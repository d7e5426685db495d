#pragma once

#include "historicalpricedata.h"
#include "marketdatarequest.h"

#include <QDate>

// Intraday bars of `interval` minutes of one symbol between two dates, both
// included, from the vendor's "getIntervals.json".
class IntervalDataRequest : public MarketDataRequest
{
    Q_OBJECT
public:
    IntervalDataRequest(const QString &symbol, const QDate &start, const QDate &end, int interval,
                        QObject *parent = nullptr);

    void onReplyFinished(QNetworkReply *reply) override;

signals:
    // Exactly once: the bars and NoError, or an empty record and the failure.
    void intervaDataReceived(const HistoricalPriceData &data, MarketDataRequest::ErrorCode errorCode);

private:
    void addCommonQueryParameters(const QString &symbol, int interval);
};
