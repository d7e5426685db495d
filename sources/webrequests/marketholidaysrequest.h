/*
 * Declares a request that delivers the parsed holiday dates and the outcome in one signal.
 */
#pragma once

#include "marketdatarequest.h"

#include <QDate>
#include <QList>

// The market holiday dates, from the quote proxy's "getHolidays".
class MarketHolidaysRequest : public MarketDataRequest
{
    Q_OBJECT
public:
    explicit MarketHolidaysRequest(QObject *parent = nullptr);

    void onReplyFinished(QNetworkReply *reply) override;

signals:
    // `success` is no boolean: NoError is 4, while 0 means ConnectionError. The list is empty on
    // failure.
    void holidayDatesReceived(QList<QDate> marketHolidays, MarketDataRequest::ErrorCode success);

private:
    ErrorCode m_result = NoError;
    QList<QDate> m_holidayDates;
};
