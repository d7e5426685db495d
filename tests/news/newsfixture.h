#pragma once

#include <QtTest>

#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <quoteproxyserver.h>
#include <requestdispatcher.h>
#include <simplelistingfieldenum.h>
#include <timezone.h>
#include <utilities.h>

#include "../feeds/logcapture.h"
#include "../feeds/quoteproxysetup.h"

// What the news store is given in the program: a dispatcher that sends
// through the real data layer, so requests travel over HTTP to the
// quote-proxy peer, and the listing store symbols resolve against.
class ForwardingDispatcher : public RequestDispatcher
{
public:
    explicit ForwardingDispatcher(ListingDatastore *listings)
        : m_listings(listings)
    {
    }

    void sendRequest(MarketDataRequest *request) override { m_provider.sendRequest(request); }
    ListingDatastore *listingDatastore() const override { return m_listings; }
    bool isMarketClosed(const QDate &date) const override { return m_provider.isMarketClosed(date); }

    MarketDataProvider &provider() { return m_provider; }

private:
    MarketDataProvider m_provider{MarketDataProvider::WithoutStartUp};
    ListingDatastore *m_listings = nullptr;
};

// One instant for the program's market clock (the request token, the
// poller's yesterday) and the peer's content clock alike.
struct TestClock
{
    static inline QDateTime now;
    static QDateTime local() { return now.toLocalTime(); }

    static void install(const QDateTime &at)
    {
        now = at;
        TimeZone::setClock(&TestClock::local);
        TimeZone::init();
    }
};

// A quote proxy on loopback that the program's server configuration points at.
struct ProxyFixture
{
    static constexpr int longWait = 20000;
    QuoteProxyServer server;

    // Once per test program, from initTestCase.
    bool start()
    {
        LogCapture::install();
        return server.listen() && QuoteProxySetup::useProxy(server);
    }

    // The query items of every request for one proxy method, in order.
    QList<QuoteProxyServer::QueryItems> requestsFor(const QString &method) const
    {
        QList<QuoteProxyServer::QueryItems> found;
        for (const auto &request : server.receivedRequests()) {
            for (const auto &item : request.queryItems) {
                if (item.first == QLatin1String("method") && item.second == method) {
                    found.append(request.queryItems);
                    break;
                }
            }
        }
        return found;
    }

    static QStringList chartLogLines() { return QuoteProxySetup::chartLogLines(); }
};

inline void addListing(ListingDatastore &listings, const QString &symbol, int id)
{
    listings.setValues({{SimpleListingFieldEnum::eSymbol, symbol}}, ListingId(id), ListingDatastore::Today);
}
