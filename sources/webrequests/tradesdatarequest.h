#pragma once

#include "historicaltimeandsalesdata.h"
#include "marketdatarequest.h"

#include <QDateTime>

// The trades of one symbol: the most recent ones ("getRecentTradesBySymbol.json")
// when both date-times are the epoch (or not valid) and the limit is at most
// 50, otherwise those of a range ("getHistoricTradesBySymbol.json"). The
// date-times are New York wall-clock times and go out as their own fields,
// without any zone conversion.
class TradesDataRequest : public MarketDataRequest
{
    Q_OBJECT
public:
    static constexpr int RECENT_TRADES_LIMIT = 50;

    TradesDataRequest(const QString &symbol, int limit, const QDateTime &start, const QDateTime &end, bool todayOnly,
                      QObject *parent = nullptr);

    bool todayOnly() const { return m_todayOnly; }

    void onReplyFinished(QNetworkReply *reply) override;

    // 1970-01-01T00:00:00 UTC, the "no date-time" of a trades request.
    static QDateTime epoch();

signals:
    // Exactly once: the trades and NoError, or an empty record and the failure.
    void tradesDataReceived(const HistoricalTimeAndSalesData &data, MarketDataRequest::ErrorCode errorCode);

private:
    void addQueryParameters(const QString &symbol, const QDateTime &start, const QDateTime &end, int limit);

    bool m_todayOnly = false;
};
