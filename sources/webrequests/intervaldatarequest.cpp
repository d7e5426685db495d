/*
 * Builds the query for intraday bars and hands the finished reply to the shared history parser.
 * The constructor fills the query items and the route; once the reply has ended, onReplyFinished
 * turns it into a record and an error code and emits both, whatever the outcome.
 */
#include "intervaldatarequest.h"

#include "historyreplyparser.h"

IntervalDataRequest::IntervalDataRequest(const QString &symbol, const QDate &start, const QDate &end, int interval,
                                         QObject *parent)
    : MarketDataRequest(parent)
{
    registerHistoricalPriceDataType();
    addCommonQueryParameters(symbol, interval);
    addQueryDate(QStringLiteral("start"), start);
    addQueryDate(QStringLiteral("end"), end);
    setServiceType(Pull);
}

void IntervalDataRequest::addCommonQueryParameters(const QString &symbol, int interval)
{
    addQueryParameter(QStringLiteral("mtd"), QStringLiteral("getIntervals.json"));
    addQueryParameter(QStringLiteral("symbol"), symbol);
    addQueryParameter(QStringLiteral("interval"), QString::number(interval));
    // Asks for a compressed body; the parser reads a plain one as well.
    addQueryParameter(QStringLiteral("gzip"), QStringLiteral("on"));
}

void IntervalDataRequest::onReplyFinished(QNetworkReply *reply)
{
    ErrorCode code = NoError;
    const HistoricalPriceData data = HistoryReplyParser::readBars(reply, HistoryReplyParser::BarKind::Intraday, code);
    emit intervaDataReceived(data, code);
}
