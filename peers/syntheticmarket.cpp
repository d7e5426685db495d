/*
 * Simulates a US-style stock market from a seed: listings, daily history, quotes for today and the
 * previous day, a holiday and earnings calendar, and a stream of live events. Construction sets
 * the clock, then the session day, then the listings, then their sessions, because each step reads
 * what the one before stored. History is drawn again from the seed on demand, while live quotes
 * are state that event generation changes in place. A timer or a call to advance rolls the day
 * over and turns a count into trades, quotes, size changes and halts for listings picked by
 * activity.
 */
#include "syntheticmarket.h"

#include "contentrandom.h"

#include <simplelistingfieldenum.h>
#include <technicalconstants.h>
#include <timezone.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <cmath>

using F = SimpleListingFieldEnum;

namespace {

// ---- Counter-based randomness: any value can be drawn again from its
// coordinates, so history and reference data need not be stored or replayed.

using ContentRandom::mix;

// One tag per kind of draw, so that two values of the same listing do not share a random number.
// The numeric values feed the hash: adding a tag anywhere but at the end renumbers the later ones
// and changes the market a seed produces. Keep them below 64, since fieldValues() adds multiples
// of 64 to TagMinutes.
enum Tag : quint64 {
    TagMarket = 1, TagType, TagSector, TagIndustry, TagSubIndustry, TagName, TagNameStyle, TagNameWord,
    TagSuffix, TagSymbol, TagPrice, TagShares, TagFloat, TagTurnover, TagVolatility, TagEps, TagLoss,
    TagShort, TagBarReturn, TagBarGap, TagBarHigh, TagBarLow, TagBarVolume, TagOpen, TagLast, TagHigh,
    TagLow, TagVolume, TagSpread, TagBidSize, TagAskSize, TagMmid, TagHalt, TagEarnings, TagNews,
    TagFilings, TagMinutes, TagLiveListing, TagLiveKind, TagLiveMove, TagLiveSide, TagLiveSize,
    TagLiveHalt, TagSsr, TagPriceClass,
};

// ---- Reference tables.

struct Weighted
{
    const char *text;
    double weight;
};

// Weights are relative. buildListing() scales its draw by their sum, so a row can be added or
// changed without making the table add up to 1.
struct MarketChoice
{
    // The code is what the listing shows as its venue. Several codes can share one market value,
    // so code that must tell ARCA from NYE has to look here and not at the market.
    const char *code;
    int market;
    double weight;
};

// Shares of the listed universe by venue, roughly as US listings spread out.
const MarketChoice kMarkets[] = {
    {"NSD", F::NASDAQ, 0.11}, {"NGS", F::NASDAQ, 0.10}, {"NSC", F::NASDAQ, 0.09},
    {"NYE", F::NYSE, 0.20},   {"ARCA", F::NYSE, 0.12},  {"AMX", F::AMEX, 0.03},
    {"OBB", F::OTCBB, 0.02},  {"OTO", F::PINKSHEETS, 0.32}, {"BATS", F::BATS, 0.01},
};

struct TypeChoice
{
    int type;
    double weight;
};

// These weights add up to 0.993 and not 1, which is fine because the draw is scaled to the table's
// own total.
const TypeChoice kNasdaqTypes[] = {
    {F::RegularSecurities, 0.77}, {F::ETF, 0.08}, {F::A, 0.02}, {F::B, 0.01}, {F::W, 0.03}, {F::U, 0.02},
    {F::R, 0.01}, {F::Y, 0.03}, {F::P, 0.01}, {F::D, 0.01}, {F::Indices, 0.003},
};
const TypeChoice kNyseTypes[] = {
    {F::RegularSecurities, 0.72}, {F::A, 0.03}, {F::B, 0.02}, {F::P, 0.07}, {F::O, 0.01}, {F::N, 0.005},
    {F::M, 0.005}, {F::W, 0.02}, {F::U, 0.02}, {F::Y, 0.05}, {F::S, 0.02}, {F::T, 0.01}, {F::V, 0.005},
    {F::J, 0.005}, {F::Indices, 0.003},
};
const TypeChoice kArcaTypes[] = {{F::ETF, 0.85}, {F::ETN, 0.08}, {F::RegularSecurities, 0.07}};
const TypeChoice kBatsTypes[] = {{F::ETF, 0.90}, {F::ETN, 0.10}};
const TypeChoice kAmexTypes[] = {
    {F::RegularSecurities, 0.70}, {F::ETF, 0.10}, {F::W, 0.05}, {F::U, 0.05}, {F::C, 0.05}, {F::T, 0.05},
};
const TypeChoice kOtcbbTypes[] = {
    {F::RegularSecurities, 0.70}, {F::E, 0.10}, {F::Q, 0.05}, {F::F, 0.10}, {F::Y, 0.05},
};
const TypeChoice kPinkTypes[] = {
    {F::RegularSecurities, 0.52}, {F::F, 0.15}, {F::Y, 0.12}, {F::E, 0.06}, {F::Q, 0.03}, {F::ZorL, 0.03},
    {F::Others, 0.03}, {F::K, 0.01}, {F::J, 0.01}, {F::G, 0.01}, {F::H, 0.005}, {F::I, 0.005},
    {F::P, 0.01}, {F::C, 0.01},
};

// Unused slots at the end of subIndustries are null, and buildListing() counts entries up to the
// first null. Fill the slots from the front and give each row at least one.
struct IndustryRow
{
    const char *industry;
    const char *subIndustries[5];
};

// Sectors with fewer than five industries leave null names at the end, which end the count in
// buildListing(). All eight nameWords must be filled, because the name draw multiplies by a fixed
// 8.
struct SectorRow
{
    const char *name;
    double weight;
    IndustryRow industries[5];
    const char *nameWords[8];
};

// The order matters: buildListing() addresses row 1, its industry 3 and that industry's
// sub-industry 1 directly to reach Financials, Financial Services, Shell Companies. Moving any of
// these entries changes what blank-cheque companies are filed under.
const SectorRow kSectors[] = {
    {"Health Care", 0.18,
     {{"Biotechnology", {"Biotechnology"}},
      {"Pharmaceuticals", {"Pharmaceuticals"}},
      {"Health Care Equipment & Supplies", {"Health Care Equipment", "Health Care Supplies"}},
      {"Health Care Providers & Services", {"Health Care Facilities", "Managed Health Care", "Health Care Services"}},
      {"Life Sciences Tools & Services", {"Life Sciences Tools & Services"}}},
     {"Therapeutics", "Biosciences", "Pharmaceuticals", "Medical", "Health", "Genomics", "Diagnostics", "Bio"}},
    {"Financials", 0.17,
     {{"Banks", {"Regional Banks", "Diversified Banks"}},
      {"Capital Markets", {"Asset Management & Custody Banks", "Investment Banking & Brokerage", "Financial Exchanges & Data"}},
      {"Insurance", {"Property & Casualty Insurance", "Life & Health Insurance", "Reinsurance"}},
      {"Financial Services", {"Transaction & Payment Processing Services", "Shell Companies", "Consumer Finance"}},
      {"Mortgage Real Estate Investment Trusts", {"Mortgage REITs"}}},
     {"Bancorp", "Financial", "Capital", "Bancshares", "Insurance Group", "Holdings", "Trust", "Partners"}},
    {"Information Technology", 0.13,
     {{"Software", {"Application Software", "Systems Software"}},
      {"Semiconductors & Semiconductor Equipment", {"Semiconductors", "Semiconductor Materials & Equipment"}},
      {"IT Services", {"IT Consulting & Other Services", "Internet Services & Infrastructure"}},
      {"Technology Hardware, Storage & Peripherals", {"Technology Hardware, Storage & Peripherals"}},
      {"Electronic Equipment, Instruments & Components", {"Electronic Components", "Electronic Manufacturing Services"}}},
     {"Software", "Technologies", "Systems", "Semiconductor", "Networks", "Micro Devices", "Data", "Logic"}},
    {"Industrials", 0.12,
     {{"Aerospace & Defense", {"Aerospace & Defense"}},
      {"Machinery", {"Industrial Machinery & Supplies & Components", "Construction Machinery & Heavy Transportation Equipment"}},
      {"Ground Transportation", {"Cargo Ground Transportation", "Rail Transportation"}},
      {"Commercial Services & Supplies", {"Environmental & Facilities Services", "Diversified Support Services"}},
      {"Building Products", {"Building Products"}}},
     {"Industries", "Aerospace", "Logistics", "Manufacturing", "Engineering", "Freight", "Controls", "Works"}},
    {"Consumer Discretionary", 0.10,
     {{"Specialty Retail", {"Apparel Retail", "Home Improvement Retail", "Other Specialty Retail"}},
      {"Hotels, Restaurants & Leisure", {"Restaurants", "Casinos & Gaming", "Hotels, Resorts & Cruise Lines"}},
      {"Automobiles & Components", {"Automobile Manufacturers", "Automotive Parts & Equipment"}},
      {"Textiles, Apparel & Luxury Goods", {"Apparel, Accessories & Luxury Goods", "Footwear"}},
      {"Household Durables", {"Homebuilding", "Home Furnishings"}}},
     {"Brands", "Motors", "Apparel", "Restaurants", "Resorts", "Retail", "Homes", "Outfitters"}},
    {"Consumer Staples", 0.04,
     {{"Food Products", {"Packaged Foods & Meats", "Agricultural Products & Services"}},
      {"Beverages", {"Soft Drinks & Non-alcoholic Beverages", "Brewers", "Distillers & Vintners"}},
      {"Household Products", {"Household Products"}},
      {"Consumer Staples Distribution & Retail", {"Food Retail", "Drug Retail"}},
      {"Personal Care Products", {"Personal Care Products"}}},
     {"Foods", "Beverage", "Farms", "Household Products", "Grocers", "Provisions", "Dairy", "Harvest"}},
    {"Energy", 0.06,
     {{"Oil, Gas & Consumable Fuels", {"Oil & Gas Exploration & Production", "Oil & Gas Refining & Marketing", "Oil & Gas Storage & Transportation", "Coal & Consumable Fuels"}},
      {"Energy Equipment & Services", {"Oil & Gas Equipment & Services", "Oil & Gas Drilling"}}},
     {"Energy", "Petroleum", "Resources", "Oil & Gas", "Midstream Partners", "Drilling", "Exploration", "Fuels"}},
    {"Materials", 0.06,
     {{"Metals & Mining", {"Gold", "Copper", "Steel", "Diversified Metals & Mining", "Silver"}},
      {"Chemicals", {"Specialty Chemicals", "Commodity Chemicals", "Fertilizers & Agricultural Chemicals"}},
      {"Containers & Packaging", {"Paper & Plastic Packaging Products & Materials", "Metal, Glass & Plastic Containers"}},
      {"Construction Materials", {"Construction Materials"}}},
     {"Mining", "Gold", "Chemicals", "Materials", "Steel", "Metals", "Minerals", "Lithium"}},
    {"Real Estate", 0.05,
     {{"Equity Real Estate Investment Trusts", {"Office REITs", "Retail REITs", "Multi-Family Residential REITs", "Industrial REITs", "Health Care REITs"}},
      {"Real Estate Management & Development", {"Real Estate Operating Companies", "Real Estate Development", "Real Estate Services"}}},
     {"Realty Trust", "Properties", "REIT", "Residential", "Land", "Realty", "Estates", "Property Trust"}},
    {"Communication Services", 0.05,
     {{"Media", {"Advertising", "Broadcasting", "Publishing", "Cable & Satellite"}},
      {"Entertainment", {"Movies & Entertainment", "Interactive Home Entertainment"}},
      {"Interactive Media & Services", {"Interactive Media & Services"}},
      {"Diversified Telecommunication Services", {"Integrated Telecommunication Services", "Alternative Carriers"}},
      {"Wireless Telecommunication Services", {"Wireless Telecommunication Services"}}},
     {"Media", "Communications", "Entertainment", "Broadcasting", "Interactive", "Telecom", "Studios", "Wireless"}},
    {"Utilities", 0.04,
     {{"Electric Utilities", {"Electric Utilities"}},
      {"Gas Utilities", {"Gas Utilities"}},
      {"Water Utilities", {"Water Utilities"}},
      {"Multi-Utilities", {"Multi-Utilities"}},
      {"Independent Power and Renewable Electricity Producers", {"Renewable Electricity", "Independent Power Producers & Energy Traders"}}},
     {"Power", "Electric", "Utilities", "Water", "Gas", "Renewables", "Energy Services", "Light & Power"}},
};

const char *const kSyllablesHead[] = {
    "Ac", "Al", "Am", "An", "Ar", "As", "Av", "Bel", "Bra", "Cal", "Cam", "Cor", "Cy", "Dal", "Dor", "Dy",
    "El", "En", "Ev", "Fal", "Fen", "Gal", "Gen", "Hal", "Hel", "Hor", "In", "Ir", "Jas", "Kal", "Ken", "Kor",
    "Lan", "Lum", "Lyn", "Mar", "Mer", "Mon", "Nav", "Nex", "Nor", "Nov", "Oak", "Or", "Pal", "Pen", "Per",
    "Quin", "Ral", "Ren", "Ros", "Sal", "Sel", "Sol", "Syn", "Tal", "Ter", "Tor", "Tri", "Ul", "Val", "Ven",
    "Ver", "Vir", "Wes", "Xen", "Yar", "Zan", "Zen", "Bri", "Cre", "Dra", "Gly", "Pro", "Stra", "Thal",
};
const char *const kSyllablesTail[] = {
    "a", "ara", "ax", "eon", "era", "ex", "ia", "ian", "ica", "ion", "is", "ium", "ix", "o", "on", "ora",
    "os", "um", "us", "yx", "ent", "ant", "ity", "ova", "ano", "ello", "ora", "iant", "ada", "ern",
};
const char *const kPlaceNames[] = {
    "Blue Ridge", "Silver Creek", "North Harbor", "Granite Peak", "Red Rock", "Cedar Point", "Pacific",
    "Atlantic", "Great Plains", "Lakeshore", "Summit", "Riverside", "Iron Hill", "Eagle", "Pioneer",
    "Frontier", "Heritage", "Liberty", "Northwind", "Sterling", "Crescent", "Sunbelt", "Bay State",
    "Keystone", "Old Mill", "Prairie", "Westfield", "Harborview", "Tidewater", "Copper Valley",
};
// Repeated entries are the weighting: the draw is even over the ten slots, so "Inc." comes up
// three times in ten.
const char *const kCorporateSuffixes[] = {
    "Inc.", "Inc.", "Inc.", "Corp.", "Corp.", "Co.", "Holdings Inc.", "Group Inc.", "Ltd.", "Corporation",
};
const char *const kForeignSuffixes[] = {"Ltd.", "plc", "AG", "S.A.", "N.V.", "SE", "Limited", "ASA"};
const char *const kFundBrands[] = {
    "Summit", "Anchor", "Keystone", "Meridian", "Harbor", "Pinnacle", "Beacon", "Vantage", "Northstar",
    "Bluewater", "Granite", "Evergreen",
};
const char *const kFundThemes[] = {
    "S&P 500 Equal Weight", "Total Bond Market", "Semiconductor", "Clean Energy", "Dividend Growth",
    "Emerging Markets", "Short-Term Treasury", "Gold Miners", "Biotech", "Regional Banks",
    "High Yield Corporate Bond", "Nasdaq-100 3x Leveraged", "Small Cap Value", "Mid Cap Growth",
    "International Developed", "Real Estate", "Cybersecurity", "Crude Oil", "Natural Gas 2x",
    "Volatility Short-Term Futures", "Municipal Bond", "Aggregate Bond", "Momentum Factor",
    "Low Volatility", "Inverse S&P 500", "China Large Cap", "Robotics & AI", "Water Resources",
};
const char *const kMmids[] = {"NSDQ", "ARCX", "EDGX", "BATS", "NYSE", "IEXG", "MEMX", "CDRG", "GSCO", "VIRT", "SUSQ", "UBSS"};

// Daily volatility, price level and share count by the kind of issue.
struct PriceClass
{
    // The middle of a log-normal spread: half of the class is priced above it and half below,
    // before clamping.
    double medianPrice;
    // Standard deviation of the logarithm of the price. With a median of 38 and a spread of 0.7,
    // one deviation up gives 38 * e^0.7, about 76.5, and one down about 18.9.
    double priceSpread;
    // Typical daily move as a fraction, so 0.02 is 2%. buildListing() varies it per listing.
    double volatility;
    double medianShares;
};

// Indices count as funds here, which gives them a fund-style name, no sector and no halts. Whether
// something can trade at all is decided by its activity, not by this test.
bool isFund(int type)
{
    return type == F::ETF || type == F::ETN || type == F::Indices;
}

// Decides who gets earnings per share, a loss or profit draw and the higher rate of filings.
bool hasOperatingCompany(int type)
{
    return !isFund(type) && type != F::W && type != F::U && type != F::R;
}

// The kind of issue is looked at first and the market only for kinds without a row of their own,
// so an ETF gets the same class on each venue. The last default serves markets that have no case,
// such as BATS.
PriceClass priceClass(int market, int type)
{
    switch (type) {
    case F::ETF:
    case F::ETN:
        return {38, 0.7, 0.012, 15e6};
    case F::Indices:
        return {2500, 0.8, 0.011, 1e6};
    case F::W:
        return {0.45, 1.0, 0.09, 10e6};
    case F::U:
        return {10.3, 0.04, 0.004, 20e6};
    case F::R:
        return {0.15, 0.8, 0.15, 10e6};
    case F::P:
    case F::M:
    case F::N:
    case F::O:
        return {24, 0.15, 0.006, 8e6};
    case F::G:
    case F::H:
    case F::I:
        return {95, 0.2, 0.01, 2e6};
    case F::Q:
        return {0.06, 1.2, 0.12, 150e6};
    case F::E:
        return {0.02, 1.5, 0.10, 400e6};
    default:
        break;
    }
    switch (market) {
    case F::NYSE:
        return {38, 0.95, 0.019, 140e6};
    case F::NASDAQ:
        return {14, 1.25, 0.034, 45e6};
    case F::AMEX:
        return {5, 1.2, 0.04, 25e6};
    case F::OTCBB:
        return {0.8, 1.5, 0.07, 250e6};
    case F::PINKSHEETS:
        // Two kinds on this market get a far higher price level than the rest of it, a median of
        // 16 against 0.3.
        if (type == F::F || type == F::Y)
            return {16, 1.2, 0.025, 400e6};
        return {0.3, 2.2, 0.08, 350e6};
    default:
        return {30, 0.8, 0.012, 15e6};
    }
}

QTimeZone newYorkZone()
{
    static const QTimeZone zone(QByteArrayLiteral("America/New_York"));
    return zone;
}

// Counts n from 1: it finds the first such weekday of the month and adds whole weeks. The third
// Monday of January 2024 starts from the 1st, itself a Monday, and adds 14 days to give the 15th.
QDate nthWeekday(int year, int month, int weekday, int n)
{
    QDate d(year, month, 1);
    while (d.dayOfWeek() != weekday)
        d = d.addDays(1);
    return d.addDays(7 * (n - 1));
}

// Walks back from the last day of the month, at most six steps. May 2024 ends on a Friday, so the
// last Monday is the 27th.
QDate lastWeekday(int year, int month, int weekday)
{
    QDate d(year, month, QDate(year, month, 1).daysInMonth());
    while (d.dayOfWeek() != weekday)
        d = d.addDays(-1);
    return d;
}

// Gregorian Easter by integer arithmetic alone; each division must stay an integer division. For
// 2024, h is 4, l is 5 and m is 0, so h + l + 114 is 123, which gives month 3 and day 30 + 1, that
// is 31 March.
QDate easterSunday(int year)
{
    const int a = year % 19, b = year / 100, c = year % 100, d = b / 4, e = b % 4;
    const int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7, m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
    return QDate(year, month, day);
}

// A fixed-date holiday on a weekend is kept on the nearest weekday; the
// exchange does not move New Year's Day back into December.
QDate observed(const QDate &date, bool allowFriday = true)
{
    // An invalid date stands for "no holiday this year", and holidays() drops it. 4 July 2026 is a
    // Saturday and is kept on Friday the 3rd, while 1 January 2022, also a Saturday, gives none.
    if (date.dayOfWeek() == Qt::Saturday)
        return allowFriday ? date.addDays(-1) : QDate();
    if (date.dayOfWeek() == Qt::Sunday)
        return date.addDays(1);
    return date;
}

// buildSession() asks for one bar more than this, 254 in all. Its deepest read is bar 252, for the
// 252-day window seen from the previous day, so a longer window in the tables below needs a larger
// number here.
constexpr int kSnapshotBars = 253; // one trading year before the previous day, and that day

// Half-way through the regular session: where a market that stands on another
// day than the clock's is put.
const QTime kMidSession(12, 45);

// Shares of a day's volume traded before the open and after the close.
constexpr double kPreMarketShare = 0.03;
constexpr double kAfterHoursShare = 0.02;

// How strongly each quote pulls the price back towards the day's path: the
// price wanders about a tenth of a day's volatility around it.
constexpr double kPathPull = 0.02;

double msOf(const QTime &time)
{
    return double(time.msecsSinceStartOfDay());
}

// The New York time of day on `day` that an instant stands at: midnight when
// the day has not come yet, its last moment when it is over.
QTime timeOnDay(const QDate &day, const QDateTime &newYork)
{
    // Returning midnight makes the callers see a day that has not begun, and the last moment below
    // makes them see a complete one, without their having to compare dates themselves.
    if (newYork.date() < day)
        return QTime(0, 0);
    if (newYork.date() > day)
        return QTime(23, 59, 59, 999);
    return newYork.time();
}

} // namespace

namespace {
// Window lengths that include the day itself, so N days take N - 1 earlier bars. The positions are
// a contract with fieldValues(), which reads slot 0 as the 2-day window and slots 1 to 6 as 5 days
// up to 52 weeks.
const int kHighLowDays[7] = {2, 5, 10, 20, 40, 126, 252};
// Unlike the highs and lows, averages cover N whole days before the snapshot's day and leave the
// day itself out. The order must match the SMA field list in fieldValues().
const int kSmaDays[6] = {5, 10, 15, 20, 30, 60};
// Used for both average volume and average range; the order must match the two field lists in
// fieldValues().
const int kAverageDays[7] = {2, 5, 10, 15, 20, 30, 60};
} // namespace

// Pins the day, so the calendar, the earnings dates and the history do not depend on when it is
// run. The date is a Wednesday and a trading day, and on any other day the clock starts at
// mid-session, so events flow at once.
SyntheticMarket::Options SyntheticMarket::smallUniverse(int listingCount, quint64 seed)
{
    Options options;
    options.seed = seed;
    options.listingCount = listingCount;
    options.eventsPerSecond = 200;
    options.today = QDate(2024, 6, 12);
    return options;
}

SyntheticMarket::SyntheticMarket(QObject *parent)
    : SyntheticMarket(Options(), parent)
{
}

SyntheticMarket::SyntheticMarket(const Options &options, QObject *parent)
    : QObject(parent)
    , opts(options)
{
    // Registering the types lets events travel through queued signal connections, for example to a
    // receiver in another thread.
    qRegisterMetaType<SyntheticMarket::Event>("SyntheticMarket::Event");
    qRegisterMetaType<QVector<SyntheticMarket::Event>>("QVector<SyntheticMarket::Event>");
    // At least one listing is needed, because pickListing() reads the last element of the running
    // totals.
    opts.listingCount = qBound(1, opts.listingCount, MaxListings);
    QElapsedTimer sinceBuilt;
    sinceBuilt.start();
    // The lambda holds copies of the source clock, the pinned day and the started timer and does
    // not touch the object, so the copy that clock() hands out works by itself. It must be set
    // before now() is first called a few lines below.
    marketClock = [source = opts.clock, day = opts.today, sinceBuilt] {
        const QDateTime instant = source ? source() : TimeZone::currentLocalDateTime();
        const QDateTime newYork = instant.toTimeZone(newYorkZone());
        // The real time of day is used when no day is pinned, or when the pinned day happens to be
        // the clock's own New York date.
        if (!day.isValid() || newYork.date() == day)
            return newYork;
        // A pinned day runs on from mid-session at normal speed: 90 seconds after construction the
        // market stands at 12:46:30. Left running long enough, it passes into the after-hours
        // session and then closes.
        return QDateTime(day, kMidSession, newYorkZone()).addMSecs(sinceBuilt.elapsed());
    };
    // Without a pinned day, a start at night or on a weekend stands on the last trading day,
    // already complete. build() reads this date, so it has to come first.
    todayDate = opts.today.isValid() ? opts.today : sessionDayAt(now());
    build();
}

// Hashes the seed and three coordinates into a number from 0 up to but not including 1. The
// nesting makes the order of the coordinates count, so (1, 2) and (2, 1) differ. The top 53 bits
// fill a double exactly. Callers rely on 1 being out of reach: int(u * size) is always a valid
// table index, and log(1 - u) stays finite.
double SyntheticMarket::uniform(quint64 a, quint64 b, quint64 c) const
{
    const quint64 h = mix(opts.seed ^ mix(a * 0x100000001B3ull ^ mix(b * 0xC2B2AE3D27D4EB4Full ^ mix(c))));
    return double(h >> 11) * (1.0 / 9007199254740992.0);
}

// The third coordinate is altered before hashing, so normal() and uniform() called with the same
// arguments do not share a hash.
double SyntheticMarket::normal(quint64 a, quint64 b, quint64 c) const
{
    // Sum of four uniforms, scaled to unit variance: close enough to a normal
    // for prices and volumes, and one hash per draw.
    const quint64 h = mix(opts.seed ^ mix(a * 0x100000001B3ull ^ mix(b * 0xC2B2AE3D27D4EB4Full ^ mix(c ^ 0x5bd1e995))));
    // Each 16-bit part of the hash is one uniform. Their scaled sum lies between 0 and 4 with mean
    // 2 and variance 1/3, so subtracting 2 and multiplying by the square root of 3 gives unit
    // variance. Results stay within about 3.46 either way, which bounds the moves built from them.
    const double sum = double(h & 0xFFFF) + double((h >> 16) & 0xFFFF) + double((h >> 32) & 0xFFFF)
        + double(h >> 48);
    return (sum / 65536.0 - 2.0) * 1.7320508075688772;
}

// Prices from 1 up are rounded to cents and lower ones to hundredths of a cent: 12.3456 becomes
// 12.35 and 0.45678 becomes 0.4568. The result is at least one tick, so a price never rounds to
// zero. The tick follows the price passed in and not the listing's stored tickSize.
float SyntheticMarket::roundToTick(int index, double price) const
{
    Q_UNUSED(index);
    const double tick = price >= 1.0 ? 0.01 : 0.0001;
    return float(std::max(tick, std::round(price / tick) * tick));
}

// Listings are built in index order because a symbol depends on those already taken. A listing
// draws only on its own index and the symbols before it, so a larger universe with the same seed
// begins with the same listings.
void SyntheticMarket::build()
{
    const int count = opts.listingCount;
    listings.resize(count);
    anchors.resize(count);
    idToIndex.reserve(count);
    symbolToIndex.reserve(count);
    QSet<QString> usedSymbols;
    usedSymbols.reserve(count + 1);
    // Read as a placeholder in a text ("$SYM"): never a listing's.
    usedSymbols.insert(QStringLiteral("SYM"));
    for (int i = 0; i < count; ++i)
        buildListing(i, usedSymbols);
    // Needs the complete listings and anchors, since the sessions are computed from them.
    buildSessions();

    // Running totals for the binary search in pickListing(). Activities of 5, 0 and 15 become 5, 5
    // and 20.
    cumulativeActivity.resize(count);
    double total = 0;
    for (int i = 0; i < count; ++i) {
        total += listings[i].activity;
        cumulativeActivity[i] = total;
    }
}

// Fixes everything about a listing that does not change during the day. The steps build on each
// other: venue decides the kinds of issue, kind decides sector, name and symbol suffix, and venue
// and kind together decide price and size. The caller's set of used symbols grows by one.
void SyntheticMarket::buildListing(int i, QSet<QString> &usedSymbols)
{
    Listing &l = listings[i];
    l.id = FirstListingId + i;
    idToIndex.insert(l.id, i);

    // Scaling the draw by the table's total turns relative weights into probabilities.
    auto pick = [this, i](quint64 tag, double total) { return uniform(quint64(i), 0, tag) * total; };

    // Venue.
    double marketTotal = 0;
    for (const auto &m : kMarkets)
        marketTotal += m.weight;
    double u = pick(TagMarket, marketTotal);
    const MarketChoice *market = &kMarkets[0];
    // Walks the table and takes each weight off the draw until it fits. A draw of 0.25 passes NSD
    // (0.11, leaving 0.14) and NGS (0.10, leaving 0.04) and stops at NSC, whose weight is 0.09. If
    // rounding leaves a remainder at the end, the last row stands.
    for (const auto &m : kMarkets) {
        market = &m;
        if (u < m.weight)
            break;
        u -= m.weight;
    }
    l.marketCode = QString::fromLatin1(market->code);
    l.market = market->market;

    // Kind of issue.
    const TypeChoice *types = kNyseTypes;
    int typeCount = int(std::size(kNyseTypes));
    // Tested by code and before the market, because ARCA rows carry the NYSE market value and
    // would otherwise fall through to the NYSE table.
    if (l.marketCode == QLatin1String("ARCA")) {
        types = kArcaTypes;
        typeCount = int(std::size(kArcaTypes));
    } else if (l.market == F::NASDAQ) {
        types = kNasdaqTypes;
        typeCount = int(std::size(kNasdaqTypes));
    } else if (l.market == F::BATS) {
        types = kBatsTypes;
        typeCount = int(std::size(kBatsTypes));
    } else if (l.market == F::AMEX) {
        types = kAmexTypes;
        typeCount = int(std::size(kAmexTypes));
    } else if (l.market == F::OTCBB) {
        types = kOtcbbTypes;
        typeCount = int(std::size(kOtcbbTypes));
    } else if (l.market == F::PINKSHEETS) {
        types = kPinkTypes;
        typeCount = int(std::size(kPinkTypes));
    }
    double typeTotal = 0;
    for (int t = 0; t < typeCount; ++t)
        typeTotal += types[t].weight;
    u = pick(TagType, typeTotal);
    // Set beforehand so that a rounding remainder after the last weight still leaves a valid kind.
    l.stockType = types[typeCount - 1].type;
    for (int t = 0; t < typeCount; ++t) {
        if (u < types[t].weight) {
            l.stockType = types[t].type;
            break;
        }
        u -= types[t].weight;
    }

    // Sector, industry, sub-industry; funds have none.
    const bool fund = isFund(l.stockType);
    const SectorRow *sector = nullptr;
    if (!fund) {
        double sectorTotal = 0;
        for (const auto &s : kSectors)
            sectorTotal += s.weight;
        u = pick(TagSector, sectorTotal);
        sector = &kSectors[0];
        for (const auto &s : kSectors) {
            sector = &s;
            if (u < s.weight)
                break;
            u -= s.weight;
        }
        // Blank-cheque companies issue the units, warrants and rights.
        int industryCount = 0;
        // The bound of 5 stops the scan in rows where each slot is used, since those have no null
        // at the end.
        while (industryCount < 5 && sector->industries[industryCount].industry)
            ++industryCount;
        // The draw is below industryCount, so cutting it to a whole number gives a valid index. It
        // is made before the blank-cheque test, which may replace both sector and industry.
        int industry = int(pick(TagIndustry, industryCount));
        const bool blankCheque = l.stockType == F::W || l.stockType == F::U || l.stockType == F::R;
        if (blankCheque) {
            sector = &kSectors[1];
            industry = 3;
        }
        const IndustryRow &row = sector->industries[industry];
        int subCount = 0;
        while (subCount < 5 && row.subIndustries[subCount])
            ++subCount;
        const int sub = blankCheque ? 1 : int(pick(TagSubIndustry, subCount));
        l.sector = QString::fromLatin1(sector->name);
        l.industry = QString::fromLatin1(row.industry);
        l.subIndustry = QString::fromLatin1(row.subIndustries[qMin(sub, subCount - 1)]);
    } else {
        l.industry = l.stockType == F::ETN ? QStringLiteral("Exchange Traded Note")
                   : l.stockType == F::ETF ? QStringLiteral("Exchange Traded Fund")
                                           : QStringLiteral("Index");
    }

    // Name.
    auto word = [this, i](quint64 tag, const char *const *table, int size) {
        return QString::fromLatin1(table[int(uniform(quint64(i), 1, tag) * size)]);
    };
    QString brand;
    // About three names in ten start with a place; the others join two syllables, such as "Cal"
    // and "ora" to "Calora".
    if (uniform(quint64(i), 0, TagNameStyle) < 0.3) {
        brand = word(TagName, kPlaceNames, int(std::size(kPlaceNames)));
    } else {
        brand = word(TagName, kSyllablesHead, int(std::size(kSyllablesHead)))
            + word(TagNameWord, kSyllablesTail, int(std::size(kSyllablesTail)));
    }
    if (fund) {
        const QString fundBrand = word(TagName, kFundBrands, int(std::size(kFundBrands)));
        const QString theme = word(TagNameWord, kFundThemes, int(std::size(kFundThemes)));
        if (l.stockType == F::Indices)
            l.companyName = QStringLiteral("%1 %2 Index").arg(fundBrand, theme);
        else
            l.companyName = QStringLiteral("%1 %2 %3").arg(fundBrand, theme,
                                                          l.stockType == F::ETN ? QStringLiteral("ETN") : QStringLiteral("ETF"));
        // The symbol below is made from the letters of brand, so for a fund it has to come from
        // the name actually shown and not from the brand drawn earlier.
        brand = fundBrand + theme;
    } else {
        // The 8 is the size of nameWords. The second coordinate of 2 keeps this draw apart from
        // the syllable, which uses the same tag with 1.
        const QString what = QString::fromLatin1(sector->nameWords[int(uniform(quint64(i), 2, TagNameWord) * 8)]);
        const bool foreign = l.stockType == F::F || l.stockType == F::Y;
        const QString suffix = foreign ? word(TagSuffix, kForeignSuffixes, int(std::size(kForeignSuffixes)))
                                       : word(TagSuffix, kCorporateSuffixes, int(std::size(kCorporateSuffixes)));
        l.companyName = QStringLiteral("%1 %2 %3").arg(brand, what, suffix);
        // Replaces the name made above, because the sector's name words do not suit a company
        // without a business.
        if (l.stockType == F::W || l.stockType == F::U || l.stockType == F::R)
            l.companyName = QStringLiteral("%1 Acquisition Corp.").arg(brand);
        switch (l.stockType) {
        case F::Y: l.companyName += QStringLiteral(" ADR"); break;
        case F::A: l.companyName += QStringLiteral(" Class A"); break;
        case F::B: l.companyName += QStringLiteral(" Class B"); break;
        case F::W: l.companyName += QStringLiteral(" Warrants"); break;
        case F::U: l.companyName += QStringLiteral(" Units"); break;
        case F::R: l.companyName += QStringLiteral(" Rights"); break;
        case F::P: l.companyName += QStringLiteral(" 6.375% Series A Preferred"); break;
        case F::O: l.companyName += QStringLiteral(" 5.75% Series B Preferred"); break;
        case F::N: l.companyName += QStringLiteral(" 5.25% Series C Preferred"); break;
        case F::M: l.companyName += QStringLiteral(" 4.95% Series D Preferred"); break;
        case F::G: case F::H: case F::I: l.companyName += QStringLiteral(" Convertible Notes"); break;
        case F::Q: l.companyName += QStringLiteral(" (Debtor-in-Possession)"); break;
        default: break;
        }
    }

    // Symbol: letters from the name, the venue's usual length, and the suffix
    // the kind of issue carries.
    int length = 3;
    // One draw serves whichever venue applies. On the NYSE market 3% get one letter, 22% two and
    // the remaining 75% three.
    const double lu = uniform(quint64(i), 3, TagSymbol);
    if (l.market == F::NASDAQ)
        length = lu < 0.8 ? 4 : 3;
    else if (l.market == F::NYSE)
        length = lu < 0.03 ? 1 : lu < 0.25 ? 2 : 3;
    else if (l.market == F::OTCBB || l.market == F::PINKSHEETS)
        length = 4;
    else
        length = lu < 0.5 ? 3 : 4;
    QString letters;
    // Only A to Z survive, so spaces, digits and signs such as "&" never reach a symbol.
    for (const QChar c : brand.toUpper()) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            letters += c;
    }
    // The first letter is kept even when it is a vowel, so the symbol still starts like the name.
    QString consonants = letters.left(1);
    for (int k = 1; k < letters.size(); ++k) {
        if (!QStringLiteral("AEIOU").contains(letters.at(k)))
            consonants += letters.at(k);
    }
    QString suffix;
    // Here ARCA listings count as listed too, because their market value is NYSE. On these markets
    // the suffix is set off by a dot, while elsewhere a single letter is appended directly.
    const bool listed = l.market == F::NYSE || l.market == F::AMEX;
    switch (l.stockType) {
    case F::A: suffix = listed ? QStringLiteral(".A") : QStringLiteral("A"); break;
    case F::B: suffix = listed ? QStringLiteral(".B") : QStringLiteral("B"); break;
    case F::W: suffix = listed ? QStringLiteral(".WS") : QStringLiteral("W"); break;
    case F::U: suffix = listed ? QStringLiteral(".U") : QStringLiteral("U"); break;
    case F::R: suffix = listed ? QStringLiteral(".RT") : QStringLiteral("R"); break;
    case F::P: suffix = listed ? QStringLiteral(".PR.A") : QStringLiteral("P"); break;
    case F::O: suffix = QStringLiteral(".PR.B"); break;
    case F::N: suffix = QStringLiteral(".PR.C"); break;
    case F::M: suffix = QStringLiteral(".PR.D"); break;
    case F::F: suffix = QStringLiteral("F"); break;
    case F::Y: suffix = QStringLiteral("Y"); break;
    default: break;
    }
    const QString prefix = l.stockType == F::Indices ? QStringLiteral("$") : QString();
    // Three readable tries before random letters. For "Blue Ridge" and three letters they are BLU,
    // then BLR from the consonants, then BLE from the first two letters and the last.
    QStringList candidates{letters.left(length), consonants.left(length)};
    if (letters.size() > length)
        candidates << letters.left(length - 1) + letters.right(1);
    QString symbol;
    for (const QString &candidate : candidates) {
        // The size test rejects names too short for the length. Uniqueness is checked on the
        // complete symbol, so two issues may share their letters if the suffix differs.
        if (candidate.size() == length && !usedSymbols.contains(prefix + candidate + suffix)) {
            symbol = prefix + candidate + suffix;
            break;
        }
    }
    // Keeps the first letter and draws the others until the symbol is free. Starting from three
    // letters, attempts 0 to 39 use three, 40 to 79 four, and later ones five, which is the limit.
    for (quint64 attempt = 0; symbol.isEmpty(); ++attempt) {
        QString candidate = letters.left(1);
        if (candidate.isEmpty())
            candidate = QStringLiteral("Q");
        // A crowded length gives way to a longer symbol.
        const int letterCount = qMin(5, length + int(attempt / 40));
        // Each attempt has a block of eight coordinates and uses at most four of them, so no two
        // attempts share a draw.
        for (int k = 1; k < letterCount; ++k)
            candidate += QChar('A' + int(uniform(quint64(i), 100 + attempt * 8 + quint64(k), TagSymbol) * 26));
        if (!usedSymbols.contains(prefix + candidate + suffix))
            symbol = prefix + candidate + suffix;
    }
    // Must happen before the next listing is built, or that one could take the same symbol.
    usedSymbols.insert(symbol);
    l.symbol = symbol;
    // Stored in upper case to match indexOfSymbol(), which converts its argument the same way.
    symbolToIndex.insert(symbol.toUpper(), i);

    // Price level, size and liquidity.
    const PriceClass pc = priceClass(l.market, l.stockType);
    // The median times e to a normal draw keeps prices positive and skewed upwards. The clamp cuts
    // off extremes at both ends.
    const double price = std::clamp(pc.medianPrice * std::exp(pc.priceSpread * normal(quint64(i), 0, TagPrice)),
                                    0.0005, 4000.0);
    // Fixed from the first price. Later code also uses a tickSize below a cent as the sign of a
    // low-priced listing that trades in larger lots.
    l.tickSize = price >= 1.0 ? 0.01f : 0.0001f;
    l.outstandingShares = qint64(std::max(1e5, pc.medianShares * std::exp(1.2 * normal(quint64(i), 0, TagShares))));
    // Between 45% and 98% of the shares outstanding, so the float cannot exceed them.
    l.floatShares = qint64(double(l.outstandingShares) * (0.45 + 0.53 * uniform(quint64(i), 0, TagFloat)));
    // The share of the float that changes hands per day, with a median of 0.6%. The
    // over-the-counter markets come down to 0.18%, and funds are doubled. A float of 50 million at
    // 0.6% gives an average volume of 300,000.
    double turnover = 0.006 * std::exp(0.9 * normal(quint64(i), 0, TagTurnover));
    if (l.market == F::PINKSHEETS || l.market == F::OTCBB)
        turnover *= 0.3;
    if (fund)
        turnover *= 2.0;
    l.averageVolume = std::max<qint64>(100, qint64(double(l.floatShares) * turnover));
    l.dailyVolatility = float(std::clamp(pc.volatility * std::exp(0.35 * normal(quint64(i), 0, TagVolatility)), 0.002, 0.4));
    if (hasOperatingCompany(l.stockType)) {
        const bool loss = uniform(quint64(i), 0, TagLoss) < (l.sector == QLatin1String("Health Care") ? 0.55 : 0.28);
        // The ratio of price to earnings has a median of 18, so a price of 36 typically goes with
        // earnings of 2. A loss is drawn directly instead, as 2% to 32% of the price.
        const double pe = std::exp(std::log(18.0) + 0.6 * normal(quint64(i), 0, TagEps));
        l.eps = loss ? float(-price * (0.02 + 0.3 * uniform(quint64(i), 1, TagEps))) : float(price / pe);
        l.shortInterestRatio = float(std::exp(std::log(2.5) + 0.7 * normal(quint64(i), 0, TagShort)));
    } else {
        l.shortInterestRatio = fund ? float(std::exp(std::log(0.8) + 0.7 * normal(quint64(i), 0, TagShort))) : 0.0f;
    }
    // The weight with which live events pick this listing. The square root narrows the gap between
    // large and small: a listing with a hundred times the dollar volume gets ten times the events.
    // One million shares at 25 gives 5000.
    l.activity = float(std::sqrt(double(l.averageVolume) * price));
    if (l.stockType == F::Indices)
        l.activity = 0; // indices are computed values: they neither quote nor trade here

    // The previous trading day closes at this price; history runs back from it.
    anchors[i] = roundToTick(i, price);
}

// Builds the bars from the newest back to the oldest but returns them oldest first. Draws depend
// on how many trading days back a bar lies and not on count, so a short request equals the tail of
// a long one. An unknown index gives count default bars, and a count of zero or less gives none.
QVector<SyntheticMarket::DailyBar> SyntheticMarket::dailyBars(int index, int count) const
{
    QVector<DailyBar> bars(qMax(0, count));
    if (index < 0 || index >= listings.size() || count <= 0)
        return bars;
    const Listing &l = listings[index];
    const double sigma = l.dailyVolatility;
    double close = anchors[index];
    // Every listing shares the calendar: walk it once.
    while (tradingDaysBack.size() < count)
        tradingDaysBack.append(previousTradingDay(tradingDaysBack.isEmpty() ? todayDate : tradingDaysBack.last()));
    for (int k = 1; k <= count; ++k) {
        const QDate date = tradingDaysBack.at(k - 1);
        DailyBar &bar = bars[count - k];
        // The close of the bar before, found by undoing this bar's return. With a close of 100, a
        // volatility of 0.02 and a draw of 1.5, it is 100 * e^-0.03, about 97.04.
        const double before = close * std::exp(-sigma * normal(quint64(index), quint64(k), TagBarReturn));
        const double open = before * std::exp(0.25 * sigma * normal(quint64(index), quint64(k), TagBarGap));
        // The absolute value keeps the high at or above both open and close; the low below mirrors
        // it.
        const double high = std::max(open, close) * std::exp(std::abs(0.5 * sigma * normal(quint64(index), quint64(k), TagBarHigh)));
        const double low = std::min(open, close) * std::exp(-std::abs(0.5 * sigma * normal(quint64(index), quint64(k), TagBarLow)));
        bar.date = date;
        bar.close = roundToTick(index, close);
        bar.open = roundToTick(index, open);
        // Each price is rounded by itself, so the open and close are compared once more to keep
        // the high on top and the low at the bottom.
        bar.high = std::max({roundToTick(index, high), bar.open, bar.close});
        bar.low = std::min({roundToTick(index, low), bar.open, bar.close});
        // The 0.1 offsets the upward pull of the exponential, since half of 0.45 squared is about
        // 0.1, and keeps the mean volume near the listing's average.
        const double volume = double(l.averageVolume) * std::exp(0.45 * normal(quint64(index), quint64(k), TagBarVolume) - 0.1);
        bar.volume = l.activity > 0 ? std::max<qint64>(1, qint64(volume)) : 0;
        // This is what links the bars: the next one back closes where this one's return started.
        close = before;
    }
    return bars;
}

// Computes what one listing looks like at the given instant: two sets of history, the finished
// previous day, and today as far as it has run. The previous day comes first because today's gap,
// restriction and unchanged values start from it.
void SyntheticMarket::buildSession(int i, const QDateTime &now)
{
    const Listing &l = listings[i];
    const QVector<DailyBar> bars = dailyBars(i, kSnapshotBars + 1); // oldest first
    const int n = bars.size();
    auto bar = [&](int k) -> const DailyBar & { return bars[n - k]; }; // k = 1: previous trading day

    // Set 0 is history as seen from today and set 1 as seen from the previous day. The second
    // starts one bar further back, so a day's own bar is never part of its own history.
    for (int day = 0; day < 2; ++day) {
        History &h = histories[day][i];
        const int d = day == 0 ? 0 : 1; // bars before the snapshot's day start at d + 1
        for (int k = 1; k <= 5; ++k) {
            h.open[k] = bar(d + k).open;
            h.close[k] = bar(d + k).close;
        }
        for (int s = 0; s < 7; ++s) {
            float hi = 0, lo = 0;
            // Stops one short of the window, because fieldValues() adds the day itself. The 2-day
            // window therefore reads a single bar.
            for (int k = 1; k < kHighLowDays[s]; ++k) {
                const DailyBar &b = bar(d + k);
                // The first bar seeds both values; starting from the zeros would leave the low at
                // 0.
                hi = k == 1 ? b.high : std::max(hi, b.high);
                lo = k == 1 ? b.low : std::min(lo, b.low);
            }
            h.priorHigh[s] = hi;
            h.priorLow[s] = lo;
        }
        for (int s = 0; s < 6; ++s) {
            double sum = 0;
            for (int k = 1; k <= kSmaDays[s]; ++k)
                sum += bar(d + k).close;
            h.sma[s] = float(sum / kSmaDays[s]);
        }
        for (int s = 0; s < 7; ++s) {
            double volume = 0, range = 0;
            for (int k = 1; k <= kAverageDays[s]; ++k) {
                volume += double(bar(d + k).volume);
                range += double(bar(d + k).high - bar(d + k).low);
            }
            h.adv[s] = float(volume / kAverageDays[s]);
            h.adr[s] = float(range / kAverageDays[s]);
        }
    }

    const QTimeZone ny = newYorkZone();
    const double sigma = l.dailyVolatility;
    const bool quoted = l.activity > 0;
    // Only used to estimate a number of trades from a volume: 1,800,000 shares at 180 each are
    // 10,000 trades.
    const double averageTradeSize = l.tickSize < 0.01f ? 8000.0 : 180.0;

    // The previous trading day, as it closed after hours.
    Quote &p = previous[i];
    const DailyBar &y = bar(1);
    const QDate previousDate = y.date;
    p.open = y.open;
    p.high = y.high;
    p.low = y.low;
    p.last = y.close;
    p.volume = y.volume;
    p.trades = quoted ? int(std::max<qint64>(1, qint64(double(y.volume) / averageTradeSize))) : 0;
    // No trades exist for a finished day, so its turnover is estimated as volume times the mean of
    // high, low and close.
    p.turnover = double(y.volume) * (y.high + y.low + y.close) / 3.0;
    const qint64 previousEnd = QDateTime(previousDate, AFTER_HOURS_END_TIME, ny).toMSecsSinceEpoch();
    // The last trade falls within the ten minutes before the end of after-hours trading. Indices
    // get 0, since they have none.
    p.lastTradeTime = quoted ? previousEnd - qint64(1 + uniform(quint64(i), 1, TagMinutes) * 600000) : 0;
    p.lastChangeTime = previousEnd;
    p.lastTradeSize = quoted ? 100 * (1 + int(uniform(quint64(i), 1, TagLiveSize) * 10)) : 0;
    // Busier listings have tighter spreads, between 0.01% and 5% of the price. An activity of
    // 10,000 gives 0.3%, which at a price of 50 is 0.15 or 15 ticks.
    const double spreadFraction = std::clamp(0.3 / std::sqrt(std::max(1.0, double(l.activity))), 0.0001, 0.05);
    // Places bid and ask around q.last, so last must be set before the call. The salt, 1 for the
    // previous day and 0 for today, gives the two days different sizes and market makers. Without
    // an activity the book stays at zero.
    auto setBook = [&](Quote &q, quint64 salt) {
        const float tick = l.tickSize;
        const int ticks = std::max(1, int(std::round(q.last * spreadFraction / tick)));
        q.bid = quoted ? std::max(tick, roundToTick(i, q.last - 0.5 * ticks * tick)) : 0;
        q.ask = quoted ? roundToTick(i, q.bid + ticks * tick) : 0;
        q.bidSize = quoted ? 100 * (1 + int(uniform(quint64(i), salt, TagBidSize) * 40)) : 0;
        q.askSize = quoted ? 100 * (1 + int(uniform(quint64(i), salt, TagAskSize) * 40)) : 0;
        q.mmid = QString::fromLatin1(kMmids[int(uniform(quint64(i), salt, TagMmid) * std::size(kMmids))]);
    };
    setBook(p, 1);
    // A close 10% or more below the day before puts the short-sale
    // restriction on for the rest of that day and all of the next.
    if (quoted && y.close <= 0.9f * bar(2).close) {
        p.shortSaleRestricted = true;
        // Puts the trigger between 12:00 and 15:30 New York time.
        p.ssrTime = QDateTime(previousDate, QTime(12, 0), ny).toMSecsSinceEpoch()
            + qint64(uniform(quint64(i), 1, TagSsr) * 3.5 * 3600000);
    }

    // Where the day is heading: a gap at the open, then the day's move.
    SessionPath &path = paths[i];
    path.open = p.last * std::exp(0.3 * sigma * normal(quint64(i), 0, TagOpen));
    path.dayReturn = sigma * normal(quint64(i), 0, TagLast);

    // Today so far: how far into the day the market stands decides how much
    // has traded. Nothing has before the pre-market; at night the day is
    // whole.
    Quote &t = live[i];
    const QTime at = timeOnDay(todayDate, now);
    const bool begun = at >= PRE_MARKET_START_TIME;
    const QTime until = std::min(at, AFTER_HOURS_END_TIME);
    const qint64 dayStart = QDateTime(todayDate, PRE_MARKET_START_TIME, ny).toMSecsSinceEpoch();
    const qint64 sessionNow = QDateTime(todayDate, until, ny).toMSecsSinceEpoch();
    // Fraction of the regular session that has passed. The square root of it scales today's high
    // and low below, as a random walk spreads: half-way through, the range has about 71% of its
    // full width. The lower limit leaves a small range in the pre-market.
    const double progress = std::clamp((msOf(at) - msOf(TRADING_HOURS_START_TIME))
                                           / (msOf(AFTER_HOURS_START_TIME) - msOf(TRADING_HOURS_START_TIME)),
                                       0.02, 1.0);
    const bool traded = quoted && begun;
    // An open of 0 means that nothing has traded yet, and generateAt() sets it at the first trade.
    t.open = traded ? roundToTick(i, path.open) : 0;
    t.last = begun ? roundToTick(i, path.priceAt(at)) : p.last;
    if (traded) {
        t.high = std::max(t.open, t.last) * float(std::exp(std::abs(0.4 * sigma * std::sqrt(progress) * normal(quint64(i), 0, TagHigh))));
        t.low = std::min(t.open, t.last) * float(std::exp(-std::abs(0.4 * sigma * std::sqrt(progress) * normal(quint64(i), 0, TagLow))));
        t.high = roundToTick(i, t.high);
        t.low = roundToTick(i, t.low);
    } else {
        // Zero marks a quoted listing that has not traded today; fieldValues() and generateAt()
        // test for it. An index has no trades to wait for and shows its last value.
        t.high = t.low = quoted ? 0 : t.last;
    }
    t.volume = traded ? qint64(double(l.averageVolume) * volumeShare(at) * std::exp(0.3 * normal(quint64(i), 0, TagVolume))) : 0;
    t.trades = traded ? int(double(t.volume) / averageTradeSize) : 0;
    t.turnover = double(t.volume) * (t.open + t.last) / 2.0;
    if (traded) {
        // The lower bound keeps the trade from lying before the start of the pre-market when the
        // day is only minutes old.
        t.lastTradeTime = std::max(dayStart, sessionNow - qint64(uniform(quint64(i), 0, TagMinutes) * 600000));
        t.lastTradeSize = p.lastTradeSize;
    } else {
        t.lastTradeTime = p.lastTradeTime;
        t.lastTradeSize = 0;
    }
    t.lastChangeTime = begun ? sessionNow : p.lastChangeTime;
    setBook(t, 0);
    // A restriction from the previous day is carried over with its original time, and takes
    // precedence over a new trigger today.
    if (p.shortSaleRestricted) {
        t.shortSaleRestricted = true;
        t.ssrTime = p.ssrTime;
    } else if (traded && t.last <= 0.9f * p.last) {
        t.shortSaleRestricted = true;
        t.ssrTime = std::max(dayStart, sessionNow - qint64(uniform(quint64(i), 0, TagSsr) * 3600000));
    }
    // Halts come in the regular session, and last a few minutes.
    if (traded && !isFund(l.stockType) && sessionAt(todayDate, now) == Session::Regular
        && uniform(quint64(i), 0, TagHalt) < 0.002) {
        const qint64 open = QDateTime(todayDate, TRADING_HOURS_START_TIME, ny).toMSecsSinceEpoch();
        t.halted = true;
        // Started up to four minutes ago, but not before the regular session opened. If the halt
        // has already run out by the clock, the first call to resumeDueHalts() ends it.
        t.haltTime = std::max(open, sessionNow - qint64(uniform(quint64(i), 1, TagHalt) * 240000));
        // The flag in the quote, the end time here and the entry in halted belong together;
        // resumeDueHalts() clears all three.
        haltEnds.insert(i, t.haltTime + qint64(opts.haltSeconds) * 1000);
        halted.append(i);
    }
}

// Rebuilds all that depends on the day. Live quotes and open halts are discarded, and the previous
// day is taken from the generated history again and not from the quotes that were live. The
// listings themselves stay.
void SyntheticMarket::buildSessions()
{
    const int count = listings.size();
    live.fill(Quote(), count);
    previous.fill(Quote(), count);
    paths.fill(SessionPath(), count);
    histories[0].fill(History(), count);
    histories[1].fill(History(), count);
    haltEnds.clear();
    halted.clear();
    tradingDaysBack.clear();
    // Read once, so that all listings stand at the same instant however long the loop takes.
    const QDateTime at = now();
    for (int i = 0; i < count; ++i)
        buildSession(i, at);
}

const SyntheticMarket::Options &SyntheticMarket::options() const
{
    return opts;
}

int SyntheticMarket::listingCount() const
{
    return listings.size();
}

const SyntheticMarket::Listing &SyntheticMarket::listing(int index) const
{
    return listings.at(index);
}

// A reference into the live data: events change what it shows, and a new day replaces it. Copy the
// quote to keep a value.
const SyntheticMarket::Quote &SyntheticMarket::quote(int index) const
{
    return live.at(index);
}

const SyntheticMarket::Quote &SyntheticMarket::previousDayQuote(int index) const
{
    return previous.at(index);
}

const SessionPath &SyntheticMarket::path(int index) const
{
    return paths.at(index);
}

int SyntheticMarket::indexOfId(int listingId) const
{
    return idToIndex.value(listingId, -1);
}

// Ignores case, and gives -1 for an unknown symbol.
int SyntheticMarket::indexOfSymbol(const QString &symbol) const
{
    return symbolToIndex.value(symbol.toUpper(), -1);
}

QStringList SyntheticMarket::symbols() const
{
    QStringList result;
    result.reserve(listings.size());
    for (const Listing &l : listings)
        result << l.symbol;
    return result;
}

QDate SyntheticMarket::today() const
{
    return todayDate;
}

QDate SyntheticMarket::previousTradingDay() const
{
    return previousTradingDay(todayDate);
}

// Turns a listing's state into one value per field, indexed by the field enum. Day 0 is today and
// any other value the previous day. Fields that are not set here stay invalid variants, as does
// the whole vector for an unknown index.
QVector<QVariant> SyntheticMarket::fieldValues(int index, int day) const
{
    QVector<QVariant> v(F::eCount);
    if (index < 0 || index >= listings.size())
        return v;
    const Listing &l = listings[index];
    const Quote &q = day == 0 ? live[index] : previous[index];
    // Quote, history and date must come from the same day, or changes would be measured against
    // the wrong close.
    const History &h = histories[day == 0 ? 0 : 1][index];
    const QDate date = day == 0 ? todayDate : previousTradingDay(todayDate);
    const bool quoted = l.activity > 0;
    // The close of the trading day before the one shown, whichever day that is, because each
    // history set starts behind its own day.
    const float prevClose = h.close[1];
    auto set = [&v](F::Type field, const QVariant &value) { v[field] = value; };

    set(F::eTime, qint64(q.lastTradeTime));
    set(F::eLastTradeTime, qint64(q.lastTradeTime));
    set(F::eSymbol, l.symbol);
    set(F::eCompanyName, l.companyName);
    set(F::eMarket, l.marketCode);
    set(F::eMarketCapitalization, qint64(double(q.last) * double(l.outstandingShares)));
    set(F::eOutstandingShares, qint64(l.outstandingShares));
    set(F::eFloat, qint64(l.floatShares));
    set(F::ePERatio, l.eps > 0 ? q.last / l.eps : 0.0f);
    set(F::eEPS, l.eps);
    set(F::eSector, l.sector);
    set(F::eBid, q.bid);
    set(F::eAsk, q.ask);
    set(F::eLast, q.last);
    set(F::eVolume, qint64(q.volume));
    set(F::eTrades, q.trades);
    set(F::eTurnover, float(q.turnover));
    set(F::eDayOpen, q.open);
    set(F::ePrevDayClose, prevClose);
    set(F::eLow, q.low);
    set(F::eHigh, q.high);
    set(F::eNetChange, q.last - prevClose);
    set(F::ePercChange, prevClose > 0 ? (q.last - prevClose) / prevClose * 100.0f : 0.0f);
    set(F::eSpread, q.ask - q.bid);
    const float range = q.high - q.low;
    set(F::eDailyVolatility, q.high + q.low > 0 ? range / ((q.low + q.high) * 0.5f) : 0.0f);
    set(F::eDayRange, range);
    // N-day highs and lows take in the day itself, once it has traded.
    const bool traded = quoted && q.low > 0;
    const F::Type highs[] = {F::e5DayHigh, F::e10DayHigh, F::e20DayHigh, F::e40DayHigh, F::e26WeekHigh, F::e52WeekHigh};
    const F::Type lows[] = {F::e5DayLow, F::e10DayLow, F::e20DayLow, F::e40DayLow, F::e26WeekLow, F::e52WeekLow};
    // The offset of 1 skips the 2-day window in slot 0, which is set after the loop.
    for (int s = 0; s < 6; ++s) {
        set(highs[s], std::max(q.high, h.priorHigh[s + 1]));
        set(lows[s], traded ? std::min(q.low, h.priorLow[s + 1]) : h.priorLow[s + 1]);
    }
    set(F::e2DayHigh, std::max(q.high, h.priorHigh[0]));
    set(F::e2DayLow, traded ? std::min(q.low, h.priorLow[0]) : h.priorLow[0]);
    const F::Type opens[] = {F::ePrevDayOpen, F::eOpen2DaysAgo, F::eOpen3DaysAgo, F::eOpen4DaysAgo, F::eOpen5DaysAgo};
    for (int k = 1; k <= 5; ++k)
        set(opens[k - 1], h.open[k]);
    // Starts two days back, because the close of one day back is already set as ePrevDayClose.
    const F::Type closes[] = {F::eClose2DaysAgo, F::eClose3DaysAgo, F::eClose4DaysAgo, F::eClose5DaysAgo};
    for (int k = 2; k <= 5; ++k)
        set(closes[k - 2], h.close[k]);
    const F::Type smas[] = {F::e5SMA, F::e10SMA, F::e15SMA, F::e20SMA, F::e30SMA, F::e60SMA};
    for (int s = 0; s < 6; ++s)
        set(smas[s], h.sma[s]);
    const F::Type advs[] = {F::e2ADV, F::e5ADV, F::e10ADV, F::e15ADV, F::e20ADV, F::e30ADV, F::e60ADV};
    const F::Type adrs[] = {F::e2ADR, F::e5ADR, F::e10ADR, F::e15ADR, F::e20ADR, F::e30ADR, F::e60ADR};
    for (int s = 0; s < 7; ++s) {
        set(advs[s], h.adv[s]);
        set(adrs[s], h.adr[s]);
    }
    // Recent minutes move with the listing's volatility.
    const F::Type percMinutes[] = {F::ePercChg5Mins, F::ePercChg10Mins, F::ePercChg20Mins, F::ePercChg30Mins};
    const F::Type chgMinutes[] = {F::eChg5Mins, F::eChg10Mins, F::eChg20Mins, F::eChg30Mins};
    const int minutes[] = {5, 10, 20, 30};
    for (int s = 0; s < 4; ++s) {
        // Moves grow with the square root of the time, so 30 minutes swing about 2.4 times as far
        // as 5. The draw depends on the date and not on the clock, so the percentage holds for the
        // whole day, while the change in price follows q.last. Multiples of 64 keep the four draws
        // apart from each other and from the other tags.
        const double pct = quoted ? 100.0 * l.dailyVolatility * std::sqrt(minutes[s] / 390.0)
                * normal(quint64(index), quint64(date.toJulianDay()), TagMinutes + quint64(s) * 64)
                                  : 0.0;
        set(percMinutes[s], float(pct));
        set(chgMinutes[s], float(q.last * pct / 100.0));
    }
    const float close5 = h.close[5];
    // The processors keep this one as a ratio of prices; so does the feed.
    set(F::ePercChg5Days, close5 > 0 ? q.last / close5 : 0.0f);
    set(F::eChg5Days, q.last - close5);

    // News and filings per calendar day, counted over one, two and three days.
    auto perDay = [&](quint64 tag, double rate, const QDate &d) {
        const double u = uniform(quint64(index), quint64(d.toJulianDay()), tag);
        return int(-std::log(1.0 - u) * rate);
    };
    // Grows by one for each tenfold activity: 100,000 gives a rate of 3. The inner maximum keeps
    // the logarithm defined for indices, whose activity is 0 and who end at 0.05.
    const double newsRate = std::clamp(std::log10(std::max(10.0, double(l.activity))) - 2.0, 0.05, 4.0);
    const int news0 = perDay(TagNews, newsRate, date);
    const int news1 = perDay(TagNews, newsRate, date.addDays(-1));
    const int news2 = perDay(TagNews, newsRate, date.addDays(-2));
    set(F::eNewsCount, news0);
    set(F::eNewsCount2Days, news0 + news1);
    set(F::eNewsCount3Days, news0 + news1 + news2);
    const double filingsRate = hasOperatingCompany(l.stockType) ? 0.15 : 0.02;
    const int filings0 = perDay(TagFilings, filingsRate, date);
    const int filings1 = perDay(TagFilings, filingsRate, date.addDays(-1));
    const int filings2 = perDay(TagFilings, filingsRate, date.addDays(-2));
    set(F::eFilingsCount, filings0);
    set(F::eFilingsCount2Days, filings0 + filings1);
    set(F::eFilingsCount3Days, filings0 + filings1 + filings2);
    const bool earnings0 = hasEarnings(index, date);
    // Earnings look back over trading days, unlike news and filings, which count calendar days. On
    // a Monday the day before is normally Friday.
    const QDate before1 = previousTradingDay(date);
    const bool earnings1 = hasEarnings(index, before1);
    const bool earnings2 = hasEarnings(index, previousTradingDay(before1));
    set(F::eEarningsCount, int(earnings0));
    set(F::eEarningsCount2Days, int(earnings0) + int(earnings1));
    set(F::eEarningsCount3Days, int(earnings0) + int(earnings1) + int(earnings2));

    set(F::eBidChange, q.bidChange);
    set(F::eBidSize, q.bidSize);
    set(F::eAskChange, q.askChange);
    set(F::eAskSize, q.askSize);
    set(F::eMMID, q.mmid);
    set(F::eLastChangeTime, qint64(q.lastChangeTime));
    set(F::eTradeSize, qint64(q.lastTradeSize));
    set(F::eShortInterestRatio, l.shortInterestRatio);
    set(F::eIndustry, l.industry);
    set(F::eSubIndustry, l.subIndustry);
    set(F::eHalted, int(q.halted));
    set(F::eSSR, int(q.shortSaleRestricted));
    set(F::eStockType, l.stockType);
    set(F::eHaltTime, qint64(q.haltTime));
    set(F::eSSRTime, qint64(q.ssrTime));
    return v;
}

QList<QDate> SyntheticMarket::holidays(int year)
{
    QList<QDate> days;
    // Filters out the invalid date that observed() returns for a holiday not kept, and any date
    // that falls outside the year.
    auto add = [&days, year](const QDate &d) {
        if (d.isValid() && d.year() == year)
            days << d;
    };
    add(observed(QDate(year, 1, 1), false));
    add(nthWeekday(year, 1, Qt::Monday, 3));  // Martin Luther King Jr. Day
    add(nthWeekday(year, 2, Qt::Monday, 3));  // Washington's Birthday
    add(easterSunday(year).addDays(-2));      // Good Friday
    add(lastWeekday(year, 5, Qt::Monday));    // Memorial Day
    // The exchange first closed for this day in 2022, so earlier years must not contain it.
    if (year >= 2022)
        add(observed(QDate(year, 6, 19)));    // Juneteenth
    add(observed(QDate(year, 7, 4)));         // Independence Day
    add(nthWeekday(year, 9, Qt::Monday, 1));  // Labor Day
    add(nthWeekday(year, 11, Qt::Thursday, 4)); // Thanksgiving
    add(observed(QDate(year, 12, 25)));       // Christmas
    // New Year's Day of the next year falling on a Saturday is not moved into
    // this one, so nothing more to add.
    std::sort(days.begin(), days.end());
    return days;
}

// Saturday and Sunday are days 6 and 7. An invalid date is no trading day.
bool SyntheticMarket::isTradingDay(const QDate &date)
{
    if (!date.isValid() || date.dayOfWeek() > 5)
        return false;
    // History walks ask this for every bar; the holidays of a year are fixed.
    thread_local QHash<int, QList<QDate>> cache;
    auto it = cache.constFind(date.year());
    if (it == cache.cend())
        it = cache.insert(date.year(), holidays(date.year()));
    return !it->contains(date);
}

// Strictly before the given date, even if that is a trading day itself. The date must be valid: an
// invalid one stays invalid however many days are added, and the loop would not end.
QDate SyntheticMarket::previousTradingDay(const QDate &date)
{
    QDate d = date.addDays(-1);
    while (!isTradingDay(d))
        d = d.addDays(-1);
    return d;
}

QDate SyntheticMarket::nextTradingDay(const QDate &date)
{
    QDate d = date.addDays(1);
    while (!isTradingDay(d))
        d = d.addDays(1);
    return d;
}

// Narrower than hasOperatingCompany(): the kinds named as preferred series belong to a company but
// do not report by themselves.
bool SyntheticMarket::reportsEarnings(int index) const
{
    if (index < 0 || index >= listings.size())
        return false;
    const Listing &l = listings[index];
    return hasOperatingCompany(l.stockType) && l.stockType != F::P && l.stockType != F::M && l.stockType != F::N
        && l.stockType != F::O;
}

// Quarter runs from 0 to 3 and names the calendar quarter in which the report appears. Quarter 0
// of 2024 opens on 15 January and reaches 44 days on, to 28 February. The same arguments give the
// same date, so nothing is stored.
QDate SyntheticMarket::earningsDate(int index, int year, int quarter) const
{
    // One report per quarter, in the season that opens mid-month after the
    // quarter ends; a report date that is no trading day moves to the next.
    const QDate seasonStart(year, quarter * 3 + 1, 15);
    // Four numbers per year give each quarter its own draw: 2024 uses 8096 to 8099.
    const quint64 key = quint64(year) * 4 + quint64(quarter);
    QDate report = seasonStart.addDays(int(uniform(quint64(index), key, TagEarnings) * 45));
    if (!isTradingDay(report))
        report = nextTradingDay(report);
    return report;
}

// Nothing lists the reports by date, so the date is checked against the listing's report for its
// season.
bool SyntheticMarket::hasEarnings(int index, const QDate &date) const
{
    if (!date.isValid() || !reportsEarnings(index))
        return false;
    for (int back = 0; back < 2; ++back) {
        // The month is turned into its quarter by integer division: May gives 4 / 3, that is 1,
        // whose season opens on 15 April. The second pass tries the month before, which reaches
        // the previous quarter when the date lies in a quarter's first month.
        const QDate seasonMonth = QDate(date.year(), date.month(), 1).addMonths(-back);
        if (earningsDate(index, seasonMonth.year(), (seasonMonth.month() - 1) / 3) == date)
            return true;
    }
    return false;
}

// Both ends of the range are included. Days without reports are missing from the result instead of
// being zero, and an invalid or reversed range gives an empty one.
QHash<QDate, int> SyntheticMarket::earningsCounts(const QDate &from, const QDate &to) const
{
    QHash<QDate, int> counts;
    if (!from.isValid() || !to.isValid() || to < from)
        return counts;
    // Every season whose reports can land in the range: they come at most
    // two months after the season opens.
    const QDate first = QDate(from.year(), from.month(), 1).addMonths(-3);
    for (int index = 0; index < listings.size(); ++index) {
        if (!reportsEarnings(index))
            continue;
        // The start is rounded down to the first month of its quarter. For a range from 10 May
        // 2024, first is 1 February, so the walk starts in January and goes on to April, July and
        // so on until it passes the end.
        for (QDate season(first.year(), (first.month() - 1) / 3 * 3 + 1, 1); season <= to; season = season.addMonths(3)) {
            const QDate report = earningsDate(index, season.year(), (season.month() - 1) / 3);
            if (report >= from && report <= to)
                ++counts[report];
        }
    }
    return counts;
}

QList<int> SyntheticMarket::listingsWithEarnings(const QDate &date) const
{
    QList<int> result;
    for (int i = 0; i < listings.size(); ++i) {
        if (hasEarnings(i, date))
            result << i;
    }
    return result;
}

QStringList SyntheticMarket::symbolsWithEarnings(const QDate &date) const
{
    QStringList result;
    for (int i : listingsWithEarnings(date))
        result << listings[i].symbol;
    return result;
}

SyntheticMarket::Clock SyntheticMarket::clock() const
{
    return marketClock;
}

QDateTime SyntheticMarket::now() const
{
    return marketClock();
}

SyntheticMarket::Session SyntheticMarket::session() const
{
    return sessionAt(todayDate, now());
}

// Each boundary belongs to the session it opens, so the exact opening time is already Regular. A
// New York date other than the given day is closed whatever the time.
SyntheticMarket::Session SyntheticMarket::sessionAt(const QDate &day, const QDateTime &newYork)
{
    if (newYork.date() != day || !isTradingDay(day))
        return Session::Closed;
    const QTime time = newYork.time();
    if (time < PRE_MARKET_START_TIME)
        return Session::Closed;
    if (time < TRADING_HOURS_START_TIME)
        return Session::PreMarket;
    if (time < AFTER_HOURS_START_TIME)
        return Session::Regular;
    if (time < AFTER_HOURS_END_TIME)
        return Session::AfterHours;
    return Session::Closed;
}

// Between midnight and the start of the pre-market the market still stands on the previous trading
// day, and so it does all through weekends and holidays. The time must already be in New York's
// zone.
QDate SyntheticMarket::sessionDayAt(const QDateTime &newYork)
{
    const QDate date = newYork.date();
    if (isTradingDay(date) && newYork.time() >= PRE_MARKET_START_TIME)
        return date;
    return previousTradingDay(date);
}

QString SyntheticMarket::sessionLine() const
{
    const QDateTime at = now();
    const QString day = todayDate.toString(Qt::ISODate);
    switch (sessionAt(todayDate, at)) {
    case Session::PreMarket:
        return QStringLiteral("session pre-market %1").arg(day);
    case Session::Regular:
        return QStringLiteral("session regular %1").arg(day);
    case Session::AfterHours:
        return QStringLiteral("session after-hours %1").arg(day);
    case Session::Closed:
        break;
    }
    // Closed can lie on either side of the session: before the pre-market this day is still to
    // come, otherwise it is over.
    if (timeOnDay(todayDate, at) < PRE_MARKET_START_TIME)
        return QStringLiteral("session closed (next session %1)").arg(day);
    return QStringLiteral("session closed (last session %1)").arg(day);
}

// The part of a day's volume expected by a given time, rising in straight lines from 0 to 0.03 at
// the open, 0.98 at the close and 1 at the end of after-hours. Half-way through the regular
// session it is 0.03 + 0.95 / 2, or 0.505.
double SyntheticMarket::volumeShare(const QTime &newYorkTime)
{
    const double t = msOf(newYorkTime);
    const double pre = msOf(PRE_MARKET_START_TIME), open = msOf(TRADING_HOURS_START_TIME);
    const double close = msOf(AFTER_HOURS_START_TIME), end = msOf(AFTER_HOURS_END_TIME);
    if (t <= pre)
        return 0;
    if (t < open)
        return kPreMarketShare * (t - pre) / (open - pre);
    if (t < close)
        return kPreMarketShare + (1.0 - kPreMarketShare - kAfterHoursShare) * (t - open) / (close - open);
    if (t < end)
        return 1.0 - kAfterHoursShare + kAfterHoursShare * (t - close) / (end - close);
    return 1;
}

// A pinned day never rolls over. Otherwise the market moves to the new day once its pre-market
// starts, and never to an earlier one, even if the clock is set back.
bool SyntheticMarket::followTheDay()
{
    if (opts.today.isValid())
        return false;
    const QDate day = sessionDayAt(now());
    if (day <= todayDate)
        return false;
    todayDate = day;
    buildSessions();
    // Emitted after the rebuild, so receivers that read quotes at once see the new day.
    emit dayStarted(day);
    return true;
}

// Can be called again: the timer is created once and restarted, and the pace begins afresh, so the
// time spent stopped does not turn into a burst of events.
void SyntheticMarket::start()
{
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &SyntheticMarket::onTimer);
    }
    pace.start();
    lastTickAt = 0;
    pendingEvents = 0;
    timer->start(qMax(1, opts.tickInterval));
}

void SyntheticMarket::stop()
{
    if (timer)
        timer->stop();
}

bool SyntheticMarket::isRunning() const
{
    return timer && timer->isActive();
}

// Works from the time really elapsed and not from the timer's interval, so late ticks do not lower
// the event rate.
void SyntheticMarket::onTimer()
{
    const qint64 at = pace.elapsed();
    const double seconds = double(at - lastTickAt) / 1000.0;
    lastTickAt = at;
    // Must come before the session is determined, since that is judged against todayDate.
    followTheDay();
    const QDateTime newYork = now();
    const Session session = sessionAt(todayDate, newYork);
    if (session == Session::Closed) {
        // Dropping the remainder keeps the closed hours from counting towards the next session.
        pendingEvents = 0;
        return;
    }
    pendingEvents += opts.eventsPerSecond * (session == Session::Regular ? 1.0 : ThinTradingRate) * seconds;
    const int count = int(pendingEvents);
    // The fraction is carried over. At 200 events a second, a tick of 33 ms is due 6.6 events: 6
    // are made now, and the next tick has 7.2 to make 7 from.
    pendingEvents -= count;
    QVector<Event> events;
    generateAt(newYork, session, count, events);
    if (!events.isEmpty())
        emit ticked(events);
}

// Makes a given number of events at once, whatever time has passed. The result can be longer than
// count, through resumes and restriction events, or shorter, where an event found no tradable
// listing. While the session is closed it is empty and nothing is emitted.
QVector<SyntheticMarket::Event> SyntheticMarket::advance(int count, bool notify)
{
    QVector<Event> events;
    followTheDay();
    const QDateTime newYork = now();
    const Session session = sessionAt(todayDate, newYork);
    if (session == Session::Closed)
        return events;
    events.reserve(count + halted.size());
    generateAt(newYork, session, count, events);
    if (notify && !events.isEmpty())
        emit ticked(events);
    return events;
}

void SyntheticMarket::resumeDueHalts(qint64 now, qint32 timeOfDay, QVector<Event> &out)
{
    // Runs backwards so that removing an entry does not shift those still to be visited.
    for (int k = halted.size() - 1; k >= 0; --k) {
        const int i = halted[k];
        if (haltEnds.value(i) > now)
            continue;
        halted.removeAt(k);
        haltEnds.remove(i);
        live[i].halted = false;
        live[i].lastChangeTime = now;
        Event e;
        e.kind = Event::Resume;
        e.index = i;
        e.listingId = listings[i].id;
        e.time = timeOfDay;
        e.epochTime = now;
        out.append(e);
    }
}

// Finds the first running total above the target, so the chance is proportional to activity. With
// totals 5, 5 and 20, a draw of 0.2 aims at 4 and gives listing 0, and 0.25 aims at 5 and gives
// listing 2; listing 1 with no activity is passed over. The final bound catches a target rounded
// up to the total.
int SyntheticMarket::pickListing(double u) const
{
    const double target = u * cumulativeActivity.last();
    const auto it = std::upper_bound(cumulativeActivity.cbegin(), cumulativeActivity.cend(), target);
    return qMin(int(it - cumulativeActivity.cbegin()), listings.size() - 1);
}

// Treats the market as in its regular session whatever the clock says, so events come at night
// too. It neither rolls the day over nor emits a signal.
void SyntheticMarket::generate(int count, QVector<Event> &out)
{
    generateAt(now(), Session::Regular, count, out);
}

void SyntheticMarket::generateAt(const QDateTime &newYork, Session session, int count, QVector<Event> &out)
{
    // The total is 0 when the universe holds nothing but indices, and then nothing can be picked.
    if (count <= 0 || cumulativeActivity.isEmpty() || cumulativeActivity.last() <= 0)
        return;
    const qint64 now = newYork.toMSecsSinceEpoch();
    const QTime time = newYork.time();
    const qint32 timeOfDay = time.msecsSinceStartOfDay();
    const double haltChance = session == Session::Regular ? opts.haltChance : 0.0;
    // Done before any new event, so a listing whose halt is over can be picked again in this same
    // batch.
    if (!halted.isEmpty())
        resumeDueHalts(now, timeOfDay, out);
    for (int n = 0; n < count; ++n) {
        // The counter is the random coordinate of the event and moves on even if the event is
        // skipped. The same seed therefore gives the same draws in the same order, however the
        // events are split into batches.
        const quint64 c = eventCounter++;
        int i = pickListing(uniform(c, 0, TagLiveListing));
        // Halted listings neither quote nor trade: the event goes to the next.
        for (int step = 0; live[i].halted && step < listings.size(); ++step)
            i = (i + 1) % listings.size();
        // The search can end on an index as well, which must not trade, so activity is tested
        // again here.
        if (live[i].halted || listings[i].activity <= 0)
            continue;
        const Listing &l = listings[i];
        Quote &q = live[i];
        Event e;
        e.index = i;
        e.listingId = l.id;
        e.time = timeOfDay;
        e.epochTime = now;
        const double kind = uniform(c, 1, TagLiveKind);
        // A halt is tested before the other kinds and replaces whatever this event would have
        // been.
        if (!isFund(l.stockType) && uniform(c, 2, TagLiveHalt) < haltChance) {
            q.halted = true;
            q.haltTime = now;
            q.lastChangeTime = now;
            halted.append(i);
            haltEnds.insert(i, now + qint64(opts.haltSeconds) * 1000);
            e.kind = Event::Halt;
        } else if (kind < opts.tradeShare) {
            const double side = uniform(c, 3, TagLiveSide);
            // 45% of trades hit the bid, 45% lift the ask and 10% meet in the middle. A trade does
            // not move the quote itself.
            const float price = side < 0.45 ? q.bid : side < 0.9 ? q.ask : roundToTick(i, (q.bid + q.ask) * 0.5);
            const double su = uniform(c, 4, TagLiveSize);
            // One trade in five is an odd lot of 1 to 99 shares. The others are round lots with a
            // long tail: a normal draw of 1 gives e^1.2, about 3.3, and so 300 shares.
            int size = su < 0.2 ? 1 + int(su * 5 * 99) : 100 * std::max(1, int(std::exp(1.2 * normal(c, 5, TagLiveSize))));
            if (l.tickSize < 0.01f)
                size *= 50;
            q.last = price;
            q.volume += size;
            q.trades += 1;
            q.turnover += double(price) * size;
            q.high = std::max(q.high, price);
            // A low of 0 means this is the first trade of the day, which must set the low and not
            // be compared with it.
            q.low = q.low > 0 ? std::min(q.low, price) : price;
            if (q.open <= 0)
                q.open = price;
            q.lastTradeSize = size;
            q.lastTradeTime = now;
            q.lastChangeTime = now;
            e.kind = Event::Trade;
            e.price = price;
            e.size = size;
            if (!q.shortSaleRestricted && price <= 0.9f * previous[i].last) {
                // The trade goes out first and the same event is then reused for the restriction,
                // which so carries the price and size that set it off. The flag lets this happen
                // only once per listing and day.
                out.append(e);
                q.shortSaleRestricted = true;
                q.ssrTime = now;
                e.kind = Event::ShortSaleRestriction;
            }
        } else if (kind < opts.tradeShare + opts.sizeChangeShare) {
            // Round lots from 100 to 4000 shares. The prices stay as they are and are repeated in
            // the event.
            const int bidSize = 100 * (1 + int(uniform(c, 6, TagBidSize) * 40));
            const int askSize = 100 * (1 + int(uniform(c, 7, TagAskSize) * 40));
            q.bidSize = bidSize;
            q.askSize = askSize;
            q.mmid = QString::fromLatin1(kMmids[int(uniform(c, 8, TagMmid) * std::size(kMmids))]);
            q.lastChangeTime = now;
            e.kind = Event::SizeChange;
            e.bid = q.bid;
            e.ask = q.ask;
        } else {
            // The quote wanders, and is drawn back towards where the day is
            // heading.
            const float tick = l.tickSize;
            // The spread is carried over in whole ticks, at least one, so only the middle of the
            // quote moves.
            const int spreadTicks = std::max(1, int(std::round((q.ask - q.bid) / tick)));
            const double before = (q.bid + q.ask) * 0.5;
            // Closes 2% of the distance to the path with each quote. With the middle at 50 and the
            // path at 51, the pull is 0.02 * 0.0198, which lifts the quote by about 2 cents.
            const double pull = kPathPull * std::log(paths[i].priceAt(time) / before);
            const double mid = before * std::exp(pull + 0.02 * l.dailyVolatility * normal(c, 9, TagLiveMove));
            const float bid = std::max(tick, roundToTick(i, mid - 0.5 * spreadTicks * tick));
            const float ask = roundToTick(i, bid + spreadTicks * tick);
            // Both changes have to be taken before the old bid and ask are overwritten.
            q.bidChange = bid - q.bid;
            q.askChange = ask - q.ask;
            q.bid = bid;
            q.ask = ask;
            q.lastChangeTime = now;
            e.kind = Event::Quote;
            e.bid = bid;
            e.ask = ask;
        }
        out.append(e);
    }
}
