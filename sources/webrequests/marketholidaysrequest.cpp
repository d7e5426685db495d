/*
 * Fetches the market holiday dates and reports them with an outcome code. The finished reply is
 * checked for failure, then read as JSON, and its valid dates are gathered in m_holidayDates. The
 * failure path and the normal one each emit the signal once, with the list and m_result.
 */
#include "marketholidaysrequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

MarketHolidaysRequest::MarketHolidaysRequest(QObject *parent)
    : MarketDataRequest(parent)
{
    addQueryParameter(QStringLiteral("method"), QStringLiteral("getHolidays"));
    setServiceType(Proxy);
}

void MarketHolidaysRequest::onReplyFinished(QNetworkReply *reply)
{
    m_result = errorCode(reply);
    // Cleared before the early return, so a failure reports an empty list.
    m_holidayDates.clear();
    if (m_result != NoError) {
        qCritical().noquote() << "Market Holidays Request: " + loggableUrl(reply->url());
        qCritical().noquote() << "Market Holidays Request error: " + withoutSecret(reply->errorString(), reply->url());
        emit holidayDatesReceived(m_holidayDates, m_result);
        return;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCritical().noquote() << "Market Holidays Request could not read the reply as JSON:" << parseError.errorString();
        m_result = InvalidData;
    } else {
        const QJsonArray holidays = document.object().value(QLatin1String("holidays")).toArray();
        for (const QJsonValue &value : holidays) {
            const QDate date = QDate::fromString(value.toString(), QStringLiteral("yyyy-MM-dd"));
            // An entry that is not text, or names no real day such as 30 February, is skipped; the
            // others are kept and the result stays NoError.
            if (date.isValid())
                m_holidayDates.append(date);
        }
    }
    emit holidayDatesReceived(m_holidayDates, m_result);
}
