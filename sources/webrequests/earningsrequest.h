#pragma once

#include "marketdatarequest.h"

#include <listingdatastore.h>

#include <QStringList>

// The symbols that report earnings within the next 24 or 72 hours, from the
// quote proxy's "getSymbolsWithEarnings".
class EarningsRequest : public MarketDataRequest
{
    Q_OBJECT
public:
    explicit EarningsRequest(ListingDatastore::EarningsInterval interval, QObject *parent = nullptr);

    void onReplyFinished(QNetworkReply *reply) override;

signals:
    // Only when at least one symbol arrived. Connected by name to
    // ListingDatastore::addToEarnings: keep the name and parameter types.
    void earningsReceived(ListingDatastore::EarningsInterval interval, QStringList symbols);

private:
    ListingDatastore::EarningsInterval m_interval;
};
