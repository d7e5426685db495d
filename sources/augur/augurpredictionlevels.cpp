#include "augurpredictionlevels.h"


#include <algorithm>
#include <cmath>

AugurPredictionLevels::AugurPredictionLevels(QObject *parent)
    : QObject(parent)
{
}

namespace {

QVector<AugurPredictionLevels::Level> toLevels(const QList<QPair<double, int>> &wire)
{
    QVector<AugurPredictionLevels::Level> levels;
    levels.reserve(wire.size());
    for (const auto &entry : wire)
        levels.append({float(entry.first), entry.second});
    return levels;
}

QVector<AugurPredictionLevels::Step> toSteps(float pivot, const QVector<AugurPredictionLevels::Level> &levels)
{
    QVector<AugurPredictionLevels::Step> steps;
    steps.reserve(levels.size());
    float previous = pivot;
    for (const auto &level : levels) {
        steps.append(AugurPredictionLevels::calcIntermediate(previous, level.first));
        previous = level.first;
    }
    return steps;
}

} // namespace

AugurPredictionLevelsPtr AugurPredictionLevels::create(double pivot, const QList<QPair<double, int>> &resistances,
                                                       const QList<QPair<double, int>> &supports)
{
    AugurPredictionLevelsPtr levels(new AugurPredictionLevels);
    levels->pivot = float(pivot);
    levels->lastPrice = levels->pivot;
    levels->resistances = toLevels(resistances);
    levels->supports = toLevels(supports);
    levels->resistanceSteps = toSteps(levels->pivot, levels->resistances);
    levels->supportSteps = toSteps(levels->pivot, levels->supports);
    return levels;
}

int AugurPredictionLevels::intermediateCount(float from, float to)
{
    const double distance = std::fabs(double(to) - double(from));
    // A NaN distance (a broken price) must not turn into an undefined cast.
    if (std::isnan(distance))
        return 0;
    // Prices come in cents, and each float lies up to half a unit in its last
    // place from the cents it stands for: 10.03 - 10.02 as floats is a hair
    // under one cent. That error is allowed for before cutting to whole cents.
    const double slack = (std::fabs(double(from)) + std::fabs(double(to))) * std::ldexp(1.0, -24);
    return int(std::min((distance + slack) / 0.01, 3.0));
}

QPair<float, QVector<float>> AugurPredictionLevels::calcIntermediate(float from, float to)
{
    const float distance = std::fabs(to - from);
    const int n = intermediateCount(from, to);
    const float step = (to - from) / float(n + 1);
    QVector<float> prices;
    prices.reserve(n);
    for (int k = 1; k <= n; ++k)
        prices.append(from + float(k) * step);
    return {distance, prices};
}
