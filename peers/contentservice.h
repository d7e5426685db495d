#pragma once

#include "marketcontent.h"
#include "quoteproxyserver.h"

#include <QDateTime>
#include <QHash>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class MarketContent;

// The quote proxy's research methods: the news cache ("getNewsCache"), story
// pages ("getStory"), key statistics ("getKeyStatistics"), the calendar's
// event counts ("getEventCount", asked as an "action") and the vendor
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
    // The earnings counts of the dates from `from` to `to`, as the market
    // that feeds the workstation schedules its reports; other dates count
    // the reports the content's filings carry.
    void setEarningsCounts(const QHash<QDate, int> &counts, const QDate &from, const QDate &to);
    // The host of the vendor's printer icon in story pages.
    static const QString DEFAULT_NEWS_IMAGE_HOST;
    void setNewsImageHost(const QString &host);
    // The vendor's print-button block of its story pages.
    static QString printButtonBlock(const QString &imageHost);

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
    Reply eventCount(const QueryItems &items) const;
    QByteArray storyPage(const MarketContent &source, const MarketContent::NewsItem &item) const;

    mutable std::mutex m_mutex;
    std::shared_ptr<const MarketContent> m_content;
    std::function<QDateTime()> m_clock;
    QHash<QDate, int> m_earningsCounts;
    QDate m_earningsFrom;
    QDate m_earningsTo;
    QString m_newsImageHost;
};
