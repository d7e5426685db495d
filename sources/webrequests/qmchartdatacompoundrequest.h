#pragma once

#include "chartdataframeintervalenum.h"
#include "historicalpricedata.h"
#include "historicalpricedataresolution.h"
#include "marketdatarequest.h"

#include <listingid.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class RequestDispatcher;

// The bars of one chart view: the open days its time frame needs, fetched at
// the chart's bar size, and, when fewer than `minBars` bars precede the
// frame's first bar, one more request for older bars put in front. Reports
// once through finished() and then deletes itself, so its creator keeps no
// pointer to it. The constructor sends the first request.
class QMChartDataCompoundRequest : public QObject
{
    Q_OBJECT
public:
    // Minutes counted per trading day when sizing the top-up.
    static constexpr int MINUTES_PER_TRADING_DAY = 500;
    // Open days the top-up asks for at daily bars.
    static constexpr int DAILY_TOP_UP_DAYS = 200;

    QMChartDataCompoundRequest(ListingId listingId, ChartDataFrameIntervalEnum::Type frameInterval,
                               HistoricalPriceDataResolution resolution, int minBars, RequestDispatcher *provider,
                               QObject *parent = nullptr);

signals:
    // Once. On success the bars in ascending time, the index of the frame's
    // first bar and NoError; otherwise an empty series, 0 and the failure.
    void finished(HistoricalPriceData data, int rangeDataStartIndex, MarketDataRequest::ErrorCode errorCode);
    // The share of the main requests that have reported success.
    void updateProgress(float progress);

private:
    void prepareAndSendRequest();
    void onRequestFinished(const HistoricalPriceData &data, MarketDataRequest::ErrorCode errorCode);
    void tryFinishing();
    void sendCountBasedRequest();
    void onCountBasedRequestFinished(const HistoricalPriceData &older, MarketDataRequest::ErrorCode errorCode);
    void emitAndSelfdestruct(int rangeDataStartIndex, MarketDataRequest::ErrorCode errorCode);
    static void prepend(HistoricalPriceData &target, const HistoricalPriceData &older);

    bool isServedResolution() const;
    MarketDataRequest *makeBarRequest(const QDate &start, const QDate &end);
    qint64 frameStart(qint64 lastBarTime) const;

    QHash<int, HistoricalPriceData> partialData;
    HistoricalPriceData data;
    ListingId listingId;
    HistoricalPriceDataResolution resolution;
    int minBars = 0;
    RequestDispatcher *provider = nullptr;
    // Guarded: the dispatcher deletes a request once it has reported.
    QList<QPointer<MarketDataRequest>> requests;
    QString symbol;
    int rangeDataStartIndex = 0;
    ChartDataFrameIntervalEnum::Type frameInterval;
    float finishedCount = 0;
    float expectedCount = 0;
    bool reported = false;
};
