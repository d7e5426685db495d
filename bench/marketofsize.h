#pragma once

#include <memory>

// A benchmark's market of that many listings, made again only when a case
// asks for another size; one at a time, as the program has one store.
// Market holds the synthetic market as `market`.
template <typename Market>
Market &marketOfSize(std::unique_ptr<Market> &held, int listings)
{
    if (!held || held->market.listingCount() != listings) {
        held.reset();
        held = std::make_unique<Market>(listings);
    }
    return *held;
}
