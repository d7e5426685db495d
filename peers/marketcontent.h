#pragma once

#include "listingdirectory.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QVector>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// The quote proxy's made-up research content for a market's listings: a
// steady stream of news headlines (several newswires, SEC filings among them,
// some naming several listings), company profiles, key statistics and SEC
// filings. Everything is a pure function of the seed, the listings and the
// clock the caller passes in, so it is the same run after run and consistent
// between methods: a filing appears in a listing's filings list and as a
// headline in the news on the day it was filed.
//
// Thread-safe: read-only after construction apart from an internal cache of
// generated days, which has its own lock.
class MarketContent
{
public:
    using Listing = ListingDirectory::Entry;
    using Kind = ListingDirectory::Kind;

    // Copies the directory's listings; the directory is not used afterwards.
    explicit MarketContent(const ListingDirectory &directory);
    MarketContent(QVector<Listing> listings, quint64 seed);
    ~MarketContent();
    MarketContent(const MarketContent &) = delete;
    MarketContent &operator=(const MarketContent &) = delete;

    static const QString SEC_SOURCE;
    static QTimeZone newYork();

    int listingCount() const;
    const Listing &listing(int index) const;
    // -1 when unknown; symbols match without regard to case.
    int indexOfSymbol(const QString &symbol) const;

    struct NewsItem
    {
        qint64 cacheId = 0;   // the news cache's own id, rising with arrival
        qint64 newsId = 0;    // the vendor's story id, rising with arrival
        QDateTime dateTime;   // as the vendor dates it; filings carry their day at midnight
        QDateTime arrival;    // when the item reached the cache
        QString source;
        QString headline;
        QStringList symbols;
        bool secFiling = false;
    };

    // Items that have arrived by now with a cache id above afterCacheId (0:
    // the most recent ones), newest first, at most limit of them.
    QVector<NewsItem> newsCache(qint64 afterCacheId, const QDateTime &now, int limit) const;

    struct HeadlineQuery
    {
        QStringList topics; // symbols; an item naming any of them matches
        QDate start;        // invalid: no lower bound
        QDate end;          // invalid: up to now
        int perTopic = 0;   // 0: the vendor's own cap
        qint64 lastId = 0;  // the item with this story id and everything newer
    };
    // Matching items that have arrived by now, newest first.
    QVector<NewsItem> headlines(const HeadlineQuery &query, const QDateTime &now) const;
    std::optional<NewsItem> newsItem(qint64 newsId, const QDateTime &now) const;
    // The story behind a headline, as paragraphs of plain text.
    QStringList story(const NewsItem &item) const;

    struct Profile
    {
        bool company = true; // false for funds, which have no classification or staff
        QString description;
        qint64 employees = 0;
        QString sector;
        QString industry;
        QString street;
        QString city;
        QString state;
        QString postcode;
        bool numericPostcode = false; // sent as a JSON number rather than text
        QString country;
        QString telephone;
        QString website;
        QString email;
        QString chiefExecutive;
        int founded = 0;
    };
    std::optional<Profile> profile(const QString &symbol) const;

    struct Filing
    {
        QDate date;
        QString type;
        QString group;
        QString description;
        QString accession; // names the filing's documents
    };
    // Filings of one listing dated from start to end (either may be invalid:
    // a year back, today), newest first.
    QVector<Filing> filings(const QString &symbol, QDate start, QDate end, const QDate &today) const;
    // The filing with this accession number, when it exists.
    std::optional<std::pair<int, Filing>> filing(const QString &accession) const;

    // Figures the key-statistics sections show, derived from the listing.
    struct Statistics
    {
        Kind kind = Kind::Company; // only companies have earnings, financials and owners; indices have no shares
        qint64 marketCap = 0;
        double peRatio = 0;
        double priceToBook = 0;
        double priceToSales = 0;
        double dividendYield = 0; // percent; 0 pays none
        double annualDividend = 0;
        QDate exDividendDate;
        QDate nextEarningsDate;
        QDate lastEarningsDate;
        qint64 revenue = 0;
        qint64 netIncome = 0;
        double profitMargin = 0;  // percent
        double returnOnEquity = 0; // percent
        double beta = 0;
        double week52Change = 0;  // percent
        qint64 totalCash = 0;
        qint64 totalDebt = 0;
        double currentRatio = 0;
        double insiderOwnership = 0; // percent
        double institutionalOwnership = 0; // percent
    };
    std::optional<Statistics> statistics(const QString &symbol, const QDate &today) const;

    // How many corporate events of each kind fall on a date, over the whole
    // market: results reported (with the quarterly and annual reports),
    // analysts' estimate revisions, guidance given, splits and ex-dividend
    // dates. None on weekends.
    struct EventCounts
    {
        int earnings = 0;
        int revisions = 0;
        int guidance = 0;
        int splits = 0;
        int dividends = 0;
    };
    EventCounts eventCounts(const QDate &date) const;

private:
    struct Slot;
    struct Day;
    enum Form : quint8;

    void prepare();
    std::shared_ptr<const Day> day(const QDate &date) const;
    std::shared_ptr<const Day> buildDay(const QDate &date) const;
    struct FilingCalendar;
    static FilingCalendar filingCalendar(const QDate &date);
    // Appends the forms the listing filed on the calendar's day.
    void formsFiledOn(int index, const FilingCalendar &calendar, QVector<Form> &filed) const;
    QVector<Form> formsFiledOn(int index, const QDate &date) const;
    Filing makeFiling(int index, const QDate &date, Form form) const;
    // Payers go ex-dividend once a quarter, on their own day of the month.
    bool paysDividends(int index) const;
    QDate exDividendDate(int index, int year, int month) const;
    QDate nextExDividendDate(int index, const QDate &after) const;
    NewsItem makeItem(const Day &day, int position) const;
    QString headlineFor(const Slot &slot, const QDate &date) const;
    // The listing's change in percent since the previous close at an instant
    // of one of the directory's sessions, from the open on.
    std::optional<double> moveAt(int index, const QDate &date, qint64 when) const;
    // Yearly sales: the market value over the price-to-sales ratio.
    qint64 revenueOf(int index) const;
    int pickListing(double u) const;
    quint64 listingHash(int index, quint64 salt) const;
    static int dayNumber(const QDate &date);
    static QDate dateOfDay(int number);
    QDate newYorkDate(const QDateTime &moment) const;

    QVector<Listing> m_listings;
    quint64 m_seed = 0;
    QVector<QDate> m_sessions; // the directory's, newest first
    QHash<QString, int> m_indexOfSymbol;
    QVector<double> m_cumulativeActivity;
    QVector<quint8> m_fiscalYearEnd; // month of each company's fiscal year end
    QVector<quint32> m_cik;          // each listing's filer number

    mutable std::mutex m_cacheMutex;
    mutable QHash<int, std::shared_ptr<const Day>> m_days;
    mutable QVector<int> m_dayOrder; // oldest use first, for eviction
};
