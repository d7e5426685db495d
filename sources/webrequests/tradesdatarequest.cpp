/*
 * Asks for one symbol's trades and hands them on as a signal. The constructor settles which of the
 * two vendor methods is called, from the two date-times and the limit, and adds the query items.
 * When the reply comes, the history parser reads it and one signal carries both the record and the
 * result code.
 */
#include "tradesdatarequest.h"

#include "historyreplyparser.h"

#include <QLocale>

namespace {
// A date-time that is not valid is left out like the epoch: an optional item
// is never sent empty.
bool isUnset(const QDateTime &dateTime)
{
    return !dateTime.isValid() || dateTime.toMSecsSinceEpoch() == 0;
}

// The format has no zone part, so the text is the date-time's own clock reading: 09:30 in any zone
// goes out as 09:30:00.
QString wallClockText(const QDateTime &dateTime)
{
    // The server reads ASCII digits, whatever digits the user's locale writes.
    return QLocale::c().toString(dateTime, QStringLiteral("yyyy-MM-ddThh:mm:ss"));
}
} // namespace

TradesDataRequest::TradesDataRequest(const QString &symbol, int limit, const QDateTime &start, const QDateTime &end,
                                     bool todayOnly, QObject *parent)
    : MarketDataRequest(parent)
    , m_todayOnly(todayOnly)
{
    registerHistoricalTimeAndSalesDataType();
    addQueryParameters(symbol, start, end, limit);
    setServiceType(Pull);
}

QDateTime TradesDataRequest::epoch()
{
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

void TradesDataRequest::addQueryParameters(const QString &symbol, const QDateTime &start, const QDateTime &end,
                                           int limit)
{
    // With neither date-time set, a limit of 50 is a recent query; 51 makes it a historic one that
    // carries no bounds.
    const bool recent = isUnset(start) && isUnset(end) && limit <= RECENT_TRADES_LIMIT;
    if (recent) {
        addQueryParameter(QStringLiteral("mtd"), QStringLiteral("getRecentTradesBySymbol.json"));
    } else {
        addQueryParameter(QStringLiteral("mtd"), QStringLiteral("getHistoricTradesBySymbol.json"));
        if (!isUnset(start))
            addQueryParameter(QStringLiteral("startDateTime"), wallClockText(start));
        if (!isUnset(end))
            addQueryParameter(QStringLiteral("endDateTime"), wallClockText(end));
    }
    addQueryParameter(QStringLiteral("symbol"), symbol);
    addQueryParameter(QStringLiteral("gzip"), QStringLiteral("on"));
    addQueryParameter(QStringLiteral("limit"), QString::number(limit));
}

void TradesDataRequest::onReplyFinished(QNetworkReply *reply)
{
    ErrorCode code = NoError;
    // The parser replaces the code on failure, so it has to run before the emit.
    const HistoricalTimeAndSalesData data = HistoryReplyParser::readTrades(reply, m_todayOnly, code);
    emit tradesDataReceived(data, code);
}
