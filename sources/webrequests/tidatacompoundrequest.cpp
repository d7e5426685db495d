#include "tidatacompoundrequest.h"

#include "fullhistorydatarequest.h"
#include "intervaldatarequest.h"
#include "requestdispatcher.h"
#include "tradingdays.h"

#include <listingdatastore.h>
#include <marketdata.h>
#include <simplelistingfieldenum.h>

#include <QTimer>

TIDataCompoundRequest::TIDataCompoundRequest(QHash<ListingId, TIDataCompoundRequest::ListingInfo> listings,
                                             HistoricalPriceDataResolution resolution, RequestDispatcher *provider,
                                             QObject *parent)
    : QObject(parent)
    , listings(std::move(listings))
    , resolution(resolution)
    , provider(provider)
{
    registerHistoricalPriceDataType();
    qRegisterMetaType<HistoricalPriceDataResolution>("HistoricalPriceDataResolution");
    nextListing = this->listings.cbegin();
    currentListing = this->listings.cend();
    if (nextListing == this->listings.cend() || !provider) {
        // Nothing to fetch: still one finished(), from the event loop, so a
        // creator that connects after construction hears it.
        QTimer::singleShot(0, this, &TIDataCompoundRequest::finish);
        return;
    }
    sendNext();
}

void TIDataCompoundRequest::sendNext()
{
    currentListing = nextListing;
    ++nextListing;
    const ListingInfo &info = currentListing.value();

    // Hours travel as minutes: the vendor's bars are counted in minutes.
    const bool daily = resolution.unit == HistoricalPriceDataResolution::Days;
    const int minutes = resolution.unit == HistoricalPriceDataResolution::Hours ? resolution.count * 60
                                                                                : resolution.count;
    // Each open day brings one daily bar, so daily history asks for as many
    // open days as bars are missing; minute bars are sized by the minutes a
    // trading day is counted at.
    const int openDays = daily ? info.barCount * resolution.count
                               : int(float(info.barCount) * float(minutes) / float(MINUTES_PER_TRADING_DAY));

    // The reference is an instant; its day is New York's. East of New York
    // the machine's date runs ahead and would make the first day asked for
    // one that has not traded yet.
    const QDate referenceDay = info.referenceTime.toTimeZone(MarketData::marketTimeZone()).date();
    const QDate end = TradingDays::lastOpenDayOnOrBefore(provider, referenceDay);
    const QDate start = TradingDays::openDaysBack(provider, end, openDays);

    QString symbol;
    if (ListingDatastore *store = provider->listingDatastore())
        symbol = store->getValue(currentListing.key(), SimpleListingFieldEnum::eSymbol, ListingDatastore::Today)
                     .toString();

    MarketDataRequest *request = nullptr;
    if (daily) {
        auto *bars = new FullHistoryDataRequest(symbol, start, end, this);
        connect(bars, &FullHistoryDataRequest::historicalDataReceived, this,
                &TIDataCompoundRequest::onShortDataReceived);
        request = bars;
    } else {
        auto *bars = new IntervalDataRequest(symbol, start, end, minutes, this);
        connect(bars, &IntervalDataRequest::intervaDataReceived, this, &TIDataCompoundRequest::onShortDataReceived);
        request = bars;
    }
    provider->sendRequest(request);
}

void TIDataCompoundRequest::onShortDataReceived(const HistoricalPriceData &data, MarketDataRequest::ErrorCode errorCode)
{
    onDataReceived(data, 0, -1, errorCode);
}

void TIDataCompoundRequest::onDataReceived(const HistoricalPriceData &data, int dataPointsSkippedCount,
                                           long long oldestSkippedDataPointMSecsSinceEpoch,
                                           MarketDataRequest::ErrorCode errorCode)
{
    if (done || currentListing == listings.cend())
        return;
    emit dataReceived(currentListing.key(), resolution, data, dataPointsSkippedCount,
                      oldestSkippedDataPointMSecsSinceEpoch, errorCode);
    if (nextListing != listings.cend()) {
        sendNext();
        return;
    }
    finish();
}

void TIDataCompoundRequest::finish()
{
    if (done)
        return;
    done = true;
    emit finished();
    deleteLater();
}
