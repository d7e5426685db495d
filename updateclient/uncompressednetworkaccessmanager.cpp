#include "uncompressednetworkaccessmanager.h"

#include <QNetworkReply>
#include <QNetworkRequest>

UncompressedNetworkAccessManager::UncompressedNetworkAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
}

QByteArray UncompressedNetworkAccessManager::contentCoding(const QNetworkReply *reply)
{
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
    return QNetworkAccessManager::createRequest(operation, uncompressed, outgoingData);
}
