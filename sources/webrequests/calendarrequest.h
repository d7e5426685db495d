#pragma once

#include "calendaritem.h"
#include "marketdatarequest.h"

#include <QDate>

class RequestDispatcher;

// The event counts of one date from the quote proxy ("action=getEventCount"):
// earnings, revisions, guidance, splits and dividends, one "A" element each
// under the reply's "XRF" element.
class CalendarRequest : public MarketDataRequest
{
    Q_OBJECT
public:
    CalendarRequest(QDate &date, RequestDispatcher *provider, QObject *parent = nullptr);

    // Hands the request to the dispatcher, which owns it from then on.
    void sendRequest();

    void onReplyFinished(QNetworkReply *reply) override;

    QDate date() const { return m_date; }

    // The counts a reply body carries. A body that is not the counts
    // document gives five invalid parts, and a count that is not a number
    // leaves its part invalid: neither may read as "no events".
    static CalendarItem parse(const QByteArray &body, QString *problem = nullptr);

signals:
    // Once for every reply, whatever its outcome.
    void calendarDataReceived(const CalendarItem &item);

private:
    QDate m_date;
    RequestDispatcher *m_provider = nullptr;
};
