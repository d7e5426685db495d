/*
 * Asks for the headlines of the given topics and turns the XML reply into parallel lists. The
 * constructor adds the optional limits first, then the method and topics. The finished reply is
 * parsed and walked item by item, and one signal carries the lists and the code, on failure as
 * well.
 */
#include "newsrequest.h"

#include "replyxml.h"

#include <boundedxmlreader.h>

#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QNetworkReply>

NewsRequest::NewsRequest(const QString &topics, QDate start, QDate end, int perTopic, quint64 lastId,
                         QObject *parent)
    : MarketDataRequest(parent)
{
    // Each limit is sent only when it is set: an invalid date, a perTopic of 0 or less and a
    // lastId of 0 leave their item out of the query.
    if (start.isValid())
        addQueryDate(QStringLiteral("start"), start);
    if (end.isValid())
        addQueryDate(QStringLiteral("end"), end);
    if (perTopic > 0)
        addQueryParameter(QStringLiteral("perTopic"), QString::number(perTopic));
    if (lastId != 0)
        addQueryParameter(QStringLiteral("lastId"), QString::number(lastId));
    addCommonQueryParameters(topics);
    setServiceType(Pull);
}

void NewsRequest::addCommonQueryParameters(const QString &topics)
{
    addQueryParameter(QStringLiteral("mtd"), QStringLiteral("getHeadlines.xml"));
    addQueryParameter(QStringLiteral("topics"), topics);
}

void NewsRequest::onReplyFinished(QNetworkReply *reply)
{
    // Headlines come uncompressed; a failed reply has no items, and a body
    // the reader refuses (not XML, or nested too deep) is an error reply
    // without any.
    ErrorCode code = errorCode(reply);
    QDomDocument document;
    // The parse stands first in the condition, so the body is read and parsed even for a failed
    // reply. InvalidData replaces only NoError; an earlier ConnectionError or Canceled stays.
    if (!BoundedXmlReader::parse(reply->readAll(), &document) && code == NoError)
        code = InvalidData;

    NewsData data;
    const QDomNodeList items = document.documentElement().elementsByTagName(QStringLiteral("newsitem"));
    for (int i = 0; i < items.size(); ++i) {
        const QDomElement item = items.at(i).toElement();
        // Every list gets one entry per item, which keeps index i the same story in all of them; a
        // new field needs its append in this loop too.
        data.sourceNames.append(ReplyXml::textAttribute(item, QStringLiteral("source")));
        data.headlines.append(ReplyXml::childCdataText(item, QStringLiteral("headline")));
        data.storyUrls.append(ReplyXml::childCdataText(item, QStringLiteral("storyurl")));
        data.dateTimes.append(ReplyXml::dateTimeAttribute(item, QStringLiteral("datetime")));
        data.newsIds.append(ReplyXml::idAttribute(item, QStringLiteral("newsid")));
    }
    emit newsDataReceived(data, code);
}
