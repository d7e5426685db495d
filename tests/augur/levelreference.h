#pragma once

#include <augurpredictionlevels.h>

// The level rules as written: the first level the price is past, the first
// intermediate price between it and the one before, and a level that only
// grows. Step by step, with nothing skipped.
inline int referenceLevel(const AugurPredictionLevels &ladder, bool supports, float lastPrice, int level)
{
    const QVector<AugurPredictionLevels::Level> &list = supports ? ladder.supports : ladder.resistances;
    int i = 0;
    while (i < list.size() && !(supports ? lastPrice > list.at(i).first : list.at(i).first > lastPrice))
        ++i;
    if (i == list.size())
        return level;
    int candidate = 0;
    if (i > 0) {
        const float before = list.at(i - 1).first;
        const float at = list.at(i).first;
        const float gap = supports ? before - at : at - before;
        const int k = AugurPredictionLevels::intermediateCount(before, at);
        if (k == 0) {
            candidate = i;
        } else {
            const float threshold = supports ? before - gap / float(k + 1) : before + gap / float(k + 1);
            candidate = (supports ? threshold > lastPrice : lastPrice > threshold) ? i : i - 1;
        }
    }
    return candidate > level ? candidate : level;
}

