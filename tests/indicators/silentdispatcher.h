#pragma once

#include <listingdatastore.h>
#include <requestdispatcher.h>

#include <QDate>

// A data layer whose history never answers: the requests the indicator
// fields send are neither answered nor freed, so the bars are only those a
// test or a benchmark fills by hand and the closes append. The market is
// closed on weekends only.
class SilentDispatcher : public RequestDispatcher
{
public:
    explicit SilentDispatcher(ListingDatastore *store) : m_store(store) {}
    void sendRequest(MarketDataRequest *) override {}
    ListingDatastore *listingDatastore() const override { return m_store; }
    bool isMarketClosed(const QDate &date) const override { return date.dayOfWeek() > 5; }

private:
    ListingDatastore *m_store;
};
