/*
 * Makes up news headlines, stories, regulatory filings, company profiles, key statistics and daily
 * event counts for a fixed list of listings. Each figure comes from hashing the seed with a
 * listing, a day or a purpose, so equal inputs give equal content. News queries walk New York days
 * through day(), which caches what buildDay() generates as compact slots; makeItem() and
 * headlineFor() turn a slot into text on demand. Ids hold a day and a position, so an item can be
 * found again from its id alone. The rules in formsFiledOn() feed the filings, their headlines,
 * earnings dates and event counts, which therefore agree. Past construction only the day cache
 * changes, under m_cacheMutex.
 */
#include "marketcontent.h"

#include "contentrandom.h"
#include "newsfeed.h"

#include <technicalconstants.h>

#include <QLocale>
#include <QSet>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace ContentRandom;

const QString MarketContent::SEC_SOURCE = QStringLiteral("SEC Filings");

namespace {

// Ids carry the day they arrived on: day number * DAY_STRIDE + position + 1.
constexpr qint64 DAY_STRIDE = 100000;
// News ids are cache ids shifted by this base, and newsItem() subtracts it again. Position 0 of
// day 8929 has cache id 892900001 and news id 1892900001.
constexpr qint64 NEWS_ID_BASE = 1000000000;
// Fewer than the days a long headline query may walk, so such a query drops its own first days
// again; they are simply rebuilt with the same content when next needed.
constexpr int CACHED_DAYS = 64;
// How far back a query walks for items before it gives up.
constexpr int LONGEST_LOOK_BACK_DAYS = 180;
// How far back newsCache() goes for a caller whose last seen id is old.
constexpr int NEWS_CACHE_DAYS = 7;
// Cache ids, news ids and the draws hashed from day numbers count from here, and weekdayOf()
// relies on its weekday. Moving it changes the generated content and every id.
const QDate dayZero(2000, 1, 1);

// Keeps draws made for the same listing and day apart from each other. The values must stay
// distinct, and changing one redraws whatever is hashed with it.
enum Salt : quint64 {
    SaltNews = 0x4E,
    SaltFiling = 0x46,
    SaltQuarter = 0x51,
    SaltProxy = 0x50,
    SaltEightK = 0x38,
    SaltFour = 0x34,
    SaltThirteenG = 0x13,
    SaltFundReport = 0x4352,
    SaltProspectus = 0x497,
    SaltProfile = 0x5052,
    SaltStatistics = 0x5354,
    SaltDividend = 0x4456,
    SaltGuidance = 0x4755,
    SaltRevision = 0x5245,
    SaltSplit = 0x5350,
    SaltFiler = 0x434B,
};

const char *const newswires[] = {
    "Market Newswire", "Business Press Wire", "Global Newsdesk", "Equity Insider", "The Trading Desk",
    "Investor Relations Wire",
};

struct Template
{
    // Must equal a slot's symbolCount for the template to be used. A text that names {symbol3}
    // belongs under 3, because headlineFor() fills the tokens beyond the count with nothing.
    int symbols;
    bool fund; // only for funds; company templates are for everything else
    const char *text;
    int move = 0; // +1, -1: tells of the listing's rise or fall, by {move}
};

// {company}, {company2}: names; {symbol}..{symbol3}; {quarter}: the latest
// reported quarter; {pct}, {dividend}, {millions}, {billions}, {targetUp},
// {targetDown}: figures; {move}: the listing's change since the previous
// close when the headline went out; {conference}, {city}, {sector},
// {industry}.
const Template templates[] = {
    {1, false, "{company} Reports {quarter} Results; Revenue Up {pct}%"},
    {1, false, "{company} Reports {quarter} Results; Revenue Down {pct}%"},
    {1, false, "{company} Declares Quarterly Dividend of ${dividend} per Share"},
    {1, false, "{company} to Present at the {conference} Investor Conference"},
    {1, false, "{company} Announces ${millions} Million Share Repurchase Program"},
    {1, false, "{company} Names New Chief Financial Officer"},
    {1, false, "{company} ({symbol}) Shares Rise {move}% in Active Trading", +1},
    {1, false, "{company} ({symbol}) Shares Fall {move}% on Heavy Volume", -1},
    {1, false, "Analyst Raises {company} Price Target to ${targetUp}"},
    {1, false, "Analyst Cuts {company} Price Target to ${targetDown}"},
    {1, false, "{company} Schedules {quarter} Earnings Conference Call"},
    {1, false, "{company} Prices Offering of ${millions} Million Senior Notes"},
    {1, false, "{company} Opens New {industry} Facility in {city}"},
    {1, false, "Unusual Options Activity in {company} ({symbol})"},
    {1, false, "{company} Raises Full-Year Outlook After Strong {quarter}"},
    {1, true, "{company} Declares Monthly Distribution of ${dividend} per Share"},
    {1, true, "{company} ({symbol}) Sees Record Weekly Inflows"},
    {1, true, "{company} Lowers Expense Ratio"},
    {2, false, "{company} to Acquire {company2} for ${billions} Billion"},
    {2, false, "{company} and {company2} Announce Strategic Partnership"},
    {2, false, "{company} Settles Patent Dispute With {company2}"},
    {2, false, "{company} Wins Multi-Year Supply Contract From {company2}"},
    {3, false, "Midday Movers: {symbol}, {symbol2} and {symbol3}"},
    {3, false, "{sector} Stocks on the Move: {symbol}, {symbol2}, {symbol3}"},
    {3, false, "Stocks to Watch Today: {symbol}, {symbol2}, {symbol3}"},
};

// The smallest change, in percent, that makes a mover headline.
constexpr double smallestMove = 0.5;

// Sales per employee by sector, and the largest staff a company of the sector
// plausibly has.
struct Staffing
{
    // Compared exactly, case included, with a listing's sector.
    const char *sector;
    double salesPerEmployee;
    // The upper bound of a std::clamp in profile() whose lower bound is 12, so a row must not go
    // below 12.
    qint64 largestStaff;
};

const Staffing staffing[] = {
    {"Health Care", 450000, 150000},
    {"Financials", 550000, 250000},
    {"Information Technology", 500000, 350000},
    {"Technology", 500000, 350000},
    {"Industrials", 320000, 200000},
    {"Consumer Discretionary", 260000, 500000},
    {"Consumer Staples", 330000, 400000},
    {"Energy", 1400000, 80000},
    {"Materials", 650000, 100000},
    {"Real Estate", 800000, 30000},
    {"Communication Services", 700000, 200000},
    {"Utilities", 850000, 50000},
};

// The first row with the sector's name wins; an unknown or empty sector, as funds have, gets the
// general row.
const Staffing &staffingOf(const QString &sector)
{
    // Static, because the function returns a reference that outlives the call.
    static const Staffing other{"", 450000, 150000};
    for (const Staffing &row : staffing) {
        if (sector == QLatin1String(row.sector))
            return row;
    }
    return other;
}

const char *const conferences[] = {"Spring Growth", "Global Technology", "Healthcare Innovation", "Industrials Leadership",
                                   "Consumer & Retail", "Energy Transition", "Financial Services"};

struct Location
{
    const char *city;
    const char *state;
    const char *postcode;
    const char *country;
    // Lacks its last two digits, which profile() draws and appends.
    const char *phonePrefix;
};

// The last two rows are the ones abroad. profile() splits the table at countOf(locations) - 2, so
// a further US city has to go above them, and adding one changes which city existing listings get.
const Location locations[] = {
    {"New York", "NY", "10001", "United States", "+1 212-555-01"},
    {"Boston", "MA", "02110", "United States", "+1 617-555-01"},
    {"Hartford", "CT", "06103", "United States", "+1 860-555-01"},
    {"Princeton", "NJ", "08540", "United States", "+1 609-555-01"},
    {"Chicago", "IL", "60606", "United States", "+1 312-555-01"},
    {"Austin", "TX", "78701", "United States", "+1 512-555-01"},
    {"Houston", "TX", "77002", "United States", "+1 713-555-01"},
    {"San Jose", "CA", "95113", "United States", "+1 408-555-01"},
    {"San Diego", "CA", "92101", "United States", "+1 619-555-01"},
    {"Seattle", "WA", "98101", "United States", "+1 206-555-01"},
    {"Denver", "CO", "80202", "United States", "+1 303-555-01"},
    {"Atlanta", "GA", "30303", "United States", "+1 404-555-01"},
    {"Charlotte", "NC", "28202", "United States", "+1 704-555-01"},
    {"Minneapolis", "MN", "55402", "United States", "+1 612-555-01"},
    {"Pittsburgh", "PA", "15222", "United States", "+1 412-555-01"},
    {"Columbus", "OH", "43215", "United States", "+1 614-555-01"},
    {"Phoenix", "AZ", "85004", "United States", "+1 602-555-01"},
    {"Nashville", "TN", "37203", "United States", "+1 615-555-01"},
    {"Toronto", "ON", "M5J 2T3", "Canada", "+1 416-555-01"},
    {"London", "", "EC2V 7HH", "United Kingdom", "+44 20 7946 00"},
};

const char *const streets[] = {"Market Street", "Commerce Drive", "Harbor Boulevard", "Technology Parkway", "Main Street",
                               "Park Avenue", "Lakeview Road", "Innovation Way", "Riverside Plaza", "Summit Avenue"};
const char *const firstNames[] = {"Alicia", "Brandon", "Carmen", "Daniel", "Elena", "Franklin", "Grace", "Hector",
                                  "Irene", "Jonah", "Katherine", "Louis", "Monica", "Nathan", "Olivia", "Patrick"};
const char *const lastNames[] = {"Abernathy", "Castellano", "Delacroix", "Easton", "Fairbanks", "Gallagher", "Hollis",
                                 "Iverson", "Jankowski", "Kimura", "Lindqvist", "Moreau", "Okafor", "Prescott"};

template <typename T, size_t N>
constexpr int countOf(const T (&)[N])
{
    return int(N);
}

// The same hash gives the same element as long as the array keeps its length and order. Callers
// that pick several things for one listing pass a differently mixed hash each time, so the picks
// don't move in step.
template <typename T, size_t N>
const T &pick(const T (&array)[N], quint64 h)
{
    return array[h % N];
}

// A Saturday the 15th becomes Monday the 17th and a Sunday moves one day; a weekday is returned
// unchanged.
QDate nextWeekdayDate(QDate date)
{
    while (date.dayOfWeek() > 5)
        date = date.addDays(1);
    return date;
}

// Knows weekends only, not exchange holidays. Qt numbers an invalid date's weekday 0, which passes
// here, so a caller that may hold an invalid date must test that first.
bool isWeekday(const QDate &date)
{
    return date.dayOfWeek() <= 5;
}

QDate monthEnd(const QDate &date)
{
    return QDate(date.year(), date.month(), date.daysInMonth());
}

// In June closedBy falls in May or June, closedMonth is 3 and the name is the First Quarter. Up to
// 10 January the ten days lead back into December, giving 9 and last year's Third Quarter; from 11
// January closedMonth is 0 and last year's Fourth Quarter is named.
QString quarterName(const QDate &date)
{
    // The latest quarter that companies report on this date: the last one
    // that closed more than a few days before.
    const QDate closedBy = date.addDays(-10);
    const int closedMonth = ((closedBy.month() - 1) / 3) * 3; // 0 when no quarter of this year has closed
    // Only the month and year are read below, so the day of the month doesn't matter.
    const QDate reported = closedMonth == 0 ? QDate(closedBy.year() - 1, 12, 31) : QDate(closedBy.year(), closedMonth, 1);
    static const char *const names[] = {"First Quarter", "Second Quarter", "Third Quarter", "Fourth Quarter"};
    return QStringLiteral("%1 %2").arg(QLatin1String(names[(reported.month() - 1) / 3])).arg(reported.year());
}

// The C locale keeps the decimal point the same whatever locale the machine runs under.
QString money(double value, int decimals = 2)
{
    return QLocale::c().toString(value, 'f', decimals);
}

// Counts as an American newswire writes them: 12,816.
QString count(qint64 value)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(value);
}

// Joins the letters and digits of the first two words: "Acme Corp. Holdings" gives "acmecorp". A
// word of punctuation alone still counts as one of the two and adds nothing.
QString slugOf(const QString &name)
{
    QString slug;
    const QStringList words = name.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < words.size() && i < 2; ++i) {
        for (const QChar c : words.at(i)) {
            if (c.isLetterOrNumber())
                slug.append(c);
        }
    }
    return slug;
}

// Written to fit a sentence such as "trades on the ...", including the fallback for codes it
// doesn't know.
QString exchangeName(const QString &marketCode)
{
    if (marketCode == QLatin1String("NSD"))
        return QStringLiteral("Nasdaq Stock Market");
    if (marketCode == QLatin1String("NYE"))
        return QStringLiteral("New York Stock Exchange");
    if (marketCode == QLatin1String("ARCA"))
        return QStringLiteral("NYSE Arca");
    if (marketCode == QLatin1String("AMX"))
        return QStringLiteral("NYSE American");
    return QStringLiteral("over-the-counter market");
}

} // namespace

// The values index forms[], are hashed into a filing's arrival time and form the last digit of its
// accession number. Reordering them changes existing numbers, and more than ten forms would not
// fit in that digit.
enum MarketContent::Form : quint8 {
    TenK,
    TenQ,
    EightK,
    FormFour,
    ProxyStatement,
    ThirteenG,
    FundReport,
    Prospectus,
    FormCount,
};

namespace {
struct FormInfo
{
    const char *type;
    const char *group;
    const char *description;
};

// One row per MarketContent::Form value, in the same order, since the value is used directly as
// the index.
const FormInfo forms[] = {
    {"10-K", "Annual Reports", "Annual report [Section 13 and 15(d), not S-K Item 405]"},
    {"10-Q", "Quarterly Reports", "Quarterly report [Sections 13 or 15(d)]"},
    {"8-K", "Current Reports", "Current report"},
    {"4", "Insider Transactions", "Statement of changes in beneficial ownership of securities"},
    {"DEF 14A", "Proxy Statements", "Definitive proxy statement"},
    {"SC 13G/A", "Ownership", "Amended statement of acquisition of beneficial ownership by individuals"},
    {"N-CSR", "Fund Reports", "Certified shareholder report of registered management investment companies"},
    {"497K", "Prospectuses", "Summary prospectus for certain open-end management investment companies"},
};

const char *const eightKItems[] = {"items 2.02 and 9.01", "items 5.02 and 9.01", "item 8.01", "items 1.01, 2.03 and 9.01",
                                   "item 7.01", "items 5.07"};
} // namespace

// One news entry without its text: listing indexes and random bits are enough to rebuild the
// headline, which keeps a cached day of thousands of entries small.
struct MarketContent::Slot
{
    qint64 arrival = 0; // ms since the epoch
    // Indexes into m_listings. The first symbolCount are valid and differ from one another; the
    // rest stay -1 and must not be looked up.
    qint32 listings[3] = {-1, -1, -1};
    quint8 symbolCount = 0;
    bool filing = false;
    // A Form value, meaningful only when filing is set.
    quint8 form = 0;
    // Random bits that choose the template, the newswire and the figures in the headline.
    quint32 variant = 0;
};

struct MarketContent::Day
{
    QDate date;
    int number = 0;
    // Sorted by arrival. The position is part of the item's id, so the order must not change once
    // the day is built.
    QVector<Slot> entries;
};

// Reads the directory here and keeps only copies, so the directory isn't needed after
// construction.
MarketContent::MarketContent(const ListingDirectory &directory)
    : m_listings(directory.entries())
    , m_seed(directory.seed())
    , m_sessions(directory.sessions())
{
    prepare();
}

// Sets no sessions, so moveAt() knows no price moves and headlineFor() leaves out the rise and
// fall templates.
MarketContent::MarketContent(QVector<Listing> listings, quint64 seed)
    : m_listings(std::move(listings))
    , m_seed(seed)
{
    prepare();
}

MarketContent::~MarketContent() = default;

// Fills the tables that run parallel to m_listings and the symbol lookup. Both constructors call
// it, and the other methods read these tables without checking that they are filled.
void MarketContent::prepare()
{
    double total = 0;
    m_cumulativeActivity.reserve(m_listings.size());
    m_fiscalYearEnd.reserve(m_listings.size());
    m_cik.reserve(m_listings.size());
    QSet<quint32> usedCiks;
    for (int i = 0; i < m_listings.size(); ++i) {
        const Listing &listing = m_listings.at(i);
        // Keyed in upper case to match indexOfSymbol(). If a symbol occurs twice, the later
        // listing replaces the earlier one in the lookup.
        m_indexOfSymbol.insert(listing.symbol.toUpper(), i);
        // A negative activity counts as 0, which keeps the running total from falling; the binary
        // search in pickListing() needs it in ascending order.
        total += std::max(0.0f, listing.activity);
        m_cumulativeActivity.append(total);

        // Most companies close their books in December, the rest at the end
        // of another quarter.
        const quint64 h = listingHash(i, SaltQuarter);
        static const quint8 otherEnds[] = {3, 6, 9};
        // All the possible months are multiples of 3, so each company's quarters end with the
        // calendar quarters and only the month of the annual report differs.
        m_fiscalYearEnd.append(unit(h) < 0.7 ? 12 : otherEnds[(h >> 20) % 3]);

        // A number already taken moves up to the next free one. The numbers must be unique because
        // filing() finds the listing by this number alone.
        quint32 cik = quint32(between(listingHash(i, SaltFiler), 1000000, 1999999));
        while (usedCiks.contains(cik))
            ++cik;
        usedCiks.insert(cik);
        m_cik.append(cik);
    }
}

// Built once and shared by all callers. Days, midnights and trading hours in this class are all
// taken in this zone.
QTimeZone MarketContent::newYork()
{
    static const QTimeZone zone(QByteArrayLiteral("America/New_York"));
    return zone;
}

int MarketContent::listingCount() const
{
    return m_listings.size();
}

// The index must lie in 0 to listingCount() - 1; a -1 from indexOfSymbol() has to be caught
// before.
const MarketContent::Listing &MarketContent::listing(int index) const
{
    return m_listings.at(index);
}

// Ignores case and surrounding spaces. Returns -1 for an unknown symbol, which callers test before
// indexing.
int MarketContent::indexOfSymbol(const QString &symbol) const
{
    return m_indexOfSymbol.value(symbol.trimmed().toUpper(), -1);
}

// A draw that doesn't depend on the day, for traits that stay with the listing. It uses the
// position in the list, not the symbol, so reordering the listings gives them other traits.
quint64 MarketContent::listingHash(int index, quint64 salt) const
{
    return hash(m_seed, {quint64(index), salt});
}

int MarketContent::dayNumber(const QDate &date)
{
    return int(dayZero.daysTo(date));
}

QDate MarketContent::dateOfDay(int number)
{
    return dayZero.addDays(number);
}

// At 02:00 UTC New York is still on the evening before, so the UTC date would pick the wrong day
// of news.
QDate MarketContent::newYorkDate(const QDateTime &moment) const
{
    return moment.toTimeZone(newYork()).date();
}

// Picks a listing in proportion to its activity for a u between 0 and 1. Activities 1, 0 and 3 add
// up to 1, 1, 4: u = 0.2 gives target 0.8 and index 0, u = 0.25 gives target 1 and index 2.
// upper_bound passes over the middle listing, which adds nothing. Returns -1 without listings.
int MarketContent::pickListing(double u) const
{
    if (m_cumulativeActivity.isEmpty())
        return -1;
    const double target = u * m_cumulativeActivity.last();
    const auto it = std::upper_bound(m_cumulativeActivity.cbegin(), m_cumulativeActivity.cend(), target);
    // Covers a target that no running total exceeds, as when all activities are 0: the search then
    // ends past the last listing.
    return std::min(int(it - m_cumulativeActivity.cbegin()), m_cumulativeActivity.size() - 1);
}

// What every listing's filing rules need to know about one day, worked out
// once per day rather than once per listing: the day and the period ends
// whose reports may fall due on it, as day numbers.
struct MarketContent::FilingCalendar
{
    int day = 0;
    bool weekday = false;
    int year = 0;
    struct PeriodEnd
    {
        int day;
        int month;
    };
    QVector<PeriodEnd> quarterEnds;  // month ends one to six months back
    QVector<PeriodEnd> halfYearEnds; // June and December ends one to four months back
    int thirteenGDay = -1;           // February 1, when the day is in the first half of February
};

namespace {
// Day numbers count from 2000-01-01, a Saturday.
int weekdayOf(int day)
{
    // Day 0 gives 5 % 7 + 1 = 6, Saturday. The second remainder serves days before 2000, where C++
    // yields a negative one: day -6 gives -1, then 6, then 7, Sunday.
    return ((day + 5) % 7 + 7) % 7 + 1; // 1 Monday .. 7 Sunday
}

// nextWeekdayDate() on plain day numbers, so the filing rules run for each listing without QDate
// arithmetic.
int nextWeekday(int day)
{
    const int weekday = weekdayOf(day);
    return weekday == 6 ? day + 2 : weekday == 7 ? day + 1 : day;
}
}

MarketContent::FilingCalendar MarketContent::filingCalendar(const QDate &date)
{
    FilingCalendar calendar;
    calendar.day = dayNumber(date);
    calendar.weekday = isWeekday(date);
    calendar.year = date.year();
    // Six months back is enough: the latest paper, a proxy statement, comes at most 74 + 2 + 39 +
    // 2 = 117 days after the year's end. The current month can be left out because no report is
    // due sooner than 30 days after its period.
    for (int back = 1; back <= 6; ++back) {
        const QDate end = monthEnd(date.addMonths(-back));
        calendar.quarterEnds.append({dayNumber(end), end.month()});
        // Picks June and December. A fund report is due at most 60 + 9 + 2 = 71 days after these,
        // well within four months.
        if (back <= 4 && end.month() % 6 == 0)
            calendar.halfYearEnds.append({dayNumber(end), end.month()});
    }
    // The filing day is February 1 plus 0 to 9 days, plus up to two for a weekend, so it can't be
    // later than the 12th.
    if (date.month() == 2 && date.day() <= 14)
        calendar.thirteenGDay = dayNumber(QDate(date.year(), 2, 1));
    return calendar;
}

// For one listing on one day. It builds a calendar per call, so loops over all listings build the
// calendar once and call the other overload.
QVector<MarketContent::Form> MarketContent::formsFiledOn(int index, const QDate &date) const
{
    QVector<Form> filed;
    formsFiledOn(index, filingCalendar(date), filed);
    return filed;
}

// Works backwards from the day: for each period that ended recently it recomputes the due date and
// tests whether that is today. Appends to filed without clearing it, and adds nothing at weekends.
// Indices file nothing.
void MarketContent::formsFiledOn(int index, const FilingCalendar &calendar, QVector<Form> &filed) const
{
    if (!calendar.weekday)
        return;
    const int day = calendar.day;
    // A separate draw for each listing, salt and day; 30 per thousand is 3 percent of weekdays.
    const auto chance = [&](quint64 salt, int perThousand) {
        return hash(m_seed, {quint64(index), salt, quint64(day)}) % 1000 < quint64(perThousand);
    };

    const Kind kind = m_listings.at(index).kind;
    if (kind == Kind::Company) {
        const int yearEnd = m_fiscalYearEnd.at(index);
        // Reports are due a month or two after each quarter closes, the
        // proxy statement a month after the annual report.
        for (const FilingCalendar::PeriodEnd &end : calendar.quarterEnds) {
            // quarterEnds holds every month end, and this keeps those a multiple of three months
            // from the fiscal year end. For a December year end, March gives 3 and stays, April
            // gives 4 and is skipped.
            if ((end.month - yearEnd + 12) % 3 != 0)
                continue;
            const bool annual = end.month == yearEnd;
            // Hashed with the period's end rather than the day being tested, so each day that asks
            // works out the same due date and the report appears exactly once.
            const quint64 h = hash(m_seed, {quint64(index), SaltQuarter, quint64(end.day)});
            // For a quarterly report with h % 12 = 5 the date is 35 days after the quarter's end;
            // if that is a Sunday, the report is filed on the Monday, day 36.
            const int report = nextWeekday(end.day + (annual ? 55 + int(h % 20) : 30 + int(h % 12)));
            if (report == day)
                filed.append(annual ? TenK : TenQ);
            // Counted from the annual report's own filing day, after its move past a weekend.
            if (annual && nextWeekday(report + 30 + int((h >> 16) % 10)) == day)
                filed.append(ProxyStatement);
        }
        if (chance(SaltEightK, 30))
            filed.append(EightK);
        if (chance(SaltFour, 50))
            filed.append(FormFour);
        if (calendar.thirteenGDay >= 0) {
            const quint64 h = hash(m_seed, {quint64(index), SaltThirteenG, quint64(calendar.year)});
            // An even hash files this year, an odd one doesn't. Hashing the year fixes the choice
            // and the day for the whole window.
            if (h % 2 == 0 && nextWeekday(calendar.thirteenGDay + int((h >> 8) % 10)) == day)
                filed.append(ThirteenG);
        }
    } else if (kind == Kind::Fund) {
        for (const FilingCalendar::PeriodEnd &end : calendar.halfYearEnds) {
            const quint64 h = hash(m_seed, {quint64(index), SaltFundReport, quint64(end.day)});
            if (nextWeekday(end.day + 60 + int(h % 10)) == day)
                filed.append(FundReport);
        }
        if (chance(SaltProspectus, 15))
            filed.append(Prospectus);
    }
}

// Describes a filing without checking that it was made; callers take the form from formsFiledOn()
// first. For filer 1234567, day 164 of 2024 and an 8-K, whose Form value is 2, the accession
// number is 0001234567-24-001642.
MarketContent::Filing MarketContent::makeFiling(int index, const QDate &date, Form form) const
{
    const FormInfo &info = forms[form];
    Filing filing;
    filing.date = date;
    filing.type = QString::fromLatin1(info.type);
    filing.group = QString::fromLatin1(info.group);
    filing.description = QString::fromLatin1(info.description);
    if (form == EightK) {
        // The extra 1 makes this a different draw from the one that decided whether an 8-K was
        // filed at all.
        const quint64 h = hash(m_seed, {quint64(index), SaltEightK, quint64(dayNumber(date)), 1});
        filing.description += QStringLiteral(", ") + QString::fromLatin1(pick(eightKItems, h));
    }
    // Filer number, two-digit year, then the day of the year and the form:
    // unique per filing, and enough to find the filing again.
    filing.accession = QStringLiteral("%1-%2-%3")
                           .arg(m_cik.at(index), 10, 10, QLatin1Char('0'))
                           .arg(date.year() % 100, 2, 10, QLatin1Char('0'))
                           .arg(date.dayOfYear() * 10 + int(form), 6, 10, QLatin1Char('0'));
    return filing;
}

// Lists filings newest first by running the filing rules for each day of the window. An unknown
// symbol, or a start after the end, gives an empty list.
QVector<MarketContent::Filing> MarketContent::filings(const QString &symbol, QDate start, QDate end,
                                                       const QDate &today) const
{
    QVector<Filing> result;
    const int index = indexOfSymbol(symbol);
    if (index < 0)
        return result;
    // An end in the future is cut to today, so filings not yet made don't show up.
    const QDate last = end.isValid() ? std::min(end, today) : today;
    // Without a start the window is the year before its last day.
    QDate first = start.isValid() ? start : last.addYears(-1);
    // A window of decades would only make the answer slow.
    first = std::max(first, last.addYears(-10));
    for (QDate date = last; date >= first; date = date.addDays(-1)) {
        for (const Form form : formsFiledOn(index, date))
            result.append(makeFiling(index, date, form));
    }
    return result;
}

// Takes an accession number apart and runs the filing rules again, since no list of filings is
// kept. Returns nothing for a malformed number, an unknown filer, or a filing the rules don't
// produce.
std::optional<std::pair<int, MarketContent::Filing>> MarketContent::filing(const QString &accession) const
{
    const QStringList parts = accession.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return std::nullopt;
    bool ok[3] = {};
    const quint32 cik = parts.at(0).toUInt(&ok[0]);
    // Two digits carry the year, so the numbers can stand only for 2000 to 2099.
    const int year = 2000 + parts.at(1).toInt(&ok[1]);
    const int sequence = parts.at(2).toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2])
        return std::nullopt;
    const int index = m_cik.indexOf(cik);
    const int form = sequence % 10;
    // Sequence 1642 is form 2 on day 164, which is January 1 plus 163 days. Day 0, or day 366 of a
    // common year, lands in another year and is turned down by the year test below.
    const QDate date = QDate(year, 1, 1).addDays(sequence / 10 - 1);
    if (index < 0 || form >= FormCount || date.year() != year)
        return std::nullopt;
    // A number can be well formed and still name a filing that was never made; only those the
    // rules give for that day are accepted.
    if (!formsFiledOn(index, date).contains(Form(form)))
        return std::nullopt;
    return std::make_pair(index, makeFiling(index, date, Form(form)));
}

// Returns the day from the cache or builds it. The result is shared and const, so a caller can go
// on reading a day that another thread has meanwhile dropped from the cache.
std::shared_ptr<const MarketContent::Day> MarketContent::day(const QDate &date) const
{
    const int number = dayNumber(date);
    {
        std::lock_guard<std::mutex> lock(m_cacheMutex);
        const auto found = m_days.constFind(number);
        if (found != m_days.cend()) {
            // m_dayOrder runs from least to most recently used; a hit moves the day to the end so
            // that it is dropped last.
            m_dayOrder.removeOne(number);
            m_dayOrder.append(number);
            return found.value();
        }
    }
    // Built outside the lock: two threads may build the same day, and both
    // get the same result.
    std::shared_ptr<const Day> built = buildDay(date);
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    // Another thread may have stored the day while this one was building it. Its copy then stays,
    // and the day isn't entered twice in m_dayOrder.
    if (!m_days.contains(number)) {
        m_days.insert(number, built);
        m_dayOrder.append(number);
        while (m_dayOrder.size() > CACHED_DAYS)
            m_days.remove(m_dayOrder.takeFirst());
    }
    return m_days.value(number);
}

// Depends only on the date, the seed and the listings' data. That must stay so: a dropped day is
// built again later, and ids already handed out have to find the same entries.
std::shared_ptr<const MarketContent::Day> MarketContent::buildDay(const QDate &date) const
{
    auto day = std::make_shared<Day>();
    day->date = date;
    day->number = dayNumber(date);
    if (m_listings.isEmpty())
        return day;

    const QTimeZone zone = newYork();
    const qint64 dayStart = QDateTime(date, QTime(0, 0), zone).toMSecsSinceEpoch();
    // Measured from midnight to midnight, because a day on which the clocks change has 23 or 25
    // hours.
    const qint64 dayLength = QDateTime(date.addDays(1), QTime(0, 0), zone).toMSecsSinceEpoch() - dayStart;
    const auto at = [&](double hours) {
        // Held to the day's last second, so an hour near 24 can't slip into the next day when the
        // day is short.
        const qint64 offset = std::min(qint64(hours * 3600000.0), dayLength - 1000);
        return dayStart + offset / 1000 * 1000; // whole seconds, as the vendor dates news
    };

    // Newswires publish around the clock, most of it before and during the
    // session, and much less at weekends.
    int regular = std::clamp(m_listings.size() / 5, 240, 3000);
    // 1,000 listings give 200, raised to the minimum of 240 on a weekday and cut to 48 at a
    // weekend.
    if (!isWeekday(date))
        regular /= 5;
    // The market wire keeps headlines coming between the workstation's polls.
    const QVector<qint64> wire = NewsFeed::wireArrivals(date, zone, m_seed);
    // With fewer than three listings an entry can't name three different ones.
    const int maxSymbols = std::min(3, m_listings.size());
    // The first regular entries get a drawn time, those after them the wire's times; everything
    // else is drawn alike for both.
    for (int k = 0; k < regular + wire.size(); ++k) {
        const quint64 h = hash(m_seed, {SaltNews, quint64(day->number), quint64(k)});
        const double u = unit(h);
        // Spreads u over the day piece by piece: a tenth before 6:00, three tenths up to 9:30,
        // four tenths until 16:00, the rest up to midnight. u = 0.6 is halfway through the third
        // piece, 9.5 + 3.25 = 12.75, or 12:45.
        double hours;
        if (u < 0.10)
            hours = 6.0 * (u / 0.10);
        else if (u < 0.40)
            hours = 6.0 + 3.5 * ((u - 0.10) / 0.30);
        else if (u < 0.80)
            hours = 9.5 + 6.5 * ((u - 0.40) / 0.40);
        else
            hours = 16.0 + 8.0 * ((u - 0.80) / 0.20);

        Slot slot;
        slot.arrival = k < regular ? at(hours) : wire.at(k - regular);
        const double v = unit(mix(h ^ 1));
        slot.symbolCount = quint8(std::min(maxSymbols, v < 0.78 ? 1 : v < 0.92 ? 2 : 3));
        for (int s = 0; s < slot.symbolCount; ++s) {
            int listing = pickListing(unit(mix(h ^ (2 + quint64(s)))));
            // Draws again while the listing is already in the entry. The offsets from 100 on, 16
            // per symbol, keep these draws apart from the first ones.
            for (int retry = 0; retry < 16 && std::count(slot.listings, slot.listings + s, listing) > 0; ++retry)
                listing = pickListing(unit(mix(h ^ (100 + quint64(s) * 16 + quint64(retry)))));
            // Where few listings hold nearly all the activity the retries may run out; the entry
            // then keeps the symbols it has. The first symbol has nothing to collide with, so at
            // least one remains.
            if (std::count(slot.listings, slot.listings + s, listing) > 0) {
                slot.symbolCount = quint8(s);
                break;
            }
            slot.listings[s] = listing;
        }
        slot.variant = quint32(mix(h ^ 4));
        day->entries.append(slot);
    }

    // Every filing of the day also runs as a headline, once the filing agent
    // has passed it on.
    const FilingCalendar calendar = filingCalendar(date);
    QVector<Form> filed;
    for (int i = 0; i < m_listings.size(); ++i) {
        // formsFiledOn() only appends, so without this a listing would also get the forms of those
        // before it.
        filed.clear();
        formsFiledOn(i, calendar, filed);
        for (const Form form : qAsConst(filed)) {
            const quint64 h = hash(m_seed, {SaltFiling, quint64(i), quint64(day->number), quint64(form)});
            Slot slot;
            // Between 6:00 and 20:00 on the day of filing.
            slot.arrival = at(6.0 + 14.0 * unit(h));
            slot.filing = true;
            slot.form = form;
            slot.symbolCount = 1;
            slot.listings[0] = i;
            slot.variant = quint32(h >> 32);
            day->entries.append(slot);
        }
    }

    // Arrivals are whole seconds, so ties are common. A stable sort keeps tied entries in the
    // order they were generated, and with it their positions and ids, on each rebuild.
    std::stable_sort(day->entries.begin(), day->entries.end(),
                     [](const Slot &a, const Slot &b) { return a.arrival < b.arrival; });
    // Position + 1 must stay below DAY_STRIDE, or the id would read as one of the next day. The
    // latest entries are cut.
    if (day->entries.size() >= DAY_STRIDE)
        day->entries.resize(int(DAY_STRIDE - 1));
    return day;
}

// The listing's change in percent since the previous close, as known at the given moment, or
// nothing when the directory doesn't know that day.
std::optional<double> MarketContent::moveAt(int index, const QDate &date, qint64 when) const
{
    // Sessions run newest first: 0 is the day with a price path, k the one whose change is
    // sessionChanges[k - 1].
    const int session = m_sessions.indexOf(date);
    if (session < 0)
        return std::nullopt;
    // Before the open the day has no move of its own yet.
    const QTime time = QDateTime::fromMSecsSinceEpoch(when, newYork()).time();
    if (time < TRADING_HOURS_START_TIME)
        return std::nullopt;
    const Listing &listing = m_listings.at(index);
    if (session == 0) {
        if (!listing.path.isKnown() || listing.price <= 0)
            return std::nullopt;
        // A previous close of 50 and a path price of 51 give +2.0.
        return (listing.path.priceAt(time) / double(listing.price) - 1.0) * 100.0;
    }
    // Older sessions have one figure each, so a headline from any hour of trading tells the whole
    // session's change.
    if (session - 1 >= listing.sessionChanges.size())
        return std::nullopt;
    return double(listing.sessionChanges.at(session - 1));
}

// Builds the text from the slot alone. The move is taken at the slot's arrival, not at the time of
// the query, so a headline reads the same each time it is asked for.
QString MarketContent::headlineFor(const Slot &slot, const QDate &date) const
{
    const Listing &first = m_listings.at(slot.listings[0]);
    if (slot.filing) {
        const FormInfo &info = forms[slot.form];
        QString description = QString::fromLatin1(info.description);
        if (slot.form == EightK)
            description = makeFiling(slot.listings[0], date, EightK).description;
        // For an 8-K the description comes from makeFiling(), so the headline names the same items
        // as the list of filings.
        return QStringLiteral("Form %1 - %2").arg(QLatin1String(info.type), description);
    }

    const bool fund = first.kind != Kind::Company;
    // A mover headline only when the listing did move that way by then.
    const std::optional<double> move = moveAt(slot.listings[0], date, slot.arrival);
    // 0 rules out both mover templates. A move of -1.2 gives -1 and admits only the falling one;
    // +0.3 is too small and gives 0.
    const int direction = !move || std::abs(*move) < smallestMove ? 0 : *move > 0 ? +1 : -1;
    QVector<const Template *> candidates;
    for (const Template &candidate : templates) {
        // The fund flag counts only for entries with one symbol. The templates for two and three
        // are marked as company ones, and an entry whose first listing is a fund would otherwise
        // find none.
        if (candidate.symbols == slot.symbolCount && (slot.symbolCount > 1 || candidate.fund == fund)
            && (candidate.move == 0 || candidate.move == direction))
            candidates.append(&candidate);
    }
    // Also keeps the remainder below from dividing by zero.
    if (candidates.isEmpty())
        return first.companyName;
    const quint64 h = slot.variant;
    QString text = QString::fromLatin1(candidates.at(int(h % quint64(candidates.size())))->text);

    const double price = first.price > 0 ? first.price : 20.0;
    // Replaces each occurrence of the token and does nothing when the template lacks it, so all
    // tokens can be filled for any template.
    const auto fill = [&text](const char *token, const QString &value) {
        text.replace(QLatin1String(token), value);
    };
    fill("{company2}", slot.symbolCount > 1 ? m_listings.at(slot.listings[1]).companyName : QString());
    fill("{company}", first.companyName);
    fill("{symbol3}", slot.symbolCount > 2 ? m_listings.at(slot.listings[2]).symbol : QString());
    fill("{symbol2}", slot.symbolCount > 1 ? m_listings.at(slot.listings[1]).symbol : QString());
    fill("{symbol}", first.symbol);
    fill("{quarter}", quarterName(date));
    // Without its sign, since the template's wording says rise or fall. The value is empty only
    // when no mover template could have been chosen.
    fill("{move}", move ? money(std::abs(*move), 1) : QString());
    fill("{pct}", money(1.0 + 24.0 * unit(mix(h ^ 11)), 1));
    // At a price of 50 the cap is 0.60, so the dividend lies between 0.05 and 0.65; for dear
    // shares it ends at 1.55.
    fill("{dividend}", money(0.05 + std::min(price * 0.012, 1.5) * unit(mix(h ^ 12))));
    fill("{millions}", QString::number(between(mix(h ^ 13), 5, 200) * 10));
    fill("{billions}", money(1.0 + 39.0 * unit(mix(h ^ 14)), 1));
    fill("{targetUp}", money(price * (1.1 + 0.3 * unit(mix(h ^ 15)))));
    fill("{targetDown}", money(price * (0.7 + 0.2 * unit(mix(h ^ 16)))));
    fill("{conference}", QString::fromLatin1(pick(conferences, mix(h ^ 17))));
    fill("{city}", QString::fromLatin1(pick(locations, mix(h ^ 18)).city));
    fill("{sector}", first.sector.isEmpty() ? QStringLiteral("Fund") : first.sector);
    fill("{industry}", first.industry.isEmpty() ? QStringLiteral("Operations") : first.industry);
    return text;
}

// Turns one slot into a full item. The position is the index in the sorted day and goes into both
// ids.
MarketContent::NewsItem MarketContent::makeItem(const Day &day, int position) const
{
    const Slot &slot = day.entries.at(position);
    NewsItem item;
    // Counting from 1 leaves 0 free, which newsCache() and headlines() take to mean that the
    // caller has seen nothing yet.
    item.cacheId = qint64(day.number) * DAY_STRIDE + position + 1;
    item.newsId = NEWS_ID_BASE + item.cacheId;
    item.arrival = QDateTime::fromMSecsSinceEpoch(slot.arrival, newYork());
    // Filings are dated by the day they were filed, without a time.
    item.dateTime = slot.filing ? QDateTime(day.date, QTime(0, 0), newYork()) : item.arrival;
    item.secFiling = slot.filing;
    // Shifted so that the newswire isn't tied to the template, which is chosen from the unshifted
    // bits.
    item.source = slot.filing ? SEC_SOURCE : QString::fromLatin1(pick(newswires, slot.variant >> 8));
    item.headline = headlineFor(slot, day.date);
    for (int s = 0; s < slot.symbolCount; ++s)
        item.symbols.append(m_listings.at(slot.listings[s]).symbol);
    return item;
}

// Returns the items that have arrived by now with an id above afterCacheId, newest first. Ids grow
// with arrival time, so a caller can pass the highest id it has seen to get what came after. When
// more than limit are waiting, the oldest are left out.
QVector<MarketContent::NewsItem> MarketContent::newsCache(qint64 afterCacheId, const QDateTime &now, int limit) const
{
    QVector<NewsItem> items;
    if (limit <= 0)
        return items;
    const int today = dayNumber(newYorkDate(now));
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // The cache keeps a week of news; an older id gets what it still holds.
    int firstDay = today - NEWS_CACHE_DAYS;
    // The id's own day is searched again, since later items of that day may have arrived. Id
    // 892900001 gives 892900000 / 100000 = 8929. Without an id the search covers today and two
    // days before.
    if (afterCacheId > 0)
        firstDay = std::max(firstDay, int((afterCacheId - 1) / DAY_STRIDE));
    else
        firstDay = today - 2;
    for (int number = today; number >= firstDay && items.size() < limit; --number) {
        const std::shared_ptr<const Day> generated = day(dateOfDay(number));
        for (int position = generated->entries.size() - 1; position >= 0 && items.size() < limit; --position) {
            const qint64 cacheId = qint64(number) * DAY_STRIDE + position + 1;
            // Positions run downwards here, so the remaining ids of the day are smaller still.
            if (cacheId <= afterCacheId)
                break;
            // A day is generated whole, including entries whose time is yet to come.
            if (generated->entries.at(position).arrival <= nowMs)
                items.append(makeItem(*generated, position));
        }
    }
    return items;
}

// Returns the arrived items that name at least one of the topics, newest first. Topics are
// symbols; unknown ones are ignored, and with no known one the result is empty.
QVector<MarketContent::NewsItem> MarketContent::headlines(const HeadlineQuery &query, const QDateTime &now) const
{
    QVector<NewsItem> items;
    QSet<int> wanted;
    for (const QString &topic : query.topics) {
        const int index = indexOfSymbol(topic);
        if (index >= 0)
            wanted.insert(index);
    }
    if (wanted.isEmpty())
        return items;

    const QTimeZone zone = newYork();
    const QDate today = newYorkDate(now);
    qint64 upperMs = now.toMSecsSinceEpoch();
    QDate lastDay = today;
    // A past end day counts in full, up to its last millisecond in New York. An end of today or
    // later is held at the present moment.
    if (query.end.isValid() && query.end < today) {
        lastDay = query.end;
        upperMs = QDateTime(query.end.addDays(1), QTime(0, 0), zone).toMSecsSinceEpoch() - 1;
    }
    qint64 lowerMs = std::numeric_limits<qint64>::min();
    QDate firstDay = lastDay.addDays(-LONGEST_LOOK_BACK_DAYS);
    if (query.start.isValid()) {
        lowerMs = QDateTime(query.start, QTime(0, 0), zone).toMSecsSinceEpoch();
        firstDay = std::max(firstDay, query.start);
    }
    // Takes the day out of the id so that the walk stops there instead of going back the full
    // look-back.
    if (query.lastId > 0)
        firstDay = std::max(firstDay, dateOfDay(int((query.lastId - NEWS_ID_BASE - 1) / DAY_STRIDE)));
    const bool bounded = query.start.isValid() || query.lastId > 0;
    // Counts items over all topics together. Without a requested number, a query with a start or a
    // last id gets up to 1000, an open one 100.
    const int limit = query.perTopic > 0 ? query.perTopic : bounded ? 1000 : 100;

    for (QDate date = lastDay; date >= firstDay && items.size() < limit; date = date.addDays(-1)) {
        const std::shared_ptr<const Day> generated = day(date);
        for (int position = generated->entries.size() - 1; position >= 0 && items.size() < limit; --position) {
            const Slot &slot = generated->entries.at(position);
            // Skips rather than stops, because a walk from the newest entry first meets those that
            // are still too late.
            if (slot.arrival > upperMs || slot.arrival < lowerMs)
                continue;
            const qint64 newsId = NEWS_ID_BASE + qint64(generated->number) * DAY_STRIDE + position + 1;
            // The item with lastId itself is still returned, unlike in newsCache(), which starts
            // after the given id.
            if (newsId < query.lastId)
                break;
            bool named = false;
            // Stops at the first match, so an item naming several of the topics is listed once.
            for (int s = 0; s < slot.symbolCount && !named; ++s)
                named = wanted.contains(slot.listings[s]);
            if (named)
                items.append(makeItem(*generated, position));
        }
    }
    return items;
}

// Reverses the id arithmetic of makeItem(). An id whose item lies in the future gives nothing
// until its arrival time has passed.
std::optional<MarketContent::NewsItem> MarketContent::newsItem(qint64 newsId, const QDateTime &now) const
{
    const qint64 cacheId = newsId - NEWS_ID_BASE;
    if (cacheId <= 0)
        return std::nullopt;
    const int number = int((cacheId - 1) / DAY_STRIDE);
    const int position = int((cacheId - 1) % DAY_STRIDE);
    // Checked before day() so that an id far ahead doesn't build and cache a future day.
    if (number > dayNumber(newYorkDate(now)))
        return std::nullopt;
    const std::shared_ptr<const Day> generated = day(dateOfDay(number));
    if (position >= generated->entries.size() || generated->entries.at(position).arrival > now.toMSecsSinceEpoch())
        return std::nullopt;
    return makeItem(*generated, position);
}

// Needs only the item, not the slot it came from: listings are looked up again by symbol and the
// rest is repeated from the profile. An item without a known symbol has its headline as its whole
// story.
QStringList MarketContent::story(const NewsItem &item) const
{
    QStringList paragraphs;
    const QString dateline = QLocale::c().toString(item.dateTime.date(), QStringLiteral("MMMM d, yyyy"));
    QVector<int> indexes;
    for (const QString &symbol : item.symbols) {
        const int index = indexOfSymbol(symbol);
        if (index >= 0)
            indexes.append(index);
    }
    if (indexes.isEmpty())
        return {item.headline};
    const Listing &first = m_listings.at(indexes.first());
    const std::optional<Profile> firstProfile = profile(first.symbol);
    const QString city = firstProfile ? firstProfile->city.toUpper() : QStringLiteral("NEW YORK");

    if (item.secFiling) {
        paragraphs << QStringLiteral("%1, %2 -- %3 (%4: %5) filed a %6 with the U.S. Securities and Exchange "
                                     "Commission.")
                          .arg(city, dateline, first.companyName, first.marketCode, first.symbol, item.headline);
        paragraphs << QStringLiteral("The filing is available in the company's filings list and on the "
                                     "commission's electronic filing system.");
    } else {
        paragraphs << QStringLiteral("%1, %2 -- %3.").arg(city, dateline, item.headline);
        for (const int index : indexes) {
            const Listing &listing = m_listings.at(index);
            paragraphs << QStringLiteral("%1 (%2: %3) last closed at $%4, with an average daily volume of %5 shares.")
                              .arg(listing.companyName, listing.marketCode, listing.symbol, money(listing.price),
                                   count(listing.averageVolume));
        }
        paragraphs << QStringLiteral("Management said the announcement reflects its long-term plan and that it "
                                     "will provide further detail with its next quarterly report.");
    }
    if (firstProfile)
        paragraphs << QStringLiteral("About %1: %2").arg(first.companyName, firstProfile->description);
    paragraphs << QStringLiteral("This release contains forward-looking statements that involve risks and "
                                 "uncertainties; actual results may differ materially.");
    return paragraphs;
}

// Draws each field from its own mix of the listing's hash, so one field can change its range
// without disturbing the others. Nothing here depends on the date, so a listing keeps its profile.
std::optional<MarketContent::Profile> MarketContent::profile(const QString &symbol) const
{
    const int index = indexOfSymbol(symbol);
    if (index < 0)
        return std::nullopt;
    const Listing &listing = m_listings.at(index);
    const quint64 h = listingHash(index, SaltProfile);

    Profile profile;
    profile.company = listing.kind == Kind::Company;
    profile.sector = listing.sector;
    profile.industry = listing.industry;
    // Companies abroad are few; everything else is spread over US cities.
    const int usCities = countOf(locations) - 2;
    // Below 0.06 one bit of the hash chooses between the two rows abroad, 18 and 19; otherwise the
    // hash picks one of the 18 US rows.
    const Location &location = locations[unit(mix(h ^ 1)) < 0.06 ? usCities + int((h >> 7) % 2) : int(h % quint64(usCities))];
    profile.street = QStringLiteral("%1 %2").arg(between(mix(h ^ 2), 1, 9800)).arg(QLatin1String(pick(streets, mix(h ^ 3))));
    profile.city = QString::fromLatin1(location.city);
    profile.state = QString::fromLatin1(location.state);
    profile.country = QString::fromLatin1(location.country);
    profile.postcode = QString::fromLatin1(location.postcode);
    // Postcodes are numbers to the vendor unless they cannot be.
    bool numeric = false;
    const int code = profile.postcode.toInt(&numeric);
    // Converting back catches leading zeros: "60606" survives as a number, "02110" would return as
    // "2110" and stays text, as does "M5J 2T3".
    profile.numericPostcode = numeric && QString::number(code) == profile.postcode;
    // Padded to two digits: a draw of 7 makes "+1 212-555-01" into "+1 212-555-0107".
    profile.telephone = QString::fromLatin1(location.phonePrefix)
        + QStringLiteral("%1").arg(between(mix(h ^ 4), 0, 99), 2, 10, QLatin1Char('0'));
    const QString slug = slugOf(listing.companyName);
    profile.website = QStringLiteral("https://www.%1.example.com").arg(slug);
    profile.email = QStringLiteral("investor.relations@%1.example.com").arg(slug);
    profile.chiefExecutive = QStringLiteral("%1 %2").arg(QLatin1String(pick(firstNames, mix(h ^ 5))),
                                                         QLatin1String(pick(lastNames, mix(h ^ 6))));
    profile.founded = int(between(mix(h ^ 7), 1888, 2016));

    const QString exchange = exchangeName(listing.marketCode);
    if (profile.company) {
        // Staff follows sales, at what a company of the sector sells per
        // head, and stays within what such companies employ.
        const Staffing &sector = staffingOf(listing.sector);
        // The factor runs from exp(-0.25), about 0.78, to exp(0.25), about 1.28, so companies of
        // one sector differ in sales per head.
        const double perEmployee = sector.salesPerEmployee * std::exp(0.5 * (unit(mix(h ^ 8)) - 0.5));
        // Sales of 1 billion at 500,000 per head give 2,000 people.
        profile.employees = std::clamp<qint64>(qint64(double(revenueOf(index)) / perEmployee), 12, sector.largestStaff);
        const QString business = listing.subIndustry.isEmpty() ? listing.industry : listing.subIndustry;
        profile.description
            = QStringLiteral("%1 operates in the %2 industry of the %3 sector and is headquartered in %4. Founded in "
                             "%5, the company serves customers across North America, Europe and Asia through its %6 "
                             "business and employs about %7 people. Its shares trade on the %8 under the symbol %9.")
                  .arg(listing.companyName, listing.industry, listing.sector, profile.city,
                       QString::number(profile.founded), business.toLower(), count(profile.employees), exchange,
                       listing.symbol);
    } else if (listing.kind == Kind::Fund) {
        profile.description
            = QStringLiteral("%1 is an exchange-traded product that seeks investment results corresponding to its "
                             "underlying index. It is rebalanced quarterly, publishes its holdings daily and "
                             "trades on the %2 under the symbol %3.")
                  .arg(listing.companyName, exchange, listing.symbol);
    } else {
        profile.description
            = QStringLiteral("The %1 is a market benchmark calculated throughout the trading session and published "
                             "under the symbol %2. It is not itself traded; funds and derivatives track it.")
                  .arg(listing.companyName, listing.symbol);
    }
    return profile;
}

// Fills as much as the kind of listing has: an index only its 52-week change, a fund no earnings,
// sales or balance figures. Fields that don't apply keep their defaults. The draws numbered 3 and
// 7 are repeated in paysDividends() and revenueOf() and must stay the same there.
std::optional<MarketContent::Statistics> MarketContent::statistics(const QString &symbol, const QDate &today) const
{
    const int index = indexOfSymbol(symbol);
    if (index < 0)
        return std::nullopt;
    const Listing &listing = m_listings.at(index);
    const quint64 h = listingHash(index, SaltStatistics);
    const bool company = listing.kind == Kind::Company;
    const double price = listing.price > 0 ? listing.price : 10.0;

    Statistics s;
    s.kind = listing.kind;
    if (listing.kind == Kind::Index) {
        s.week52Change = std::round((-20.0 + 50.0 * unit(mix(h ^ 2))) * 100.0) / 100.0;
        return s;
    }
    s.marketCap = qint64(price * double(listing.outstandingShares));
    if (company)
        s.revenue = revenueOf(index);
    s.beta = std::round((0.4 + 1.5 * unit(mix(h ^ 1))) * 100.0) / 100.0;
    s.week52Change = std::round((-40.0 + 120.0 * unit(mix(h ^ 2))) * 100.0) / 100.0;
    if (paysDividends(index)) {
        s.dividendYield = std::round((0.5 + 4.0 * unit(mix(h ^ 4))) * 100.0) / 100.0;
        // The yield is in percent, so price times yield is already in cents: 40 at 2.5 percent
        // gives 100, or 1.00 a share.
        s.annualDividend = std::round(price * s.dividendYield) / 100.0;
        s.exDividendDate = nextExDividendDate(index, today);
    }
    if (!company)
        return s;

    // A company with a loss or no earnings shows 0 instead of a negative ratio.
    s.peRatio = listing.eps > 0 ? std::round(price / double(listing.eps) * 100.0) / 100.0 : 0.0;
    s.priceToBook = std::round((0.6 + 8.0 * unit(mix(h ^ 6))) * 100.0) / 100.0;
    s.priceToSales = std::round((0.4 + 9.0 * unit(mix(h ^ 7))) * 100.0) / 100.0;
    s.netIncome = qint64(double(listing.eps) * double(listing.outstandingShares));
    s.profitMargin = s.revenue > 0 ? std::round(double(s.netIncome) / double(s.revenue) * 10000.0) / 100.0 : 0.0;
    // Income over book value equals margin times price-to-book over price-to-sales, so the ratios
    // fit together: 12.5 percent, 4 and 2 give 25 percent.
    s.returnOnEquity = std::round(s.profitMargin * s.priceToBook / std::max(0.1, s.priceToSales) * 100.0) / 100.0;
    s.totalCash = qint64(double(s.revenue) * (0.05 + 0.4 * unit(mix(h ^ 8))));
    s.totalDebt = qint64(double(s.revenue) * 0.8 * unit(mix(h ^ 9)));
    s.currentRatio = std::round((0.7 + 2.5 * unit(mix(h ^ 10))) * 100.0) / 100.0;
    // Multiplying two draws makes small holdings more common than large ones; the most is 25
    // percent.
    s.insiderOwnership = std::round(25.0 * unit(mix(h ^ 11)) * unit(mix(h ^ 12)) * 100.0) / 100.0;
    s.institutionalOwnership = std::round((20.0 + 70.0 * unit(mix(h ^ 13))) * 100.0) / 100.0;

    // Results come out with the quarterly and annual reports.
    const auto reportsOn = [&](const QDate &date) {
        const QVector<Form> filed = formsFiledOn(index, date);
        return filed.contains(TenQ) || filed.contains(TenK);
    };
    // Today counts as the last report and the next is sought from tomorrow. Two reports lie at
    // most about 138 days apart, from a third quarter's after 30 days to an annual one's after 76,
    // so 200 days reach one either way.
    for (QDate date = today; date >= today.addDays(-200) && !s.lastEarningsDate.isValid(); date = date.addDays(-1)) {
        if (reportsOn(date))
            s.lastEarningsDate = date;
    }
    for (QDate date = today.addDays(1); date <= today.addDays(200) && !s.nextEarningsDate.isValid();
         date = date.addDays(1)) {
        if (reportsOn(date))
            s.nextEarningsDate = date;
    }
    return s;
}

qint64 MarketContent::revenueOf(int index) const
{
    // The statistics' own price-to-sales draw, so the profile's staff and the
    // statistics' sales agree.
    const Listing &listing = m_listings.at(index);
    // Price, truncation and rounding repeat those in statistics(), so dividing the market value by
    // these sales leads back to the ratio shown there. That ratio is at least 0.4, so the division
    // is sound.
    const double price = listing.price > 0 ? listing.price : 10.0;
    const double marketCap = double(qint64(price * double(listing.outstandingShares)));
    const double priceToSales = std::round((0.4 + 9.0 * unit(mix(listingHash(index, SaltStatistics) ^ 7))) * 100.0) / 100.0;
    return qint64(marketCap / priceToSales);
}

bool MarketContent::paysDividends(int index) const
{
    // The statistics' own draw, so the figures and the calendar agree.
    return m_listings.at(index).kind != Kind::Index
        && unit(mix(listingHash(index, SaltStatistics) ^ 3)) < 0.6;
}

// The listing's ex-dividend date in the given month, or an invalid date when the month isn't one
// of its four in the year.
QDate MarketContent::exDividendDate(int index, int year, int month) const
{
    const quint64 h = listingHash(index, SaltDividend);
    // h % 3 = 1 means February, May, August and November.
    if (int((month - 1) % 3) != int(h % 3))
        return QDate();
    // Days 1 to 28 exist in every month, and the move past a weekend stays
    // inside it.
    return nextWeekdayDate(QDate(year, month, 1 + int((h >> 8) % 28)));
}

// The first ex-dividend date strictly after the given day. This month's may have passed already
// and the next comes three months later, so looking four months ahead covers the cycle. Invalid
// only if none is found.
QDate MarketContent::nextExDividendDate(int index, const QDate &after) const
{
    for (int months = 0; months <= 4; ++months) {
        // Stepping from the first of the month keeps addMonths() from shortening a 31st.
        const QDate month = QDate(after.year(), after.month(), 1).addMonths(months);
        const QDate date = exDividendDate(index, month.year(), month.month());
        if (date.isValid() && date > after)
            return date;
    }
    return QDate();
}

// Counts a day's events over all listings, for the same day's filings and dividends as the other
// methods give. Weekends and invalid dates have none, and indices are passed over.
MarketContent::EventCounts MarketContent::eventCounts(const QDate &date) const
{
    EventCounts counts;
    if (!date.isValid() || !isWeekday(date))
        return counts;
    const FilingCalendar calendar = filingCalendar(date);
    const quint64 day = quint64(dayNumber(date));
    QVector<Form> filed;
    for (int i = 0; i < m_listings.size(); ++i) {
        const Kind kind = m_listings.at(i).kind;
        if (kind == Kind::Index)
            continue;
        // Counts in ten-thousandths: 4000 is 40 percent on a day with results, 15 is 0.15 percent
        // on other days.
        const auto draw = [&](quint64 salt) { return hash(m_seed, {quint64(i), salt, day}) % 10000; };
        if (kind == Kind::Company) {
            filed.clear();
            formsFiledOn(i, calendar, filed);
            // The same test as for the earnings dates in statistics(), so a company is counted on
            // the day its statistics name.
            const bool reports = filed.contains(TenQ) || filed.contains(TenK);
            counts.earnings += reports ? 1 : 0;
            // Most guidance comes with the results; estimates move after
            // them, and now and then in between.
            counts.guidance += draw(SaltGuidance) < (reports ? 4000u : 15u) ? 1 : 0;
            counts.revisions += draw(SaltRevision) < (reports ? 6000u : 120u) ? 1 : 0;
        }
        counts.splits += draw(SaltSplit) < 4u ? 1 : 0;
        // In a month without a dividend exDividendDate() returns an invalid date, which never
        // equals the valid one asked about.
        if (paysDividends(i) && exDividendDate(i, date.year(), date.month()) == date)
            ++counts.dividends;
    }
    return counts;
}
