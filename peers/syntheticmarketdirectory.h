#pragma once

#include "listingdirectory.h"

class SyntheticMarket;

// The synthetic market's listings as the quote proxy's content describes
// them. Reads the market once, in the constructor, on the market's thread.
class SyntheticMarketDirectory : public ListingDirectory
{
public:
    explicit SyntheticMarketDirectory(const SyntheticMarket &market);

    QVector<Entry> entries() const override;
    quint64 seed() const override;
    QVector<QDate> sessions() const override;

private:
    QVector<Entry> m_entries;
    QVector<QDate> m_sessions;
    quint64 m_seed = 0;
};
