/*
 * Asks for a symbol's filings and turns the compressed XML reply into parallel lists. The
 * constructor builds the query; onReplyFinished() inflates the body, parses it and emits the lists
 * together with an error code. A body that fails at either step leaves the document empty, so the
 * loop adds nothing and the signal carries InvalidData.
 */
#include "secfilingsrequest.h"

#include "networkerrorname.h"
#include "replyxml.h"

#include <boundedxmlreader.h>
#include <unzipper.h>

#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QNetworkReply>

#include <exception>

namespace {
// The form of the dates in the filings' answers.
const QString dateFormat = QStringLiteral("yyyy-MM-dd");
}

SecFilingsRequest::SecFilingsRequest(const QString &symbol, QDate start, QDate end, QObject *parent)
    : MarketDataRequest(parent)
{
    // An invalid date leaves its bound out of the query.
    if (start.isValid())
        addQueryDate(QStringLiteral("start"), start);
    if (end.isValid())
        addQueryDate(QStringLiteral("end"), end);
    addCommonQueryParameters(symbol);
    setServiceType(Pull);
}

void SecFilingsRequest::addCommonQueryParameters(const QString &symbol)
{
    addQueryParameter(QStringLiteral("mtd"), QStringLiteral("getFilings.xml"));
    addQueryParameter(QStringLiteral("symbol"), symbol);
    addQueryParameter(QStringLiteral("gzip"), QStringLiteral("on"));
}

void SecFilingsRequest::onReplyFinished(QNetworkReply *reply)
{
    const ErrorCode code = errorCode(reply);
    if (code != NoError) {
        qCritical().noquote() << QStringLiteral("Network error: ") + networkErrorName(reply->error());
        return;
    }

    // Filings always come compressed: a body that does not inflate is not a
    // filings list.
    QByteArray body;
    try {
        body = Unzipper::gUncompress(reply->readAll());
    } catch (const std::exception &) {
        // The exception stops here and the body stays empty, which the parser below then refuses.
        qCritical() << "Uncompression failed.";
    }

    // A body the reader refuses (not XML, or nested too deep; nothing, when
    // it did not inflate) is an error reply without filings.
    QDomDocument document;
    const ErrorCode replyCode = BoundedXmlReader::parse(body, &document) ? NoError : InvalidData;

    SecFilingsData data;
    // Finds filing elements at any depth below the root, in document order.
    const QDomNodeList filings = document.documentElement().elementsByTagName(QStringLiteral("filing"));
    for (int i = 0; i < filings.size(); ++i) {
        const QDomElement filing = filings.at(i).toElement();
        const QDomElement dateFiled = filing.firstChildElement(QStringLiteral("datefiled"));
        // Each pass appends one entry to every list, even when a child is missing, or the indexes
        // would drift apart. The date is read with text(), which accepts plain character data,
        // while the other fields need a CDATA section and are otherwise empty.
        data.dates.append(dateFiled.isNull() ? QDate() : QDate::fromString(dateFiled.text(), dateFormat));
        data.types.append(ReplyXml::childCdataText(filing, QStringLiteral("formtype")));
        data.groups.append(ReplyXml::childCdataText(filing, QStringLiteral("formgroup")));
        data.descriptions.append(ReplyXml::childCdataText(filing, QStringLiteral("formdescription")));
        data.htmlLinks.append(ReplyXml::childCdataText(filing, QStringLiteral("htmllink")));
        data.docLinks.append(ReplyXml::childCdataText(filing, QStringLiteral("doclink")));
        data.pdfLinks.append(ReplyXml::childCdataText(filing, QStringLiteral("pdflink")));
    }
    // NoError with empty lists means that the reply was readable but held no filings.
    emit filingsDataReceived(data, replyCode);
}
