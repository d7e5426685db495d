/*
 * Sends each request with `Accept-Encoding: identity`, so that bodies arrive uncompressed, and
 * logs a warning when a server answers in a coding all the same. The reply itself is passed on
 * unchanged; callers can ask `contentCoding` whether its bytes are coded.
 */
#include "uncompressednetworkaccessmanager.h"

#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>

UncompressedNetworkAccessManager::UncompressedNetworkAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
}

QByteArray UncompressedNetworkAccessManager::contentCoding(const QNetworkReply *reply)
{
    // Trimmed and lower-cased, so " GZIP" gives "gzip"; a missing header and "identity" both give
    // an empty result, meaning not coded.
    const QByteArray coding = reply->rawHeader(QByteArrayLiteral("Content-Encoding")).trimmed().toLower();
    return coding == "identity" ? QByteArray() : coding;
}

QNetworkReply *UncompressedNetworkAccessManager::createRequest(Operation operation, const QNetworkRequest &request,
                                                               QIODevice *outgoingData)
{
    QNetworkRequest uncompressed(request);
    // Qt inflates only what it asked to be coded: a request that carries
    // its own Accept-Encoding gets its body as it comes.
    uncompressed.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, uncompressed, outgoingData);
    // Checked once headers are in, as none exist yet when the request is made.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        const QByteArray coding = contentCoding(reply);
        if (coding.isEmpty())
            return;
        // User info and query stay out of the log, and the server's text is cut to 64 bytes.
        qWarning().noquote() << QStringLiteral("The answer from %1 came in the content coding \"%2\", which was not "
                                               "asked for; its bytes are read as they came, not inflated")
                                    .arg(reply->url().toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery),
                                         QString::fromLatin1(coding.left(64)));
    });
    return reply;
}
