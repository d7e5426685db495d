#include "syntheticmarketdirectory.h"

#include "syntheticmarket.h"

#include <simplelistingfieldenum.h>

#include <algorithm>
#include <cmath>

namespace {
// Sessions before the market's day whose moves the news may tell of.
constexpr int kPastSessions = 10;
} // namespace

SyntheticMarketDirectory::SyntheticMarketDirectory(const SyntheticMarket &market)
    : m_seed(market.options().seed)
{
    using F = SimpleListingFieldEnum;
    m_entries.reserve(market.listingCount());
    m_sessions.append(market.today());
    for (int k = 0; k < kPastSessions; ++k)
        m_sessions.append(SyntheticMarket::previousTradingDay(m_sessions.last()));
    for (int i = 0; i < market.listingCount(); ++i) {
        const SyntheticMarket::Listing &listing = market.listing(i);
        Entry entry;
        switch (listing.stockType) {
        case F::Indices:
            entry.kind = Kind::Index;
            break;
        case F::ETF:
        case F::ETN:
            entry.kind = Kind::Fund;
            break;
        default:
            entry.kind = Kind::Company;
            break;
        }
        entry.symbol = listing.symbol;
        entry.companyName = listing.companyName;
        entry.marketCode = listing.marketCode;
        entry.sector = listing.sector;
        entry.industry = listing.industry;
        entry.subIndustry = listing.subIndustry;
        entry.outstandingShares = listing.outstandingShares;
        entry.floatShares = listing.floatShares;
        entry.averageVolume = listing.averageVolume;
        entry.eps = listing.eps;
        entry.shortInterestRatio = listing.shortInterestRatio;
        entry.price = market.previousDayQuote(i).last;
        entry.dailyVolatility = listing.dailyVolatility;
        if (listing.activity > 0) {
            entry.path = market.path(i);
            // Oldest first: the bar before each session's is its previous close.
            const QVector<SyntheticMarket::DailyBar> bars = market.dailyBars(i, kPastSessions + 1);
            for (int k = bars.size() - 1; k > 0; --k) {
                const float before = bars.at(k - 1).close;
                entry.sessionChanges.append(before > 0 ? (bars.at(k).close / before - 1.0f) * 100.0f : 0.0f);
            }
        }
        // The same shape as the market's own news counts: busy listings are
        // in the news more, but not in proportion to their trading. Indices
        // make no news of their own.
        entry.activity = entry.kind == Kind::Index
            ? 0.0f
            : float(std::clamp(std::log10(std::max(10.0, double(listing.activity))) - 2.0, 0.05, 4.0));
        m_entries.append(entry);
    }
}

QVector<ListingDirectory::Entry> SyntheticMarketDirectory::entries() const
{
    return m_entries;
}

quint64 SyntheticMarketDirectory::seed() const
{
    return m_seed;
}

QVector<QDate> SyntheticMarketDirectory::sessions() const
{
    return m_sessions;
}
