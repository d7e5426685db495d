#pragma once

#include "historicalpricedata.h"
#include "historicalpricedataresolution.h"
#include "marketdatarequest.h"

#include <listingid.h>

#include <QDateTime>
#include <QHash>
#include <QObject>

class RequestDispatcher;

// Bar history for the listing store's indicator fields: one bar request per
// listing, one at a time, in the hash's own order. Reports each listing's bars
// with dataReceived(), then finished(), and deletes itself.
class TIDataCompoundRequest : public QObject
{
    Q_OBJECT
public:
    struct ListingInfo
    {
        // Bars the listing still needs (greater than 0).
        int barCount = 0;
        // The time of the oldest bar the store holds, or now when it holds
        // none; its New York date is the last day fetched.
        QDateTime referenceTime;
    };

    // Minutes counted per trading day when turning a bar count into days.
    static constexpr int MINUTES_PER_TRADING_DAY = 500;

    TIDataCompoundRequest(QHash<ListingId, TIDataCompoundRequest::ListingInfo> listings,
                          HistoricalPriceDataResolution resolution, RequestDispatcher *provider,
                          QObject *parent = nullptr);

signals:
    // Once per listing, in visiting order: its bars in ascending time (empty
    // on failure) and the bar request's result. The skipped count is always
    // 0 and the oldest skipped time -1.
    void dataReceived(ListingId listingId, const HistoricalPriceDataResolution &resolution, HistoricalPriceData data,
                      int dataPointsSkippedCount, long long oldestSkippedDataPointMSecsSinceEpoch,
                      MarketDataRequest::ErrorCode errorCode);
    // Once, after the last listing's dataReceived().
    void finished();

private:
    void sendNext();
    void onShortDataReceived(const HistoricalPriceData &data, MarketDataRequest::ErrorCode errorCode);
    void onDataReceived(const HistoricalPriceData &data, int dataPointsSkippedCount,
                        long long oldestSkippedDataPointMSecsSinceEpoch, MarketDataRequest::ErrorCode errorCode);
    void finish();

    QHash<ListingId, ListingInfo> listings;
    QHash<ListingId, ListingInfo>::const_iterator nextListing;
    QHash<ListingId, ListingInfo>::const_iterator currentListing;
    HistoricalPriceDataResolution resolution;
    RequestDispatcher *provider = nullptr;
    bool done = false;
};

Q_DECLARE_METATYPE(TIDataCompoundRequest::ListingInfo)
