#include "intervaldatarequest.h"

#include "historyreplyparser.h"

#include <QLocale>

IntervalDataRequest::IntervalDataRequest(const QString &symbol, const QDate &start, const QDate &end, int interval,
                                         QObject *parent)
    : MarketDataRequest(parent)
{
    qRegisterMetaType<HistoricalPriceData>("HistoricalPriceData");
    addCommonQueryParameters(symbol, interval);
    // The server reads ASCII digits, whatever digits the user's locale writes.
    addQueryParameter(QStringLiteral("start"), QLocale::c().toString(start, QStringLiteral("yyyy-MM-dd")));
    addQueryParameter(QStringLiteral("end"), QLocale::c().toString(end, QStringLiteral("yyyy-MM-dd")));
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
