/*
 * Makes up a table of companies and funds once, in the constructor, and afterwards only hands it
 * out. Entry i takes its name, market, sizes and ratios from a hash of the seed and i, without a
 * clock or shared random state, so the same arguments give the same table. Names and symbols
 * already taken are remembered during the build, and a clash makes the later entry draw again. An
 * entry thus depends on those before it but not on the count: a larger count extends the same
 * table.
 */
#include "builtinlistingdirectory.h"

#include "contentrandom.h"

#include <QSet>
#include <QStringList>

#include <cmath>

namespace {

// The constructor uses one index for both arrays, so an industry and the subIndustry at the same
// position have to belong together.
struct Sector
{
    const char *name;
    const char *nameSuffix;
    const char *industries[3];
    const char *subIndustries[3];
};

const Sector sectors[] = {
    {"Technology", "Systems", {"Software", "Semiconductors", "IT Services"},
     {"Application Software", "Semiconductor Equipment", "Data Processing Services"}},
    {"Health Care", "Therapeutics", {"Biotechnology", "Pharmaceuticals", "Medical Devices"},
     {"Oncology Drugs", "Generic Pharmaceuticals", "Surgical Instruments"}},
    {"Financials", "Financial", {"Banks", "Insurance", "Capital Markets"},
     {"Regional Banks", "Property & Casualty Insurance", "Asset Management"}},
    {"Energy", "Energy", {"Oil & Gas Exploration", "Oil & Gas Equipment", "Renewable Energy"},
     {"Onshore Drilling", "Oilfield Services", "Solar Power"}},
    {"Consumer Discretionary", "Brands", {"Specialty Retail", "Restaurants", "Automobiles"},
     {"Apparel Retail", "Casual Dining", "Electric Vehicles"}},
    {"Consumer Staples", "Foods", {"Packaged Foods", "Beverages", "Household Products"},
     {"Snack Foods", "Soft Drinks", "Cleaning Products"}},
    {"Industrials", "Industries", {"Aerospace & Defense", "Machinery", "Logistics"},
     {"Defense Electronics", "Industrial Machinery", "Freight Trucking"}},
    {"Materials", "Materials", {"Chemicals", "Metals & Mining", "Packaging"},
     {"Specialty Chemicals", "Copper Mining", "Paper Packaging"}},
    {"Utilities", "Power", {"Electric Utilities", "Gas Utilities", "Water Utilities"},
     {"Regulated Electric", "Gas Distribution", "Water Supply"}},
    {"Communication Services", "Media", {"Media", "Telecom Services", "Interactive Media"},
     {"Broadcasting", "Wireless Carriers", "Online Platforms"}},
};

const char *const stems[] = {
    "Aster", "Borel", "Calder", "Dunmore", "Everly", "Fenwick", "Glenhart", "Halvern", "Ironvale", "Jorvik",
    "Kestrel", "Larchmont", "Marlow", "Norcross", "Orvane", "Pellham", "Quillon", "Ravenna", "Solvang", "Tarrant",
    "Umbrell", "Valoris", "Wexley", "Xandor", "Yarrow", "Zennor", "Ashby", "Brenmor", "Corvale", "Delmont",
};
const char *const corporateForms[] = {"Inc.", "Corp.", "Holdings Inc.", "Group Inc.", "Co."};
const char *const fundNames[] = {
    "Broad Market Index Fund", "Dividend Growth ETF", "Short-Term Treasury ETF", "Small Cap Value Fund",
    "Global Infrastructure ETF",
};
// Companies draw from the first four places, two of them NSD and two NYE; funds get their code
// directly.
const char *const markets[] = {"NSD", "NYE", "NSD", "NYE", "ARCA"};

// Derives a ticker from the letters of the name and records it in used. The name needs at least
// two letters from A to Z, since the first is taken as it is and the rest are drawn from those
// after it.
QString symbolFor(const QString &name, quint64 h, QSet<QString> &used)
{
    QString letters;
    for (const QChar c : name.toUpper()) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            letters.append(c);
    }
    // The first letter and a few later ones, as exchanges tend to pick them.
    for (int attempt = 0; attempt < 64; ++attempt) {
        // One bit of h, a different one for 16 attempts running, chooses between three and four
        // characters.
        const int length = 3 + int((h >> (attempt % 16)) % 2);
        QString symbol(letters.at(0));
        quint64 g = ContentRandom::mix(h + quint64(attempt));
        for (int i = 1; i < length; ++i) {
            symbol.append(letters.at(1 + int(g % quint64(letters.size() - 1))));
            g = ContentRandom::mix(g);
        }
        if (!used.contains(symbol)) {
            used.insert(symbol);
            return symbol;
        }
    }
    // After 64 clashes a number settles it. The drawn symbols hold letters only and the set grows
    // with each insertion, so this one cannot repeat an earlier symbol.
    QString symbol = letters.left(3) + QString::number(used.size());
    used.insert(symbol);
    return symbol;
}

} // namespace

BuiltInListingDirectory::BuiltInListingDirectory(int count, quint64 seed)
    : m_seed(seed)
{
    using namespace ContentRandom;
    constexpr int sectorCount = int(sizeof(sectors) / sizeof(sectors[0]));
    constexpr int stemCount = int(sizeof(stems) / sizeof(stems[0]));
    constexpr int fundCount = int(sizeof(fundNames) / sizeof(fundNames[0]));

    QSet<QString> usedSymbols;
    QSet<QString> usedNames;
    m_entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        const quint64 h = hash(seed, {quint64(i), 0xB1});
        Entry entry;
        // One fund in ten, the rest companies spread over the sectors.
        const bool fund = i % 10 == 9 && (i / 10) < fundCount;
        // With five fund names, the funds are entries 9, 19, 29, 39 and 49; from 50 on there are
        // only companies. Sector and industries are not set for a fund.
        if (fund) {
            entry.kind = Kind::Fund;
            const QString family = QString::fromLatin1(stems[h % stemCount]);
            entry.companyName = family + QLatin1Char(' ') + QString::fromLatin1(fundNames[i / 10]);
            entry.marketCode = QStringLiteral("ARCA");
        } else {
            const Sector &sector = sectors[i % sectorCount];
            QString name;
            // The empty name forces the first pass. Attempts 0 to 15 use one stem, 16 to 63 two,
            // and from 64 on the rising attempt number guarantees an end.
            for (quint64 attempt = 0; name.isEmpty() || usedNames.contains(name); ++attempt) {
                const quint64 g = mix(h + attempt);
                // Single stems run out in a large market; two joined ones,
                // then a series number, do not.
                QString stem = QString::fromLatin1(stems[g % stemCount]);
                if (attempt >= 16)
                    stem += QString::fromLatin1(stems[(g >> 24) % stemCount]).toLower();
                if (attempt >= 64)
                    stem += QLatin1Char(' ') + QString::number(attempt);
                name = stem + QLatin1Char(' ') + QString::fromLatin1(sector.nameSuffix) + QLatin1Char(' ')
                    + QString::fromLatin1(corporateForms[(g >> 8) % 5]);
            }
            usedNames.insert(name);
            entry.companyName = name;
            entry.marketCode = QString::fromLatin1(markets[(h >> 16) % 4]);
            entry.sector = QString::fromLatin1(sector.name);
            const int industry = int((h >> 20) % 3);
            entry.industry = QString::fromLatin1(sector.industries[industry]);
            entry.subIndustry = QString::fromLatin1(sector.subIndustries[industry]);
        }
        entry.symbol = symbolFor(entry.companyName, h, usedSymbols);

        // Sizes spread over orders of magnitude, as listed markets are.
        entry.price = float(std::round(std::exp(std::log(3.0) + unit(mix(h ^ 2)) * std::log(400.0 / 3.0)) * 100.0) / 100.0);
        // From 10 million up to about 3.2 billion shares; a draw of 0.4 gives 100 million. Each
        // figure mixes h with its own constant, so a new field with a new constant leaves the
        // others unchanged.
        entry.outstandingShares = qint64(1.0e7 * std::pow(10.0, 2.5 * unit(mix(h ^ 3))));
        // Between 55 and 99 percent of the shares outstanding, so the float stays below the total.
        entry.floatShares = qint64(double(entry.outstandingShares) * (0.55 + 0.44 * unit(mix(h ^ 4))));
        entry.averageVolume = qint64(double(entry.floatShares) * (0.002 + 0.02 * unit(mix(h ^ 5))));
        // From -2 to 10, so a draw below one sixth gives a loss: 0.1 becomes -0.80.
        entry.eps = fund ? 0.0f : float(std::round((unit(mix(h ^ 6)) * 12.0 - 2.0) * 100.0) / 100.0);
        entry.shortInterestRatio = float(std::round(unit(mix(h ^ 7)) * 800.0) / 100.0);
        entry.dailyVolatility = float(0.008 + 0.04 * unit(mix(h ^ 8)));
        // The product of two draws favours quiet listings: two halves give 0.95, while the top of
        // 3.2 needs both near one.
        entry.activity = float(0.2 + 3.0 * unit(mix(h ^ 9)) * unit(mix(h ^ 10)));
        m_entries.append(entry);
    }
}

QVector<ListingDirectory::Entry> BuiltInListingDirectory::entries() const
{
    return m_entries;
}

quint64 BuiltInListingDirectory::seed() const
{
    return m_seed;
}
