#include "intervaldatarequest.h"

#include "historyreplyparser.h"

IntervalDataRequest::IntervalDataRequest(const QString &symbol, const QDate &start, const QDate &end, int interval,
                                         QObject *parent)
    : MarketDataRequest(parent)
{
    qRegisterMetaType<HistoricalPriceData>("HistoricalPriceData");
    addCommonQueryParameters(symbol, interval);
    addQueryParameter(QStringLiteral("start"), start.toString(QStringLiteral("yyyy-MM-dd")));
    addQueryParameter(QStringLiteral("end"), end.toString(QStringLiteral("yyyy-MM-dd")));
    setServiceType(Pull);
}

void IntervalDataRequest::addCommonQueryParameters(const QString &symbol, int interval)
{
    addQueryParameter(QStringLiteral("mtd"), QStringLiteral("getIntervals.json"));
    addQueryParameter(QStringLiteral("symbol"), symbol);
    addQueryParameter(QStringLiteral("interval"), QString::number(interval));
    addQueryParameter(QStringLiteral("gzip"), QStringLiteral("on"));
}

void IntervalDataRequest::onReplyFinished(QNetworkReply *reply)
{
    ErrorCode code = NoError;
    const HistoricalPriceData data = HistoryReplyParser::readBars(reply, HistoryReplyParser::BarKind::Intraday, code);
    emit intervaDataReceived(data, code);
}
