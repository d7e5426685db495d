/*
 * Limits the idle time, total time and size of network replies. The factory passes its bounds to
 * each manager it creates; the manager sets the idle bound on the request before the base class
 * sends it, then hooks the other two onto the reply's signals. The handlers of one reply share a
 * reason text, which tells an end forced here from a transfer time-out.
 */
#include "boundednetworkaccessfactory.h"

#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

BoundedNetworkAccessFactory::BoundedNetworkAccessFactory(QObject *parent)
    : BoundedNetworkAccessFactory(parent, Bounds())
{
}

BoundedNetworkAccessFactory::BoundedNetworkAccessFactory(QObject *parent, const Bounds &bounds)
    : QObject(parent)
    , m_bounds(bounds)
{
}

QNetworkAccessManager *BoundedNetworkAccessFactory::create(QObject *parent)
{
    // The manager copies the bounds, so it does not read the factory later.
    return new BoundedNetworkAccessManager(m_bounds, parent);
}

BoundedNetworkAccessManager::BoundedNetworkAccessManager(const BoundedNetworkAccessFactory::Bounds &bounds,
                                                         QObject *parent)
    : UncompressedNetworkAccessManager(parent)
    , m_bounds(bounds)
{
}

QNetworkReply *BoundedNetworkAccessManager::createRequest(Operation operation, const QNetworkRequest &request,
                                                          QIODevice *outgoingData)
{
    QNetworkRequest bounded(request);
    bounded.setTransferTimeout(m_bounds.idleMs);
    QNetworkReply *reply = UncompressedNetworkAccessManager::createRequest(operation, bounded, outgoingData);
    watch(reply);
    return reply;
}

void BoundedNetworkAccessManager::watch(QNetworkReply *reply)
{
    // Why this reply was ended here; empty while it runs or when it ended by
    // itself.
    auto reason = std::make_shared<QString>();
    // Only the first bound passed counts: later calls find a reason set or the reply finished.
    const auto stop = [reply, reason](const QString &why) {
        if (!reason->isEmpty() || reply->isFinished())
            return;
        *reason = why;
        qWarning().noquote() << QStringLiteral("A picture from %1 was dropped: %2")
                                    .arg(reply->url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery), why);
        // The reason must be set before this: abort() emits finished() at once, and an empty
        // reason there would be logged as an idle time-out.
        reply->abort();
    };
    const qint64 maxBytes = m_bounds.maxBytes;
    const QString tooLarge = QStringLiteral("more than %1 bytes").arg(maxBytes);

    // As the reply's child, the timer is deleted with it.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply,
            [stop, total = m_bounds.totalMs] { stop(QStringLiteral("not done after %1 ms").arg(total)); });
    deadline->start(m_bounds.totalMs);

    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stop, maxBytes, tooLarge] {
        // Without a Content-Length header this is invalid, and the bytes received decide.
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > maxBytes)
            stop(tooLarge);
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [stop, maxBytes, tooLarge](qint64 received, qint64 total) {
        // An unknown total is -1 and never trips the bound; exactly maxBytes still passes.
        if (received > maxBytes || total > maxBytes)
            stop(tooLarge);
    });
    connect(reply, &QNetworkReply::finished, reply, [reply, reason, deadline, idle = m_bounds.idleMs] {
        deadline->stop();
        // The idle bound is the transfer time-out's, which cancels the reply.
        if (reason->isEmpty() && reply->error() == QNetworkReply::OperationCanceledError)
            qWarning().noquote() << QStringLiteral("A picture from %1 was dropped: no data for %2 ms")
                                        .arg(reply->url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery))
                                        .arg(idle);
    });
}
