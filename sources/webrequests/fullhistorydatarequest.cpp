/*
 * Requests one symbol's daily bars between two dates and leaves the whole reading of the reply,
 * network errors included, to HistoryReplyParser, then emits its result and code together.
 */
#include "fullhistorydatarequest.h"

#include "historyreplyparser.h"

FullHistoryDataRequest::FullHistoryDataRequest(const QString &symbol, const QDate &start, const QDate &end,
                                               QObject *parent)
    : MarketDataRequest(parent)
{
    // A queued connection can only carry the record once its type name is registered, so this
    // comes before any signal.
    registerHistoricalPriceDataType();
    addCommonQueryParameters(symbol);
    addQueryDate(QStringLiteral("start"), start);
    addQueryDate(QStringLiteral("end"), end);
    setServiceType(Pull);
}

void FullHistoryDataRequest::addCommonQueryParameters(const QString &symbol)
{
    addQueryParameter(QStringLiteral("mtd"), QStringLiteral("getFullHistory.json"));
    addQueryParameter(QStringLiteral("symbol"), symbol);
    addQueryParameter(QStringLiteral("gzip"), QStringLiteral("on"));
}

void FullHistoryDataRequest::onReplyFinished(QNetworkReply *reply)
{
    ErrorCode code = NoError;
    // readBars sets the code itself, on success as well as on failure.
    const HistoricalPriceData data = HistoryReplyParser::readBars(reply, HistoryReplyParser::BarKind::Daily, code);
    emit historicalDataReceived(data, code);
}
