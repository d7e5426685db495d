#pragma once

#include <sessionpath.h>

#include <QDate>
#include <QString>
#include <QVector>

// The listings the quote proxy makes its news, company profiles, key
// statistics and filings up for: reference data that stays fixed while the
// peers run. The proxy copies it once, so a directory may wrap an object that
// only one thread may touch.
class ListingDirectory
{
public:
    enum class Kind {
        Company, // files reports, has staff, a sector and news of its own
        Fund,    // exchange-traded funds and notes: a prospectus, no sector
        Index,   // a benchmark: no filings, no news of its own
    };

    struct Entry
    {
        Kind kind = Kind::Company;
        QString symbol;
        QString companyName;
        QString marketCode; // "NSD", "NYE", "ARCA", ...
        QString sector; // empty for funds and indices
        QString industry;
        QString subIndustry;
        qint64 outstandingShares = 0;
        qint64 floatShares = 0;
        qint64 averageVolume = 0;
        float eps = 0;
        float shortInterestRatio = 0;
        float price = 0; // the previous close
        float dailyVolatility = 0;
        float activity = 1; // relative share of the market's news; 0 for none
        // How the price moved on the directory's sessions(): the newest
        // session follows its path from the previous close; the others
        // changed by these percentages, close to close (sessionChanges[k - 1]
        // for sessions()[k]). Unknown when empty.
        SessionPath path;
        QVector<float> sessionChanges;
    };

    virtual ~ListingDirectory() = default;

    virtual QVector<Entry> entries() const = 0;
    // Content made from the same seed and entries is the same, run after run.
    virtual quint64 seed() const = 0;
    // The trading days whose moves the entries know, newest first: the
    // market's day and those before it. None by default.
    virtual QVector<QDate> sessions() const { return {}; }
};
