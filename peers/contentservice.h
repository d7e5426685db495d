#pragma once

#include "quoteproxyserver.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class MarketContent;

// The quote proxy's research methods: the news cache ("getNewsCache"), story
// pages ("getStory"), key statistics ("getKeyStatistics") and the vendor
// methods it forwards for headlines ("getHeadlines.xml"), company profiles
// ("getCompanyBySymbol.json") and SEC filings ("getFilings.xml"), answered
// from a MarketContent in the vendor's formats, plus the story and filing
// documents their links point to.
//
// Thread-safe: the proxy calls it from its worker threads.
class ContentService
{
public:
    using QueryItems = QuoteProxyServer::QueryItems;
    using Reply = QuoteProxyServer::Reply;

    static const QString STORY_PATH;   // + "<news id>.html"
    static const QString FILINGS_PATH; // + "<accession>.htm", ".doc" or ".pdf"

    // The cache's answer to a first poll, and its most to any later one.
    static constexpr int FIRST_POLL_ITEMS = 300;
    static constexpr int MOST_POLL_ITEMS = 1000;

    ContentService();

    void setContent(std::shared_ptr<const MarketContent> content);
    std::shared_ptr<const MarketContent> content() const;
    // The time the content is generated for; the system clock unless set.
    void setClock(std::function<QDateTime()> clock);
    QDateTime now() const;

    // Nothing when the name is not one of the methods above.
    std::optional<Reply> proxyMethod(const QString &method, const QueryItems &items, const QString &baseUrl) const;
    std::optional<Reply> vendorMethod(const QString &mtd, const QueryItems &items, const QString &baseUrl) const;
    std::optional<Reply> document(const QString &path, const QString &baseUrl) const;

private:
    Reply newsCache(const QueryItems &items) const;
    Reply story(const QueryItems &items) const;
    Reply keyStatistics(const QueryItems &items) const;
    Reply headlines(const QueryItems &items, const QString &baseUrl) const;
    Reply companyProfile(const QueryItems &items) const;
    Reply filings(const QueryItems &items, const QString &baseUrl) const;

    mutable std::mutex m_mutex;
    std::shared_ptr<const MarketContent> m_content;
    std::function<QDateTime()> m_clock;
};
