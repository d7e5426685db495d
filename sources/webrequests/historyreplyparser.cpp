#include "historyreplyparser.h"

#include "networkerrorname.h"

#include <marketdata.h>
#include <qm.h>
#include <timezone.h>
#include <unzipper.h>
#include <utilities.h>

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {
// Latin-1 up to the first NUL byte, the way the chart log has always shown
// reply bodies.
QString bodyText(const QByteArray &body)
{
    return QString::fromLatin1(body.constData());
}

// The parse result as a JSON object, or nothing with the failure logged.
bool parseObject(const QByteArray &data, QJsonObject &object, bool toChartLog)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const QString text = QStringLiteral("Data is not in JSON format. Error parsing: ") + parseError.errorString();
        qCritical().noquote() << text;
        if (toChartLog) {
            Utilities::logChart(text);
            Utilities::logChart(bodyText(data));
        }
        return false;
    }
    object = document.object();
    return true;
}

void logInvalidShape(const QByteArray &data, bool toChartLog)
{
    qCritical().noquote() << QStringLiteral("JSON data is in an invalid format.");
    if (toChartLog) {
        Utilities::logChart(QStringLiteral("JSON data is in an invalid format. See json below:"));
        Utilities::logChart(bodyText(data));
    }
}

QJsonArray firstElementArray(const QJsonObject &results, const QString &listKey, const QString &elementsKey)
{
    return results.value(listKey).toArray().at(0).toObject().value(elementsKey).toArray();
}
} // namespace

QByteArray HistoryReplyParser::inflated(const QByteArray &body, const QString &failureText, bool toChartLog)
{
    try {
        return Unzipper::gUncompress(body);
    } catch (const std::exception &) {
        qCritical().noquote() << failureText;
        if (toChartLog)
            Utilities::logChart(failureText);
        return body;
    }
}

void HistoryReplyParser::readPrice(const QJsonValue &value, float &carried)
{
    if (!value.isDouble())
        return;
    const double v = value.toDouble();
    // The fuzzy comparison of 1 + v with 1: a value that close to zero is a
    // vendor's way of saying "no price".
    const double shifted = 1.0 + v;
    if (std::abs(shifted - 1.0) * 1000000000000.0 <= std::min(std::abs(shifted), 1.0))
        return;
    carried = float(v);
}

qint32 HistoryReplyParser::readWholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double v = value.toDouble();
    if (!std::isfinite(v) || std::floor(v) != v || v < double(std::numeric_limits<qint32>::min())
        || v > double(std::numeric_limits<qint32>::max()))
        return 0;
    return qint32(v);
}

HistoricalPriceData HistoryReplyParser::readBars(QNetworkReply *reply, BarKind kind,
                                                 MarketDataRequest::ErrorCode &code)
{
    code = MarketDataRequest::errorCode(reply);
    if (code != MarketDataRequest::NoError) {
        qCritical().noquote() << QStringLiteral("Network error: ") + networkErrorName(reply ? reply->error()
                                                                                        : QNetworkReply::UnknownNetworkError);
        return HistoricalPriceData();
    }

    return parseBars(reply->readAll(), kind, code);
}

HistoricalPriceData HistoryReplyParser::parseBars(const QByteArray &raw, BarKind kind, MarketDataRequest::ErrorCode &code)
{
    HistoricalPriceData data;
    const bool daily = kind == BarKind::Daily;
    const QByteArray body = inflated(raw,
                                     daily ? QStringLiteral("Uncompression historical data failed. Trying to parse as plain XML.")
                                           : QStringLiteral("Uncompression failed. Trying to parse as plain XML."),
                                     true);
    QJsonObject top;
    if (!parseObject(body, top, true)) {
        code = MarketDataRequest::InvalidData;
        return data;
    }
    const QJsonObject results = top.value(QLatin1String("results")).toObject();
    const bool accepted = daily ? results.contains(QLatin1String("history")) && !results.contains(QLatin1String("equityinfo"))
                                : results.contains(QLatin1String("intraday"));
    if (!accepted) {
        logInvalidShape(body, true);
        code = MarketDataRequest::InvalidData;
        return data;
    }

    const QJsonArray elements = daily ? firstElementArray(results, QStringLiteral("history"), QStringLiteral("eoddata"))
                                      : firstElementArray(results, QStringLiteral("intraday"), QStringLiteral("interval"));
    const QLatin1String timeKey = daily ? QLatin1String("date") : QLatin1String("startdatetime");
    data.open.reserve(elements.size());
    data.close.reserve(elements.size());
    data.high.reserve(elements.size());
    data.low.reserve(elements.size());
    data.volume.reserve(elements.size());
    data.time.reserve(elements.size());

    // The server lists the newest first; reading from the back gives
    // ascending time. Prices carry through elements that yield no bar.
    float open = 0, close = 0, high = 0, low = 0;
    for (int i = elements.size() - 1; i >= 0; --i) {
        const QJsonObject element = elements.at(i).toObject();
        readPrice(element.value(QLatin1String("open")), open);
        readPrice(element.value(QLatin1String("close")), close);
        readPrice(element.value(QLatin1String("high")), high);
        readPrice(element.value(QLatin1String("low")), low);
        const qint32 volume = readWholeNumber(element.value(QLatin1String("sharevolume")));
        if (volume <= 0)
            continue;
        data.time.append(QM::dateTimeToMSecFromEpoch(element.value(timeKey).toString()));
        data.open.append(open);
        data.close.append(close);
        data.high.append(high);
        data.low.append(low);
        data.volume.append(float(volume));
    }
    code = MarketDataRequest::NoError;
    return data;
}

HistoricalTimeAndSalesData HistoryReplyParser::readTrades(QNetworkReply *reply, bool todayOnly,
                                                          MarketDataRequest::ErrorCode &code)
{
    code = MarketDataRequest::errorCode(reply);
    if (code != MarketDataRequest::NoError) {
        qCritical().noquote() << QStringLiteral("Network error: ") + networkErrorName(reply ? reply->error()
                                                                                        : QNetworkReply::UnknownNetworkError);
        return HistoricalTimeAndSalesData();
    }

    return parseTrades(reply->readAll(), todayOnly, code);
}

HistoricalTimeAndSalesData HistoryReplyParser::parseTrades(const QByteArray &raw, bool todayOnly,
                                                           MarketDataRequest::ErrorCode &code)
{
    HistoricalTimeAndSalesData data;
    const QByteArray body = inflated(raw, QStringLiteral("Uncompression failed. Trying to parse as plain XML."), false);
    QJsonObject top;
    if (!parseObject(body, top, false)) {
        code = MarketDataRequest::InvalidData;
        return data;
    }
    const QJsonObject results = top.value(QLatin1String("results")).toObject();
    if (!results.contains(QLatin1String("trades"))) {
        logInvalidShape(body, false);
        code = MarketDataRequest::InvalidData;
        return data;
    }

    // The current New York day as one span of instants, taken once: a reply
    // that arrives across midnight is judged by a single day.
    const QDate today = TimeZone::currentMarketWallTime().date();
    const QTimeZone newYork = MarketData::marketTimeZone();
    const qint64 dayStart = QDateTime(today, QTime(0, 0), newYork).toMSecsSinceEpoch();
    const qint64 dayEnd = QDateTime(today.addDays(1), QTime(0, 0), newYork).toMSecsSinceEpoch();

    const QJsonArray trades = results.value(QLatin1String("trades")).toObject().value(QLatin1String("trade")).toArray();
    data.price.reserve(trades.size());
    data.volume.reserve(trades.size());
    data.time.reserve(trades.size());
    for (int i = trades.size() - 1; i >= 0; --i) {
        const QJsonObject trade = trades.at(i).toObject();
        const qint32 volume = readWholeNumber(trade.value(QLatin1String("volume")));
        if (volume <= 0)
            continue;
        const qint64 time = QM::dateTimeToMSecFromEpoch(trade.value(QLatin1String("datetime")).toString());
        if (todayOnly && (time < dayStart || time >= dayEnd))
            continue;
        const QJsonValue price = trade.value(QLatin1String("price"));
        data.price.append(price.isDouble() ? float(price.toDouble()) : 0.0f);
        data.volume.append(float(volume));
        data.time.append(time);
    }
    code = MarketDataRequest::NoError;
    return data;
}
