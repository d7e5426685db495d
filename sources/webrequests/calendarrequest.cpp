/*
 * Asks for the event counts of one date and turns the XML reply into a CalendarItem. The
 * constructor fixes the query, sendRequest hands the object to the dispatcher, and onReplyFinished
 * parses the body and emits the result. A failed fetch and an unreadable body both arrive as five
 * invalid parts, so receivers need no separate error path.
 */
#include "calendarrequest.h"

#include "networkerrorname.h"
#include "requestdispatcher.h"

#include <boundedxmlreader.h>

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QNetworkReply>

CalendarRequest::CalendarRequest(QDate &date, RequestDispatcher *provider, QObject *parent)
    : MarketDataRequest(parent)
    , m_date(date)
    , m_provider(provider)
{
    addQueryParameter(QStringLiteral("action"), QStringLiteral("getEventCount"));
    addQueryDate(QStringLiteral("date"), date);
    setServiceType(Proxy);
}

void CalendarRequest::sendRequest()
{
    if (!m_provider) {
        qWarning() << "Calendar request without a data layer: nothing is sent.";
        // No reply will come on this path, so the object disposes of itself once control returns
        // to the event loop, and calendarDataReceived is not emitted.
        deleteLater();
        return;
    }
    m_provider->sendRequest(this);
}

CalendarItem CalendarRequest::parse(const QByteArray &body, QString *problem)
{
    QDomDocument document;
    QString parseError;
    if (!BoundedXmlReader::parse(body, &document, &parseError)) {
        if (problem)
            *problem = QStringLiteral("the reply cannot be read: %1").arg(parseError);
        return CalendarItem::unavailable();
    }
    // The element must be a direct child of the root; one nested deeper is not found.
    const QDomElement counts = document.documentElement().firstChildElement(QStringLiteral("XRF"));
    if (counts.isNull()) {
        if (problem)
            *problem = QStringLiteral("the reply has no \"XRF\" element");
        return CalendarItem::unavailable();
    }

    // Starts from five zeros, so a type the reply does not list counts as no events. If a type is
    // listed twice, the later element wins.
    CalendarItem item;
    for (QDomElement event = counts.firstChildElement(QStringLiteral("A")); !event.isNull();
         event = event.nextSiblingElement(QStringLiteral("A"))) {
        const QString type = event.attribute(QStringLiteral("type"));
        bool isNumber = false;
        // " 12 " gives 12, while "n/a", an empty or absent attribute, or a number too large for an
        // int gives an invalid part.
        const int count = event.attribute(QStringLiteral("count")).trimmed().toInt(&isNumber);
        const QVariant value = isNumber ? QVariant(count) : QVariant();
        // Parsing goes on after a bad count, so the other parts keep their values; with several
        // bad counts the text names the last.
        if (!isNumber && problem)
            *problem = QStringLiteral("the %1 count is not a number").arg(type);
        // The service spells the dividends type "Dividents".
        if (type == QLatin1String("Earnings"))
            item.setEarnings(value);
        else if (type == QLatin1String("Revision"))
            item.setRevisions(value);
        else if (type == QLatin1String("Guidance"))
            item.setGuidance(value);
        else if (type == QLatin1String("Splits"))
            item.setSplits(value);
        else if (type == QLatin1String("Dividents"))
            item.setDividends(value);
    }
    return item;
}

void CalendarRequest::onReplyFinished(QNetworkReply *reply)
{
    const QString date = queryDateText(m_date);
    if (errorCode(reply) != NoError) {
        qWarning().noquote() << QStringLiteral("Calendar counts for %1 could not be fetched: %2")
                                    .arg(date, networkErrorName(reply->error()));
        emit calendarDataReceived(CalendarItem::unavailable());
        // Leaves before the body is parsed, so this reply emits just the one signal above.
        return;
    }
    QString problem;
    const CalendarItem item = parse(reply->readAll(), &problem);
    if (!problem.isEmpty())
        qWarning().noquote() << QStringLiteral("Calendar counts for %1: %2.").arg(date, problem);
    // Emitted even when a problem was logged, as the item may still carry good counts beside an
    // invalid one.
    emit calendarDataReceived(item);
}
