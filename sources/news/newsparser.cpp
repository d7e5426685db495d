#include "newsparser.h"

#include <marketdatarequest.h>
#include <settings.h>
#include <utilities.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

const QString NewsParser::CREDIT_SITE_ADDRESS_KEY = QStringLiteral("newsCreditSiteAddress");
const QString NewsParser::CREDIT_SITE_HOST_KEY = QStringLiteral("newsCreditSiteHost");
const QString NewsParser::DEFAULT_CREDIT_SITE_ADDRESS = QStringLiteral("http://www.quotemedia.com");
const QString NewsParser::CREDIT_LINE = QStringLiteral("News by QuoteMedia<br>");

NewsParser::NewsParser(QString url, QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    fetch(url);
}

NewsParser::~NewsParser()
{
    // Aborting finishes the reply at once; nothing of this object may answer.
    if (m_reply) {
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

void NewsParser::setHTMLcontent(const QString &content)
{
    m_htmlContent = content;
    emit HTMLcontentChanged();
}

QString NewsParser::withoutCredits(QString page, const QString &siteAddress, const QString &hostName)
{
    page.remove(CREDIT_LINE, Qt::CaseSensitive);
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
        superseded->deleteLater();
    }
    QNetworkReply *reply = m_manager->get(QNetworkRequest(QUrl(url, QUrl::TolerantMode)));
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
}

void NewsParser::onReplyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply == m_reply)
        m_reply = nullptr;
    if (reply->error() != QNetworkReply::NoError) {
        // The link holds the day's token: only its loggable form may appear.
        qWarning().noquote() << QStringLiteral("News story could not be fetched: ")
                                    + MarketDataRequest::loggableUrl(reply->url()) + QStringLiteral(" (")
                                    + MarketDataRequest::withoutSecret(reply->errorString(), reply->url())
                                    + QStringLiteral(")");
    }

    QByteArray body = reply->readAll();
    const int zero = body.indexOf('\0');
    if (zero >= 0)
        body.truncate(zero);

    const Settings settings(Utilities::getMainSettingsFilePath());
    const QString address = settings.value(CREDIT_SITE_ADDRESS_KEY, DEFAULT_CREDIT_SITE_ADDRESS).toString();
    const QString host = settings.value(CREDIT_SITE_HOST_KEY, QUrl(address).host()).toString();
    setHTMLcontent(withoutCredits(QString::fromUtf8(body), address, host));
}
