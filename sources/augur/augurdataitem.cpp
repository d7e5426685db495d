/*
 * Tracks how far the price has moved into an item's support and resistance levels, as an index
 * into each list. The setStart methods take the index from recorded tap counts, while the update
 * methods derive it from lastPrice and only ever raise it. The update methods rely on supports
 * being sorted downwards and resistances upwards in price.
 */
#include "augurdataitem.h"

#include <algorithm>
#include <cmath>

namespace {

// Index of the outermost level after index 0 with a positive tap count, or -1.
int outermostTapped(const QVector<AugurPredictionLevels::Level> &levels)
{
    // Tap counts 5, 0, 2, 0 give 2; counts 5, 0, 0 give -1, since index 0 is not looked at. An
    // empty list also gives -1, and the callers then keep their level.
    for (int i = levels.size() - 1; i >= 1; --i) {
        if (levels.at(i).second > 0)
            return i;
    }
    return -1;
}

} // namespace

AugurDataItem::AugurDataItem()
    : levels(new AugurPredictionLevels)
{
}

void AugurDataItem::setStartSupportLevel()
{
    const int index = outermostTapped(levels->supports);
    if (index >= 0)
        supportLevel = index;
}

void AugurDataItem::setStartResistanceLevel()
{
    const int index = outermostTapped(levels->resistances);
    if (index >= 0)
        resistanceLevel = index;
}

void AugurDataItem::updateSupportLevel()
{
    const auto &sup = levels->supports;
    int i = 0;
    // Stops at the first support below the price; a support equal to the price counts as reached.
    while (i < sup.size() && !(lastPrice > sup.at(i).first))
        ++i;
    // The candidate is i or i - 1, so a level at i or beyond stays.
    if (i == sup.size() || i <= supportLevel)
        return;

    int candidate = 0;
    if (i > 0) {
        const float gap = sup.at(i - 1).first - sup.at(i).first;
        // The same cent rule as the ladder's intermediate prices.
        const int k = AugurPredictionLevels::intermediateCount(sup.at(i - 1).first, sup.at(i).first);
        if (k == 0) {
            candidate = i;
        } else {
            // With supports 10.00 and 9.00 and k = 3 the threshold is 9.75: a price of 9.70
            // selects i, while 9.80 or exactly 9.75 selects i - 1.
            const float threshold = sup.at(i - 1).first - gap / float(k + 1);
            candidate = threshold > lastPrice ? i : i - 1;
        }
    }
    if (candidate > supportLevel)
        supportLevel = candidate;
}

void AugurDataItem::updateResistanceLevel()
{
    const auto &res = levels->resistances;
    int i = 0;
    while (i < res.size() && !(res.at(i).first > lastPrice))
        ++i;
    if (i == res.size() || i <= resistanceLevel)
        return;

    int candidate = 0;
    if (i > 0) {
        const float gap = res.at(i).first - res.at(i - 1).first;
        const int k = AugurPredictionLevels::intermediateCount(res.at(i - 1).first, res.at(i).first);
        if (k == 0) {
            candidate = i;
        } else {
            // Mirrors the support side: with resistances 10.00 and 11.00 and k = 3 the threshold
            // is 10.25, so 10.30 selects i and 10.25 still i - 1.
            const float threshold = res.at(i - 1).first + gap / float(k + 1);
            candidate = lastPrice > threshold ? i : i - 1;
        }
    }
    if (candidate > resistanceLevel)
        resistanceLevel = candidate;
}
