/*
 * Holds a request's query items and route, and steers its reply from the arriving bytes to the
 * subclass's parser. While data arrives, handleReadyRead enforces the body cap and counts what the
 * subclass takes; handleFinished repeats the cap check, compares the body with the announced
 * length and then calls onReplyFinished. Both leave their findings as dynamic properties on the
 * reply, and errorCode reads these back, so the checks have to run before the subclass asks for
 * the outcome.
 */
#include "marketdatarequest.h"

#include <QDate>
#include <QDebug>
#include <QLocale>
#include <QNetworkReply>
#include <QUrl>
#include <QUrlQuery>

const char *const MarketDataRequest::TIMED_OUT_PROPERTY = "quorvaneTimedOut";
const char *const MarketDataRequest::CUT_SHORT_PROPERTY = "quorvaneCutShort";
const char *const MarketDataRequest::TOO_LARGE_PROPERTY = "quorvaneTooLarge";

MarketDataRequest::MarketDataRequest(QObject *parent)
    : QObject(parent)
{
}

MarketDataRequest::~MarketDataRequest() = default;

void MarketDataRequest::addQueryParameter(const QString &key, const QString &value)
{
    // Appends without looking for the key: items keep the order of the calls, and a key added
    // twice is there twice.
    m_queryItems.append(qMakePair(key, value));
}

void MarketDataRequest::addQueryDate(const QString &key, const QDate &date)
{
    addQueryParameter(key, queryDateText(date));
}

QString MarketDataRequest::queryDateText(const QDate &date)
{
    return QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd"));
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
    // Tested before error(), because handleReadyRead aborts an oversized reply and error() then
    // says OperationCanceledError; in the other order it would read as Canceled.
    if (reply->property(TOO_LARGE_PROPERTY).toBool())
        return InvalidData;
    switch (reply->error()) {
    case QNetworkReply::NoError:
        return reply->property(CUT_SHORT_PROPERTY).toBool() ? ConnectionError : NoError;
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
        // A secret sent as "a%20b" is looked for both as "a b" and as "a%20b".
        const QStringList values = query.allQueryItemValues(key, mode);
        for (const QString &value : values) {
            if (!value.isEmpty())
                result.replace(value, QString());
        }
    }
    return result;
}

void MarketDataRequest::handleReadyRead(QNetworkReply *reply)
{
    // What the request reads here is gone from the reply; what it leaves
    // is still there at the end.
    const qint64 before = reply->bytesAvailable();
    // Once the cap has tripped, later data neither reaches the subclass nor logs the failure
    // again.
    if (reply->property(TOO_LARGE_PROPERTY).toBool())
        return;
    // Bytes already taken plus bytes still waiting make up the body so far. With a cap of 100, 60
    // taken and 50 waiting give 110 and the reply is abandoned; exactly 100 still passes.
    if (m_bodyBytesRead + before > m_maxBodyBytes) {
        // Set before abort(), which emits finished(): the outcome may be read before abort()
        // returns.
        reply->setProperty(TOO_LARGE_PROPERTY, true);
        qCritical().noquote() << QStringLiteral("MarketDataRequest: reply passed %1 body bytes and was abandoned: %2")
                                     .arg(m_maxBodyBytes)
                                     .arg(loggableUrl(reply->url()));
        // Finishes the reply: the request sees the failure in its result.
        reply->abort();
        return;
    }
    onReplyReadyRead(reply);
    // Adds only what the subclass took: 50 bytes waiting before and 20 after add 30. The floor of
    // 0 keeps the count from falling if more bytes became available during the call.
    m_bodyBytesRead += qMax<qint64>(0, before - reply->bytesAvailable());
}

void MarketDataRequest::handleFinished(QNetworkReply *reply)
{
    // The last piece may come with the end, past the check of readyRead.
    if (!reply->property(TOO_LARGE_PROPERTY).toBool() && m_bodyBytesRead + reply->bytesAvailable() > m_maxBodyBytes) {
        reply->setProperty(TOO_LARGE_PROPERTY, true);
        qCritical().noquote() << QStringLiteral("MarketDataRequest: reply passed %1 body bytes and was abandoned: %2")
                                     .arg(m_maxBodyBytes)
                                     .arg(loggableUrl(reply->url()));
    }
    if (reply->error() == QNetworkReply::NoError && !reply->property(TOO_LARGE_PROPERTY).toBool()) {
        bool known = false;
        // Without a Content-Length header `known` turns false and the length check below is
        // skipped.
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // If 400 bytes were taken while running and 500 are left, 900 were received; against 1000
        // announced the reply counts as cut short.
        const qint64 received = m_bodyBytesRead + reply->bytesAvailable();
        // A compressed body is counted after inflating, so its length says
        // nothing about the bytes announced.
        if (known && received < announced && !reply->hasRawHeader("Content-Encoding")) {
            reply->setProperty(CUT_SHORT_PROPERTY, true);
            qCritical().noquote() << QStringLiteral("MarketDataRequest: reply cut short, %1 of %2 body bytes: %3")
                                         .arg(received)
                                         .arg(announced)
                                         .arg(loggableUrl(reply->url()));
        }
    }
    // An abandoned body is not the parsers' to read: they see an empty one.
    if (reply->property(TOO_LARGE_PROPERTY).toBool()) {
        // One skip may drop less than asked, hence the loop; a result of 0 or below ends it, so a
        // reply that yields nothing more cannot hold it up.
        while (reply->bytesAvailable() > 0 && reply->skip(reply->bytesAvailable()) > 0) {
        }
    }
    onReplyFinished(reply);
}

void MarketDataRequest::onReplyReadyRead(QNetworkReply *)
{
}

void MarketDataRequest::onReplyFinished(QNetworkReply *)
{
}
