/*
 * Fetches a news story over the network and offers it as HTML with the vendor's credits taken out,
 * or a fixed message when the fetch fails. Construction and parseNewPage both start a fetch, which
 * silently gives up one still running; any other ending passes through onReplyFinished to
 * setHTMLcontent, whose signal tells the user of the class to read the page. The time-out and size
 * limit are shared by all parsers.
 */
#include "newsparser.h"

#include <marketdatarequest.h>
#include <settings.h>
#include <uncompressednetworkaccessmanager.h>
#include <utilities.h>

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

const QString NewsParser::CREDIT_SITE_ADDRESS_KEY = QStringLiteral("newsCreditSiteAddress");
const QString NewsParser::CREDIT_SITE_HOST_KEY = QStringLiteral("newsCreditSiteHost");
const QString NewsParser::DEFAULT_CREDIT_SITE_ADDRESS = QStringLiteral("http://www.quotemedia.com");
const QString NewsParser::CREDIT_LINE = QStringLiteral("News by QuoteMedia<br>");
const QString NewsParser::FAILED_PAGE = QStringLiteral("The story could not be loaded.");

namespace {
int s_transferTimeoutMs = NewsParser::DEFAULT_TRANSFER_TIMEOUT_MS;
qint64 s_maxPageBytes = NewsParser::MAX_PAGE_BYTES;
// Marks a reply given up for its size, so that onReplyFinished can tell this from a time-out.
const char *const tooLargeProperty = "quorvaneTooLarge";
} // namespace

// Applies to fetches started afterwards. Zero or less restores the default; passed on to Qt, zero
// would switch the time-out off.
void NewsParser::setTransferTimeout(int milliseconds)
{
    s_transferTimeoutMs = milliseconds > 0 ? milliseconds : DEFAULT_TRANSFER_TIMEOUT_MS;
}

void NewsParser::setMaxPageBytes(qint64 bytes)
{
    s_maxPageBytes = bytes > 0 ? bytes : MAX_PAGE_BYTES;
}

NewsParser::NewsParser(QString url, QObject *parent)
    : QObject(parent)
    , m_manager(new UncompressedNetworkAccessManager(this))
{
    fetch(url);
}

NewsParser::~NewsParser()
{
    // Aborting finishes the reply at once; nothing of this object may answer.
    if (m_reply) {
        // Disconnected first, because abort() emits finished and would call into an object being
        // destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

QString NewsParser::getHTMLcontent() const
{
    return m_htmlContent;
}

void NewsParser::parseNewPage(QString url)
{
    fetch(url);
}

// Signals even when the content is the same, so a second failure in a row is still announced.
void NewsParser::setHTMLcontent(const QString &content)
{
    m_htmlContent = content;
    emit HTMLcontentChanged();
}

QString NewsParser::withoutCredits(QString page, const QString &siteAddress, const QString &hostName)
{
    page.remove(CREDIT_LINE, Qt::CaseSensitive);
    // The two-argument arg() fills both places in one pass, so a percent sequence inside the
    // address is not taken for a placeholder. Only an anchor written exactly like this is removed.
    const QString link = QStringLiteral("<a href=\"%1\" target=\"_blank\">%2</a>").arg(siteAddress, hostName);
    page.remove(link, Qt::CaseSensitive);
    return page;
}

void NewsParser::fetch(const QString &url)
{
    if (m_reply) {
        QNetworkReply *superseded = m_reply;
        superseded->disconnect(this);
        superseded->abort();
        // With the connections cut, onReplyFinished will not release this reply, so it is done
        // here.
        superseded->deleteLater();
    }
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setTransferTimeout(s_transferTimeoutMs);
    QNetworkReply *reply = m_manager->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, limit = s_maxPageBytes](qint64 received, qint64) {
        if (received <= limit || reply->property(tooLargeProperty).toBool())
            return;
        // Set before abort(), which runs the finished handler before it returns. A page of exactly
        // the limit is still accepted.
        reply->setProperty(tooLargeProperty, true);
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, limit = s_maxPageBytes] {
        // The whole page may have come before the progress could stop it.
        if (reply->bytesAvailable() > limit)
            reply->setProperty(tooLargeProperty, true);
        onReplyFinished(reply);
    });
}

void NewsParser::onReplyFinished(QNetworkReply *reply)
{
    // Deferred, since this runs inside the reply's own signal.
    reply->deleteLater();
    // Cleared before the content is announced: a slot may start the next fetch, which must not
    // find this finished reply as one to abort.
    if (reply == m_reply)
        m_reply = nullptr;
    // Comes before the error test: the abort for size also reports a cancelled operation, which
    // would be logged as a time-out.
    if (reply->property(tooLargeProperty).toBool()) {
        qWarning().noquote() << QStringLiteral("News story passed %1 bytes and was abandoned: ").arg(s_maxPageBytes)
                                    + MarketDataRequest::loggableUrl(reply->url());
        setHTMLcontent(FAILED_PAGE);
        return;
    }
    // An error page of the server is no story either.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status >= 400) {
        // Nothing here aborts a reply it still listens to: a cancelled one
        // was given up by the network layer after the transfer time-out.
        const QString why = reply->error() == QNetworkReply::OperationCanceledError
            ? QStringLiteral("no traffic for %1 ms").arg(s_transferTimeoutMs)
            : MarketDataRequest::withoutSecret(reply->errorString(), reply->url());
        // The link holds the day's token: only its loggable form may appear.
        qWarning().noquote() << QStringLiteral("News story could not be fetched: ")
                                    + MarketDataRequest::loggableUrl(reply->url()) + QStringLiteral(" (") + why
                                    + QStringLiteral(")");
        setHTMLcontent(FAILED_PAGE);
        return;
    }

    QByteArray body = reply->readAll();
    // The page ends at its first zero byte; without one it is kept whole.
    const int zero = body.indexOf('\0');
    if (zero >= 0)
        body.truncate(zero);

    const Settings settings(Utilities::getMainSettingsFilePath());
    const QString address = settings.value(CREDIT_SITE_ADDRESS_KEY, DEFAULT_CREDIT_SITE_ADDRESS).toString();
    // Without a host setting the host comes from the address, so changing the address alone keeps
    // both parts of the credit link in step.
    const QString host = settings.value(CREDIT_SITE_HOST_KEY, QUrl(address).host()).toString();
    setHTMLcontent(withoutCredits(QString::fromUtf8(body), address, host));
}
