#include "filedownloader.h"

#include <QDebug>

FileDownloader::FileDownloader(QUrl url, QObject *parent)
    : QObject(parent)
    , m_request(url)
    , m_url(url.url())
{
    connect(&m_webCtrl, &QNetworkAccessManager::finished, this, &FileDownloader::fileDownloaded);
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(DEFAULT_STALL_TIMEOUT_MS);
    connect(&m_stallTimer, &QTimer::timeout, this, &FileDownloader::onStalled);
}

FileDownloader::~FileDownloader()
{
    // A reply still running belongs to the manager, which is destroyed after
    // our other members; its late signals must not reach this object.
    m_webCtrl.disconnect(this);
    if (m_reply)
        m_reply->disconnect(this);
}

void FileDownloader::makeRequest()
{
    QNetworkReply *reply = m_webCtrl.get(m_request);
    m_reply = reply;
    if (reply->error() != QNetworkReply::NoError) {
        m_error = true;
        reply->disconnect(this);
        reply->close();
        reply->deleteLater();
        announce();
        return;
    }
    if (!reply->isFinished()) {
        connect(reply, &QNetworkReply::errorOccurred, this, &FileDownloader::onError);
        connect(reply, &QNetworkReply::downloadProgress, this, &FileDownloader::onProgress);
        connect(reply, &QNetworkReply::uploadProgress, this, &FileDownloader::onProgress);
        connect(reply, &QNetworkReply::metaDataChanged, this, &FileDownloader::onProgress);
        connect(reply, &QNetworkReply::readyRead, this, &FileDownloader::onProgress);
        m_stallTimer.start();
    }
}

QByteArray FileDownloader::downloadedData() const
{
    return m_downloadedData;
}

QString FileDownloader::getURL() const
{
    return m_url;
}

bool FileDownloader::isValid() const
{
    return !m_error;
}

void FileDownloader::setStallTimeout(int msecs)
{
    m_stallTimer.setInterval(msecs);
}

int FileDownloader::stallTimeout() const
{
    return m_stallTimer.interval();
}

void FileDownloader::fileDownloaded(QNetworkReply *reply)
{
    m_stallTimer.stop();
    if (!m_error)
        m_downloadedData = reply->readAll();
    reply->close();
    reply->deleteLater();
    announce();
}

void FileDownloader::onError(QNetworkReply::NetworkError code)
{
    m_stallTimer.stop();
    if (m_error)
        return;
    // A cancel is our own stall abort, already logged by onStalled.
    if (code != QNetworkReply::OperationCanceledError)
        qWarning().noquote() << "Download of" << m_url << "failed:"
                             << (m_reply ? m_reply->errorString() : QString::number(code));
    m_error = true;
    announce();
}

void FileDownloader::onProgress()
{
    if (m_stallTimer.isActive())
        m_stallTimer.start();
}

void FileDownloader::onStalled()
{
    qWarning().noquote() << "Download of" << m_url << "received nothing for"
                         << m_stallTimer.interval() / 1000.0 << "s; giving up";
    if (!m_reply) {
        m_error = true;
        announce();
        return;
    }
    // abort() reports OperationCanceledError through onError, which announces.
    m_reply->abort();
    if (!m_error) {
        m_error = true;
        announce();
    }
}

void FileDownloader::announce()
{
    if (m_announced)
        return;
    m_announced = true;
    emit downloaded(this);
}
