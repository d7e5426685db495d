#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QNetworkReply;
class QUrl;

// One HTTP GET to the quote proxy or the data-services server: an ordered list
// of query items, a route, and the reply parser each subclass supplies. A
// request never sends itself; its issuer hands it to a RequestDispatcher,
// which owns it from then on and deletes it after its reply has been parsed.
class MarketDataRequest : public QObject
{
    Q_OBJECT
public:
    enum ServiceType : qint32 {
        Undefined = 0,
        Pull = 1,  // a vendor method ("mtd") forwarded by the quote proxy
        Proxy = 2, // one of the quote proxy's own methods ("method")
        Cache = 3, // the data-services server
    };
    Q_ENUM(ServiceType)

    // Consumers treat only NoError as success.
    enum ErrorCode {
        ConnectionError = 0,
        Canceled = 1,
        InvalidData = 2,
        ServerError = 3, // reserved: no request reports it
        NoError = 4,
    };
    Q_ENUM(ErrorCode)

    using QueryItems = QList<QPair<QString, QString>>;

    explicit MarketDataRequest(QObject *parent = nullptr);
    ~MarketDataRequest() override;

    void addQueryParameter(const QString &key, const QString &value);
    // A date as the servers read it, "yyyy-MM-dd" in ASCII digits whatever
    // digits the user's locale writes.
    void addQueryDate(const QString &key, const QDate &date);
    static QString queryDateText(const QDate &date);
    QueryItems queryParameters() const;

    void setServiceType(ServiceType type);
    ServiceType serviceType() const;

    // Asks the dispatcher to cancel the reply; the request then reports
    // Canceled where its result reports failures.
    void abort();

    static ErrorCode errorCode(QNetworkReply *reply);

    // Dynamic property a dispatcher sets on a reply it gave up waiting for, so
    // that a time-out reads as a connection failure and not as the issuer's
    // own cancellation.
    static const char *const TIMED_OUT_PROPERTY;
    // Dynamic property set on a reply that ended without error but with less
    // body than its Content-Length announced (Qt can finish a reply cut off
    // mid-body that way): errorCode then reads it as a connection failure.
    static const char *const CUT_SHORT_PROPERTY;
    // Dynamic property set on a reply abandoned because its body passed the
    // request's size cap: errorCode then reads it as data it cannot use.
    static const char *const TOO_LARGE_PROPERTY;

    // No reply of the web service comes near this; a body that passes it is
    // abandoned before it fills the memory (the quote proxy speaks plain
    // HTTP, so anything on the way could send one).
    static constexpr qint64 MAX_BODY_BYTES = 64 * 1024 * 1024;

    // The request token travels in the "secret" item and must never reach a
    // log: these give a URL, or any text that may quote one (Qt's error texts
    // do), with the secret's value left out.
    static QString loggableUrl(const QUrl &url);
    static QString withoutSecret(const QString &text, const QUrl &url);

    // The dispatcher's entry points: they count the body bytes the request
    // takes and, at the end, check them against the announced length before
    // the request sees the result.
    void handleReadyRead(QNetworkReply *reply);
    void handleFinished(QNetworkReply *reply);

    virtual void onReplyReadyRead(QNetworkReply *reply);
    virtual void onReplyFinished(QNetworkReply *reply);

signals:
    void aborted();

private:
    QueryItems m_queryItems;
    ServiceType m_serviceType = Undefined;
    // Body bytes taken from the reply while it was running.
    qint64 m_bodyBytesRead = 0;
    qint64 m_maxBodyBytes = MAX_BODY_BYTES;

public:
    // Test hooks: a smaller cap for this request.
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
};

Q_DECLARE_METATYPE(MarketDataRequest *)
