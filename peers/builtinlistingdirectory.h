#pragma once

#include "listingdirectory.h"

// A small made-up market for a proxy that has no market of its own to
// describe: companies across the sectors and a few funds, the same for the
// same seed.
class BuiltInListingDirectory : public ListingDirectory
{
public:
    explicit BuiltInListingDirectory(int count = 40, quint64 seed = 7);

    QVector<Entry> entries() const override;
    quint64 seed() const override;

private:
    QVector<Entry> m_entries;
    quint64 m_seed;
};
