/*
 * Asks the quote proxy for one symbol's statistics and passes the "sections" array of the reply on
 * as it came. A failed reply or unreadable JSON returns before the signal.
 */
#include "keystatisticsrequest.h"

#include "networkerrorname.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

KeyStatisticsRequest::KeyStatisticsRequest(const QString &symbol, QObject *parent)
    : MarketDataRequest(parent)
{
    addCommonQueryParameters(symbol);
    setServiceType(Proxy);
}

void KeyStatisticsRequest::addCommonQueryParameters(const QString &symbol)
{
    addQueryParameter(QStringLiteral("method"), QStringLiteral("getKeyStatistics"));
    addQueryParameter(QStringLiteral("symbol"), symbol);
}

void KeyStatisticsRequest::onReplyFinished(QNetworkReply *reply)
{
    if (errorCode(reply) != NoError) {
        qCritical().noquote() << QStringLiteral("Network error: ") + networkErrorName(reply->error());
        return;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return;
    // Valid JSON without a "sections" array, or whose root is no object, still emits, with an
    // empty array: object(), value() and toArray() each fall back to an empty result.
    emit keyStatisticsData(document.object().value(QLatin1String("sections")).toArray(), NoError);
}
