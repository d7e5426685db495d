#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches one story page and takes the vendor's credit line out of it before a
// news view shows it. Every fetch ends with one HTMLcontentChanged(); a fetch
// that fails (a network error, an HTTP error status, no traffic for too long,
// a page past the cap) publishes FAILED_PAGE instead of whatever body came.
class NewsParser : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString htmlContent READ getHTMLcontent WRITE setHTMLcontent NOTIFY HTMLcontentChanged)
public:
    // Settings (main settings file) naming the vendor's web site in its credit
    // link, and their values when absent; the host name defaults to the
    // address's host.
    static const QString CREDIT_SITE_ADDRESS_KEY;
    static const QString CREDIT_SITE_HOST_KEY;
    static const QString DEFAULT_CREDIT_SITE_ADDRESS;
    static const QString CREDIT_LINE;
    // The page a failed fetch publishes.
    static const QString FAILED_PAGE;

    // A fetch without traffic for this long is given up; a page past the
    // size cap is abandoned. Either ends as a failed fetch.
    static constexpr int DEFAULT_TRANSFER_TIMEOUT_MS = 30000;
    static constexpr qint64 MAX_PAGE_BYTES = 16 * 1024 * 1024;

    // Starts fetching url at once.
    explicit NewsParser(QString url, QObject *parent = nullptr);
    ~NewsParser() override;

    Q_INVOKABLE QString getHTMLcontent() const;
    // Replaces the page as the first fetch did. A fetch still out is dropped:
    // its page would otherwise overwrite the one asked for now.
    Q_INVOKABLE void parseNewPage(QString url);

    // Emits HTMLcontentChanged() even for the same text.
    void setHTMLcontent(const QString &content);

    // The page without the credit line and the credit link, both matched with
    // letter case.
    static QString withoutCredits(QString page, const QString &siteAddress, const QString &hostName);

signals:
    void HTMLcontentChanged();

private:
    void fetch(const QString &url);
    void onReplyFinished(QNetworkReply *reply);

    QString m_htmlContent;
    // One manager for every fetch of this parser.
    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;

public:
    // Test hooks: bounds for the fetches started from now on (0 puts the
    // default back).
    static void setTransferTimeout(int milliseconds);
    static void setMaxPageBytes(qint64 bytes);
};
