#include "fullhistorydatarequest.h"

#include "historyreplyparser.h"

#include <QLocale>

FullHistoryDataRequest::FullHistoryDataRequest(const QString &symbol, const QDate &start, const QDate &end,
                                               QObject *parent)
    : MarketDataRequest(parent)
{
    qRegisterMetaType<HistoricalPriceData>("HistoricalPriceData");
    addCommonQueryParameters(symbol);
    // The server reads ASCII digits, whatever digits the user's locale writes.
    addQueryParameter(QStringLiteral("start"), QLocale::c().toString(start, QStringLiteral("yyyy-MM-dd")));
    addQueryParameter(QStringLiteral("end"), QLocale::c().toString(end, QStringLiteral("yyyy-MM-dd")));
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
    const HistoricalPriceData data = HistoryReplyParser::readBars(reply, HistoryReplyParser::BarKind::Daily, code);
    emit historicalDataReceived(data, code);
}
