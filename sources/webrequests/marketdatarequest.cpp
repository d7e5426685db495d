#include "marketdatarequest.h"

#include <QNetworkReply>
#include <QUrl>
#include <QUrlQuery>

const char *const MarketDataRequest::TIMED_OUT_PROPERTY = "quorvaneTimedOut";

MarketDataRequest::MarketDataRequest(QObject *parent)
    : QObject(parent)
{
}

MarketDataRequest::~MarketDataRequest() = default;

void MarketDataRequest::addQueryParameter(const QString &key, const QString &value)
{
    m_queryItems.append(qMakePair(key, value));
}

MarketDataRequest::QueryItems MarketDataRequest::queryParameters() const
{
    return m_queryItems;
}

void MarketDataRequest::setServiceType(ServiceType type)
{
    m_serviceType = type;
}

MarketDataRequest::ServiceType MarketDataRequest::serviceType() const
{
    return m_serviceType;
}

void MarketDataRequest::abort()
{
    emit aborted();
}

MarketDataRequest::ErrorCode MarketDataRequest::errorCode(QNetworkReply *reply)
{
    if (!reply)
        return ConnectionError;
    switch (reply->error()) {
    case QNetworkReply::NoError:
        return NoError;
    case QNetworkReply::OperationCanceledError:
        return reply->property(TIMED_OUT_PROPERTY).toBool() ? ConnectionError : Canceled;
    default:
        return ConnectionError;
    }
}

QString MarketDataRequest::loggableUrl(const QUrl &url)
{
    return withoutSecret(url.toString(), url);
}

QString MarketDataRequest::withoutSecret(const QString &text, const QUrl &url)
{
    const QUrlQuery query(url);
    const QString key = QStringLiteral("secret");
    QString result = text;
    // Both spellings: a text may quote the URL decoded or percent-encoded.
    for (const auto mode : {QUrl::FullyDecoded, QUrl::FullyEncoded, QUrl::PrettyDecoded}) {
        const QStringList values = query.allQueryItemValues(key, mode);
        for (const QString &value : values) {
            if (!value.isEmpty())
                result.replace(value, QString());
        }
    }
    return result;
}

void MarketDataRequest::onReplyReadyRead(QNetworkReply *)
{
}

void MarketDataRequest::onReplyFinished(QNetworkReply *)
{
}
