/*
 * Carries a request through one HTTP GET: the service type picks the server address and extra
 * query items, send() issues the GET and wires its signals, and the handlers pass the reply back
 * to the request. The request table is what they share; a reply counts as wanted only while its
 * request's entry still points to it. The issuer's cancel and the overall deadline mark the reply
 * before aborting it, and the finished handler reads those marks to tell one kind of ending from
 * another.
 */
#include "webrequestdispatcher.h"

#include <marketdatarequest.h>
#include <qm.h>
#include <serverconfiguration.h>
#include <utilities.h>

#include <QDebug>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {
// Set on a reply its issuer cancelled, to tell that end from the network
// layer's own after a stall.
const char *const CANCELED_BY_ISSUER_PROPERTY = "quorvaneCanceledByIssuer";

// valueToKey() returns null for a value without an enumerator, so such a code is logged as its
// number.
QString networkErrorName(QNetworkReply::NetworkError code)
{
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return name ? QString::fromLatin1(name) : QString::number(code);
}

// Keys and values go out percent-encoded, so that a "+" or a "%" in a value
// reaches the server as itself rather than as a blank or an escape.
QUrlQuery encodedQuery(const MarketDataRequest::QueryItems &items)
{
    // Traced through: a value "a+b" goes out as "a%2Bb", and "50%" as "50%25".
    QList<QPair<QString, QString>> encoded;
    encoded.reserve(items.size());
    for (const auto &item : items) {
        encoded.append(qMakePair(QString::fromLatin1(QUrl::toPercentEncoding(item.first)),
                                 QString::fromLatin1(QUrl::toPercentEncoding(item.second))));
    }
    QUrlQuery query;
    query.setQueryItems(encoded);
    return query;
}
}

WebRequestDispatcher::WebRequestDispatcher(QNetworkAccessManager *network, QObject *requestOwner, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_requestOwner(requestOwner)
{
}

void WebRequestDispatcher::sendRequest(MarketDataRequest *request)
{
    if (!request)
        return;
    switch (request->serviceType()) {
    case MarketDataRequest::Cache:
        sendCacheRequest(request);
        return;
    case MarketDataRequest::Proxy:
        sendProxyRequest(request);
        return;
    case MarketDataRequest::Pull:
        sendPullRequest(request);
        return;
    default:
        qWarning() << "MarketDataProvider: request type undefined.";
        return;
    }
}

void WebRequestDispatcher::sendPullRequest(MarketDataRequest *request)
{
    // The only difference from a proxy request is this extra "method" item; both kinds go to the
    // same pull server.
    request->addQueryParameter(QStringLiteral("method"), QStringLiteral("proxy"));
    request->addQueryParameter(QStringLiteral("secret"), QM::generateSecretToken());
    send(ServerConfiguration::instance()->getPullServerAddress(), request);
}

void WebRequestDispatcher::sendProxyRequest(MarketDataRequest *request)
{
    request->addQueryParameter(QStringLiteral("secret"), QM::generateSecretToken());
    send(ServerConfiguration::instance()->getPullServerAddress(), request);
}

void WebRequestDispatcher::sendCacheRequest(MarketDataRequest *request)
{
    QString address = ServerConfiguration::instance()->getDataServicesServerAddress();
    // The data-services address is a bare host:port; as a URL it needs a scheme.
    if (!address.isEmpty() && !address.contains(QLatin1String("://")))
        address.prepend(QLatin1String("http://"));
    send(address, request);
}

void WebRequestDispatcher::send(const QString &baseAddress, MarketDataRequest *request)
{
    request->setParent(m_requestOwner);
    connect(request, &MarketDataRequest::aborted, this, &WebRequestDispatcher::onMarketDataRequestAborted);

    QUrl url(baseAddress, QUrl::TolerantMode);
    url.setQuery(encodedQuery(request->queryParameters()));
    Utilities::logChart(MarketDataRequest::loggableUrl(url));

    QNetworkRequest networkRequest(url);
    // The reply carries its request's pointer, from which requestOf() gets back to the request.
    // The pointer can outlive the object, so it must be checked against the table before use.
    networkRequest.setAttribute(QNetworkRequest::User, QVariant::fromValue(request));
    networkRequest.setTransferTimeout(m_transferTimeoutMs);

    QNetworkReply *reply = m_network->get(networkRequest);
    // Entered before the reply's signals are connected, because the handlers pass nothing on for a
    // reply without an entry.
    m_requestTable.insert(request, reply);
    // Deleted elsewhere while out (its owner should not, but a parent may):
    // the reply then ends unread instead of reaching a dead parser.
    connect(request, &QObject::destroyed, this, [this, request] { onMarketDataRequestGone(request); });

    // deleteLater() waits for the event loop, so the finished handler connected below can still
    // read the reply although this connection runs first.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    connect(reply, &QNetworkReply::readyRead, this, &WebRequestDispatcher::onMarketDataRequestReadyRead);
    connect(reply, &QNetworkReply::finished, this, &WebRequestDispatcher::onMarketDataRequestFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &WebRequestDispatcher::onDataReceiveError);

    // Measures the whole duration from sending, whereas the transfer time-out starts over with
    // traffic. As a child of the reply the timer goes away with it.
    auto *timeout = new QTimer(reply);
    timeout->setSingleShot(true);
    connect(reply, &QNetworkReply::finished, timeout, &QTimer::stop);
    connect(timeout, &QTimer::timeout, reply, [reply, limit = m_requestTimeoutMs] {
        if (!reply->isRunning())
            return;
        qCritical().noquote() << "MarketDataProvider: no answer within" << limit
                              << "ms:" << MarketDataRequest::loggableUrl(reply->url());
        // The mark must be set before abort(), which emits finished() before it returns; the
        // finished handler would otherwise take this for a stall.
        reply->setProperty(MarketDataRequest::TIMED_OUT_PROPERTY, true);
        reply->abort();
    });
    timeout->start(m_requestTimeoutMs);
}

MarketDataRequest *WebRequestDispatcher::requestOf(QNetworkReply *reply) const
{
    if (!reply)
        return nullptr;
    // The pointer serves only as a lookup key until the table confirms it. Comparing the reply as
    // well covers a new request allocated at a deleted one's address: its entry holds a different
    // reply.
    auto *request = reply->request().attribute(QNetworkRequest::User).value<MarketDataRequest *>();
    // Only a request whose reply is still this one is alive and waiting.
    return m_requestTable.value(request) == reply ? request : nullptr;
}

void WebRequestDispatcher::onMarketDataRequestReadyRead()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (MarketDataRequest *request = requestOf(reply))
        request->handleReadyRead(reply);
}

void WebRequestDispatcher::onMarketDataRequestFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    // Reads as 0 when the reply ended without any HTTP status, as after a failed connection.
    const int statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString url = MarketDataRequest::loggableUrl(reply->url());

    if (reply->url().toString().contains(QLatin1String("snap"))) {
        Utilities::logChart(QStringLiteral("Url: ") + url + QStringLiteral(" Instance: ")
                            + reply->property("instance").toString() + QStringLiteral(" Status code: ")
                            + QString::number(statusCode));
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCritical().noquote() << QStringLiteral("onMarketDataRequestFinished: ") + url
                + QStringLiteral(" Server instance: ") + QString::number(reply->property("instance").toInt())
                + QStringLiteral(" Status code: ") + QString::number(statusCode);
        qCritical().noquote() << MarketDataRequest::withoutSecret(reply->errorString(), reply->url());
    }

    // Null when the request was destroyed while out; the failure has been logged by then, but
    // nobody is left to receive the reply.
    MarketDataRequest *request = requestOf(reply);
    if (!request)
        return;
    // Must happen before the request is deleted: its destroyed signal leads to
    // onMarketDataRequestGone(), which would find the entry and call abort() on a reply that may
    // already be gone.
    m_requestTable.remove(request);
    // Neither the issuer, the deadline nor the size cap ended it: the network
    // layer gave up after the transfer time-out, and that is a stall.
    if (reply->error() == QNetworkReply::OperationCanceledError
        && !reply->property(CANCELED_BY_ISSUER_PROPERTY).toBool()
        && !reply->property(MarketDataRequest::TIMED_OUT_PROPERTY).toBool()
        && !reply->property(MarketDataRequest::TOO_LARGE_PROPERTY).toBool()) {
        qCritical().noquote() << "MarketDataProvider: no traffic for" << m_transferTimeoutMs << "ms:" << url;
        // A stall gets the same mark as a missed deadline, so the request sees both as time-outs.
        reply->setProperty(MarketDataRequest::TIMED_OUT_PROPERTY, true);
    }
    request->handleFinished(reply);
    // Not deleted directly, because this can run inside the request's own aborted signal: the
    // issuer's cancel calls abort(), which emits finished() at once.
    request->deleteLater();
}

// Only logs. The entry stays in the table and the request hears of the failure through the
// finished signal, which does the clean-up.
void WebRequestDispatcher::onDataReceiveError(QNetworkReply::NetworkError code)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    qCritical().noquote() << QStringLiteral("Problem with: ") + MarketDataRequest::loggableUrl(reply->url())
            + QStringLiteral(" Server instance:") + QString::number(reply->property("instance").toInt())
            + QStringLiteral(" Error: ") + networkErrorName(code);
    qCritical().noquote() << networkErrorName(reply->error());
    qCritical().noquote() << MarketDataRequest::withoutSecret(reply->errorString(), reply->url());
}

void WebRequestDispatcher::onMarketDataRequestAborted()
{
    auto *request = qobject_cast<MarketDataRequest *>(sender());
    // A request that has already finished has no entry, so a late cancel does nothing.
    if (QNetworkReply *reply = m_requestTable.value(request)) {
        reply->setProperty(CANCELED_BY_ISSUER_PROPERTY, true);
        reply->abort();
    }
}

// take() removes the entry before abort() emits finished(), so the finished handler finds no
// request and does not touch the dying object.
void WebRequestDispatcher::onMarketDataRequestGone(MarketDataRequest *request)
{
    // The pointer is only a key here: the object is already being destroyed.
    if (QNetworkReply *reply = m_requestTable.take(request))
        reply->abort();
}
