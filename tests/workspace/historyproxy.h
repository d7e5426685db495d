#pragma once

#include <historyfeed.h>
#include <marketcontent.h>
#include <quoteproxyserver.h>
#include <syntheticmarket.h>
#include <syntheticmarketdirectory.h>

#include <QDebug>

#include <memory>

#include "../common/marketclock.h"
#include "../feeds/quoteproxysetup.h"

// The quote proxy of a synthetic market, with its history up to the market
// clock's time, made and named in the program's server list on first use:
// one for the whole run, since the program reads its server list once.
class HistoryProxy
{
public:
    QuoteProxyServer &serve(SyntheticMarket &market)
    {
        if (!m_proxy) {
            m_proxy = std::make_unique<QuoteProxyServer>();
            m_proxy->setMarketContent(std::make_shared<MarketContent>(SyntheticMarketDirectory(market)));
            m_history = std::make_unique<HistoryFeed>(&market, &MarketClock::shiftedClock);
            m_history->serveOn(*m_proxy);
            if (!m_proxy->listen() || !QuoteProxySetup::useProxy(*m_proxy))
                qWarning() << "The quote proxy does not serve";
        }
        return *m_proxy;
    }

private:
    std::unique_ptr<QuoteProxyServer> m_proxy;
    std::unique_ptr<HistoryFeed> m_history;
};
