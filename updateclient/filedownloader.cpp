#include "filedownloader.h"

#include <QDebug>
#include <QFile>

#ifdef __GLIBC__
#include <malloc.h>
#endif

FileDownloader::FileDownloader(QUrl url, QObject *parent)
    : QObject(parent)
    , m_request(url)
    , m_url(url.url())
{
    connect(&m_webCtrl, &QNetworkAccessManager::finished, this, &FileDownloader::fileDownloaded);
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(DEFAULT_STALL_TIMEOUT_MS);
    connect(&m_stallTimer, &QTimer::timeout, this, &FileDownloader::onStalled);
    m_deadlineTimer.setSingleShot(true);
    m_deadlineTimer.setInterval(DEFAULT_DEADLINE_MS);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &FileDownloader::onDeadline);
}

FileDownloader::~FileDownloader()
{
    // A reply still running belongs to the manager, which is destroyed after
    // our other members; its late signals must not reach this object, and its
    // connection must not stay open for a transfer nobody reads.
    m_webCtrl.disconnect(this);
    if (m_reply) {
        m_reply->disconnect(this);
        if (m_reply->isRunning())
            m_reply->abort();
    }
    if (!m_complete)
        discardOutput();
    if (m_error) {
        // What a refused or failed body took goes back to the system now,
        // not when the heap happens to shrink: the reply first, with its
        // buffers, then the body.
        delete m_reply.data();
        m_downloadedData = QByteArray();
#ifdef __GLIBC__
        ::malloc_trim(0);
#endif
    }
}

void FileDownloader::makeRequest()
{
    if (!m_outputPath.isEmpty()) {
        m_output = std::make_unique<QFile>(m_outputPath);
        if (!m_output->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            qWarning().noquote() << "Download of" << m_url << "cannot be written to" << m_outputPath << ":"
                                 << m_output->errorString();
            m_error = true;
            m_writeFailure = true;
            discardOutput();
            announce();
            return;
        }
    }
    QNetworkReply *reply = m_webCtrl.get(m_request);
    m_reply = reply;
    // Bounded, so that a body arriving faster than it is taken in waits in
    // the network and not in the reply, which would otherwise hold all that
    // came before the limit is seen; what the reply holds is taken at each
    // readyRead, into the file or into memory, and the limit checked there.
    reply->setReadBufferSize(STREAM_BUFFER_SIZE);
    if (reply->error() != QNetworkReply::NoError) {
        m_error = true;
        reply->disconnect(this);
        reply->close();
        reply->deleteLater();
        discardOutput();
        announce();
        return;
    }
    if (!reply->isFinished()) {
        connect(reply, &QNetworkReply::errorOccurred, this, &FileDownloader::onError);
        connect(reply, &QNetworkReply::downloadProgress, this, &FileDownloader::onDownloadProgress);
        connect(reply, &QNetworkReply::uploadProgress, this, &FileDownloader::onProgress);
        connect(reply, &QNetworkReply::metaDataChanged, this, &FileDownloader::onMetaDataChanged);
        connect(reply, &QNetworkReply::readyRead, this, &FileDownloader::onReadyRead);
        m_stallTimer.start();
        m_deadlineTimer.start();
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

void FileDownloader::setDeadline(int msecs)
{
    m_deadlineTimer.setInterval(msecs);
}

int FileDownloader::deadline() const
{
    return m_deadlineTimer.interval();
}

void FileDownloader::setMaximumSize(qint64 bytes)
{
    m_maximumSize = bytes;
}

qint64 FileDownloader::maximumSize() const
{
    return m_maximumSize;
}

void FileDownloader::setOutputFile(const QString &path)
{
    m_outputPath = path;
}

QString FileDownloader::outputFile() const
{
    return m_outputPath;
}

bool FileDownloader::isWriteFailure() const
{
    return m_writeFailure;
}

void FileDownloader::onReadyRead()
{
    if (!m_announced && m_reply && !drain(m_reply))
        return;
    onProgress();
}

bool FileDownloader::drain(QNetworkReply *reply)
{
    while (reply->bytesAvailable() > 0) {
        const qint64 held = m_output ? m_written : qint64(m_downloadedData.size());
        // Never more than one byte past the limit is taken in.
        const QByteArray chunk = reply->read(qBound<qint64>(1, m_maximumSize - held + 1, STREAM_BUFFER_SIZE));
        if (chunk.isEmpty())
            break;
        if (held + chunk.size() > m_maximumSize) {
            qWarning().noquote() << "Download of" << m_url << "is larger than" << m_maximumSize << "bytes; refused";
            giveUp();
            return false;
        }
        if (!m_output) {
            m_downloadedData.append(chunk);
            continue;
        }
        if (m_output->write(chunk) != chunk.size()) {
            qWarning().noquote() << "Download of" << m_url << "cannot be written to" << m_outputPath << ":"
                                 << m_output->errorString();
            m_writeFailure = true;
            giveUp();
            return false;
        }
        m_written += chunk.size();
    }
    return true;
}

void FileDownloader::discardOutput()
{
    if (m_output)
        m_output->close();
    if (!m_outputPath.isEmpty() && (m_output || m_error))
        QFile::remove(m_outputPath);
}

void FileDownloader::fileDownloaded(QNetworkReply *reply)
{
    m_stallTimer.stop();
    m_deadlineTimer.stop();
    if (!m_error && !m_announced && m_output) {
        if (drain(reply)) {
            if (!m_output->flush()) {
                qWarning().noquote() << "Download of" << m_url << "cannot be written to" << m_outputPath << ":"
                                     << m_output->errorString();
                m_error = true;
                m_writeFailure = true;
            }
            m_output->close();
            if (!m_error)
                m_complete = true;
        }
    } else if (!m_error && !m_announced) {
        drain(reply);
    }
    reply->close();
    reply->deleteLater();
    if (m_error)
        discardOutput();
    announce();
}

void FileDownloader::onError(QNetworkReply::NetworkError code)
{
    m_stallTimer.stop();
    m_deadlineTimer.stop();
    if (m_error)
        return;
    // A cancel is our own abort, already logged where it was decided.
    if (code != QNetworkReply::OperationCanceledError)
        qWarning().noquote() << "Download of" << m_url << "failed:"
                             << (m_reply ? m_reply->errorString() : QString::number(code));
    m_error = true;
    m_downloadedData = QByteArray();
    discardOutput();
    announce();
}

void FileDownloader::onProgress()
{
    if (m_stallTimer.isActive())
        m_stallTimer.start();
}

void FileDownloader::onDownloadProgress(qint64 received, qint64 total)
{
    if (m_announced)
        return;
    if (received > m_maximumSize || total > m_maximumSize) {
        qWarning().noquote() << "Download of" << m_url << "is larger than" << m_maximumSize << "bytes; refused";
        giveUp();
        return;
    }
    onProgress();
}

void FileDownloader::onMetaDataChanged()
{
    // The announced length is known before the body comes; a body that
    // cannot fit is refused before it is read.
    if (m_announced)
        return;
    if (m_reply) {
        // Asked for the body as stored, a server that codes it anyway sends
        // bytes that are not the file, and whose size says nothing of it.
        const QByteArray coding = UncompressedNetworkAccessManager::contentCoding(m_reply);
        if (!coding.isEmpty()) {
            qWarning().noquote() << "Download of" << m_url
                                 << QStringLiteral("came in the content coding \"%1\", which was not asked for; refused")
                                        .arg(QString::fromLatin1(coding.left(64)));
            giveUp();
            return;
        }
        bool ok = false;
        const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && length > m_maximumSize) {
            qWarning().noquote() << "Download of" << m_url << "announces" << length << "bytes, more than"
                                 << m_maximumSize << "; refused";
            giveUp();
            return;
        }
    }
    onProgress();
}

void FileDownloader::onStalled()
{
    qWarning().noquote() << "Download of" << m_url << "received nothing for"
                         << m_stallTimer.interval() / 1000.0 << "s; giving up";
    giveUp();
}

void FileDownloader::onDeadline()
{
    qWarning().noquote() << "Download of" << m_url << "did not end within"
                         << m_deadlineTimer.interval() / 1000.0 << "s; giving up";
    giveUp();
}

void FileDownloader::giveUp()
{
    m_stallTimer.stop();
    m_deadlineTimer.stop();
    if (m_announced)
        return;
    m_error = true;
    // What came so far is of no use: it goes back at once, and the transfer
    // stops now, not at the next turn of the event loop, in which a fast
    // peer would keep filling the network's buffers. The cancel reaches
    // onError and the manager's finished, which find the error already set
    // and the end announced once, below.
    m_downloadedData = QByteArray();
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
    discardOutput();
    announce();
}

void FileDownloader::announce()
{
    if (m_announced)
        return;
    m_announced = true;
    emit downloaded(this);
}
