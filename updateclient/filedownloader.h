#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

// One HTTP GET of an update file. The end of the request is announced exactly
// once through downloaded(this), so a receiver running many downloads at once
// can tell them apart. Every download is bounded: a transfer that receives no
// byte for stallTimeout() milliseconds, that has not ended after deadline()
// milliseconds, or whose body grows beyond maximumSize() bytes is aborted and
// ends invalid, so a silent, slow or endless server cannot hold the caller or
// its memory.
class FileDownloader : public QObject
{
    Q_OBJECT
public:
    static constexpr int DEFAULT_STALL_TIMEOUT_MS = 60000;
    static constexpr int DEFAULT_DEADLINE_MS = 10 * 60000;
    static constexpr qint64 DEFAULT_MAXIMUM_SIZE = qint64(512) * 1024 * 1024;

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

signals:
    void downloaded(FileDownloader *downloader);

public slots:
    void fileDownloaded(QNetworkReply *reply);
    void onError(QNetworkReply::NetworkError code);

private slots:
    void onProgress();
    void onDownloadProgress(qint64 received, qint64 total);
    void onMetaDataChanged();
    void onStalled();
    void onDeadline();

private:
    // Ends the request as failed: the reply is aborted and the end announced.
    void giveUp();
    void announce();

    QNetworkAccessManager m_webCtrl;
    QByteArray m_downloadedData;
    QNetworkRequest m_request;
    QString m_url;
    bool m_error = false;
    bool m_announced = false;
    QPointer<QNetworkReply> m_reply;
    QTimer m_stallTimer;
    QTimer m_deadlineTimer;
    qint64 m_maximumSize = DEFAULT_MAXIMUM_SIZE;
};
