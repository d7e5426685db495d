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
// can tell them apart. A transfer that receives no byte for stallTimeout()
// milliseconds is aborted and ends invalid, so a silent server cannot hold the
// caller forever.
class FileDownloader : public QObject
{
    Q_OBJECT
public:
    static constexpr int DEFAULT_STALL_TIMEOUT_MS = 60000;

    explicit FileDownloader(QUrl url, QObject *parent = nullptr);
    ~FileDownloader() override;

    void makeRequest();
    QByteArray downloadedData() const;
    QString getURL() const;
    bool isValid() const;

    void setStallTimeout(int msecs);
    int stallTimeout() const;

signals:
    void downloaded(FileDownloader *downloader);

public slots:
    void fileDownloaded(QNetworkReply *reply);
    void onError(QNetworkReply::NetworkError code);

private slots:
    void onProgress();
    void onStalled();

private:
    void announce();

    QNetworkAccessManager m_webCtrl;
    QByteArray m_downloadedData;
    QNetworkRequest m_request;
    QString m_url;
    bool m_error = false;
    bool m_announced = false;
    QPointer<QNetworkReply> m_reply;
    QTimer m_stallTimer;
};
