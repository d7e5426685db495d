#pragma once

#include "uncompressednetworkaccessmanager.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>

class QFile;

// One HTTP GET of an update file. The end of the request is announced exactly
// once through downloaded(this), so a receiver running many downloads at once
// can tell them apart. Every download is bounded: a transfer that receives no
// byte for stallTimeout() milliseconds, that has not ended after deadline()
// milliseconds, or whose body grows beyond maximumSize() bytes is aborted and
// ends invalid, so a silent, slow or endless server cannot hold the caller or
// its memory. The reply holds no more than a small read buffer of the body
// (STREAM_BUFFER_SIZE): what arrives is taken in as it comes, the limit is
// checked as it is, and a body that passes it stops the transfer at once and
// gives back what it took. The limit counts what is held: the body is asked
// for and taken as stored, a body in a content coding is refused
// (UncompressedNetworkAccessManager). A download of a file of any size can
// go to a file instead of memory (setOutputFile): the body is written as it
// arrives.
class FileDownloader : public QObject
{
    Q_OBJECT
public:
    static constexpr int DEFAULT_STALL_TIMEOUT_MS = 60000;
    static constexpr int DEFAULT_DEADLINE_MS = 10 * 60000;
    static constexpr qint64 DEFAULT_MAXIMUM_SIZE = qint64(512) * 1024 * 1024;
    // What a reply holds in memory at most, before the network waits for it
    // to be taken in.
    static constexpr qint64 STREAM_BUFFER_SIZE = 1024 * 1024;

    explicit FileDownloader(QUrl url, QObject *parent = nullptr);
    // A request still running is aborted: its connection closes.
    ~FileDownloader() override;

    void makeRequest();
    QByteArray downloadedData() const;
    QString getURL() const;
    bool isValid() const;

    void setStallTimeout(int msecs);
    int stallTimeout() const;
    void setDeadline(int msecs);
    int deadline() const;
    void setMaximumSize(qint64 bytes);
    qint64 maximumSize() const;

    // Before makeRequest: the body goes to path (created or truncated when
    // the request is made) and downloadedData() stays empty. The file holds
    // the whole body once the download ended valid; it is removed when the
    // download fails or is deleted unfinished.
    void setOutputFile(const QString &path);
    QString outputFile() const;
    // The download failed on this side: its file could not be written (a
    // full disk), which says nothing about the network.
    bool isWriteFailure() const;

signals:
    void downloaded(FileDownloader *downloader);

public slots:
    void fileDownloaded(QNetworkReply *reply);
    void onError(QNetworkReply::NetworkError code);

private slots:
    void onReadyRead();
    void onProgress();
    void onDownloadProgress(qint64 received, qint64 total);
    void onMetaDataChanged();
    void onStalled();
    void onDeadline();

private:
    // Ends the request as failed: the reply is aborted and the end announced.
    void giveUp();
    void announce();
    // Moves what the reply holds into the output file, or into memory; false
    // when the body outgrew the maximum size or could not be written (the
    // download then has been given up).
    bool drain(QNetworkReply *reply);
    void discardOutput();

    UncompressedNetworkAccessManager m_webCtrl;
    QByteArray m_downloadedData;
    QNetworkRequest m_request;
    QString m_url;
    bool m_error = false;
    bool m_announced = false;
    QPointer<QNetworkReply> m_reply;
    QTimer m_stallTimer;
    QTimer m_deadlineTimer;
    qint64 m_maximumSize = DEFAULT_MAXIMUM_SIZE;
    QString m_outputPath;
    std::unique_ptr<QFile> m_output;
    qint64 m_written = 0;
    bool m_writeFailure = false;
    bool m_complete = false;
};
