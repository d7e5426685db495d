#pragma once

#include "historicalpricedata.h"
#include "historicaltimeandsalesdata.h"
#include "marketdatarequest.h"

#include <QByteArray>
#include <QNetworkReply>

class QJsonValue;

// The decoding the bar and trades requests share: the vendor's compressed
// JSON replies, its price and volume conventions and the log lines that go
// with each failure.
class HistoryReplyParser
{
public:
    enum class BarKind {
        Daily,    // "getFullHistory.json"
        Intraday, // "getIntervals.json"
    };

    HistoryReplyParser() = delete;

    // Bars in ascending time; `code` tells the outcome (the record is empty
    // whenever it is not NoError).
    static HistoricalPriceData readBars(QNetworkReply *reply, BarKind kind, MarketDataRequest::ErrorCode &code);
    // Trades in ascending time; with `todayOnly` only those of the current
    // New York date are kept.
    static HistoricalTimeAndSalesData readTrades(QNetworkReply *reply, bool todayOnly,
                                                 MarketDataRequest::ErrorCode &code);

    // The same from a body that has arrived whole (compressed or plain).
    static HistoricalPriceData parseBars(const QByteArray &body, BarKind kind, MarketDataRequest::ErrorCode &code);
    static HistoricalTimeAndSalesData parseTrades(const QByteArray &body, bool todayOnly,
                                                  MarketDataRequest::ErrorCode &code);

    // A price key yields a value only when it holds a number that does not
    // count as zero; otherwise `carried` keeps the value read before.
    static void readPrice(const QJsonValue &value, float &carried);
    // A whole JSON number within 32 bits, anything else 0.
    static qint32 readWholeNumber(const QJsonValue &value);

private:
    static QByteArray inflated(const QByteArray &body, const QString &failureText, bool toChartLog);
    static QByteArray inflatedBars(const QByteArray &raw, BarKind kind);
    static QByteArray inflatedTrades(const QByteArray &raw);
    // The general JSON reader: every reply the direct reading declines,
    // with the failure messages of each kind of bad reply.
    static HistoricalPriceData barsFromDocument(const QByteArray &body, BarKind kind, MarketDataRequest::ErrorCode &code);
    static HistoricalTimeAndSalesData tradesFromDocument(const QByteArray &body, bool todayOnly,
                                                         MarketDataRequest::ErrorCode &code);

public:
    // Test hooks: the general JSON reader alone, so tests can hold the direct
    // reading to the same results, and whether a plain body is read directly.
    static HistoricalPriceData parseBarsByDocument(const QByteArray &body, BarKind kind,
                                                   MarketDataRequest::ErrorCode &code);
    static HistoricalTimeAndSalesData parseTradesByDocument(const QByteArray &body, bool todayOnly,
                                                            MarketDataRequest::ErrorCode &code);
    static bool barsReadDirectly(const QByteArray &plainBody, BarKind kind);
    static bool tradesReadDirectly(const QByteArray &plainBody);
};
