#pragma once

#include "marketdatarequest.h"
#include "secfilingsdata.h"

#include <QDate>

// One symbol's SEC filings within a date window, from the data vendor.
class SecFilingsRequest : public MarketDataRequest
{
    Q_OBJECT
public:
    // An invalid start or end leaves that bound out of the query.
    SecFilingsRequest(const QString &symbol, QDate start, QDate end, QObject *parent = nullptr);

    void onReplyFinished(QNetworkReply *reply) override;

signals:
    // Fires for every reply that arrived; a failed reply reports nothing.
    void filingsDataReceived(const SecFilingsData &data, MarketDataRequest::ErrorCode errorCode);

protected:
    void addCommonQueryParameters(const QString &symbol);
};
