/*
 * Asks the quote proxy for cached news and turns the XML reply into parallel lists. The finished
 * body is uncompressed if possible, parsed into a document and walked item by item. The signal
 * goes out once at the end, for failures too, so receivers have to look at the code.
 */
#include "newscacherequest.h"

#include "replyxml.h"

#include <boundedxmlreader.h>
#include <unzipper.h>

#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QNetworkReply>

#include <exception>

NewsCacheRequest::NewsCacheRequest(quint64 lastId, QObject *parent)
    : MarketDataRequest(parent)
{
    addQueryParameter(QStringLiteral("method"), QStringLiteral("getNewsCache"));
    addQueryParameter(QStringLiteral("gzip"), QStringLiteral("on"));
    if (lastId != 0)
        addQueryParameter(QStringLiteral("lastQrvNewsId"), QString::number(lastId));
    setServiceType(Proxy);
}

void NewsCacheRequest::onReplyFinished(QNetworkReply *reply)
{
    // A body the reader refuses (neither news nor anything else read whole)
    // is an error reply without items.
    ErrorCode code = errorCode(reply);
    QByteArray body = reply->readAll();
    try {
        // When this throws, the assignment does not happen and `body` still holds the bytes as
        // read, which then go to the XML reader.
        body = Unzipper::gUncompress(body);
    } catch (const std::exception &) {
        qCritical() << "Uncompression of news data failed. Trying to parse as plain XML.";
    }

    QDomDocument document;
    QString parseError;
    if (!BoundedXmlReader::parse(body, &document, &parseError)) {
        qCritical().noquote() << QStringLiteral("Failed to parse news data. Error message: ") + parseError;
        // A failure found by errorCode, such as Canceled, is kept; InvalidData is only for a reply
        // that had arrived well.
        if (code == NoError)
            code = InvalidData;
    }

    NewsData2 data;
    const QDomNodeList items = document.documentElement().elementsByTagName(QStringLiteral("newsitem"));
    for (int i = 0; i < items.size(); ++i) {
        const QDomElement item = items.at(i).toElement();
        QStringList symbols;
        const QDomNodeList symbolElements = item.elementsByTagName(QStringLiteral("symbol"));
        for (int s = 0; s < symbolElements.size(); ++s)
            symbols.append(ReplyXml::cdataText(symbolElements.at(s).toElement()));

        // Each pass appends one entry to every list of the record, whatever the item holds.
        // Skipping an append would shift the later entries of that list against the others.
        data.sourceNames.append(ReplyXml::textAttribute(item, QStringLiteral("source")));
        data.headlines.append(ReplyXml::childCdataText(item, QStringLiteral("headline")));
        data.newsIds.append(ReplyXml::idAttribute(item, QStringLiteral("newsid")));
        data.dateTimes.append(ReplyXml::dateTimeAttribute(item, QStringLiteral("datetime")));
        data.cacheNewsIds.append(ReplyXml::idAttribute(item, QStringLiteral("qrvNewsId")));
        // An item without symbols adds an empty list: two items naming 2 and 0 symbols give two
        // entries, of sizes 2 and 0.
        data.symbols.append(symbols);
    }
    emit newsDataReceived(data, code);
}
