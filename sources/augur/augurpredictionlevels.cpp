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

QPair<float, QVector<float>> AugurPredictionLevels::calcIntermediate(float from, float to)
{
    const float distance = std::fabs(to - from);
    // A NaN distance (a broken price) must not turn into an undefined cast.
    const float cents = std::isnan(distance) ? 0.0f : std::min(distance / 0.01f, 3.0f);
    const int n = int(cents);
    const float step = (to - from) / float(n + 1);
    QVector<float> prices;
    prices.reserve(n);
    for (int k = 1; k <= n; ++k)
        prices.append(from + float(k) * step);
    return {distance, prices};
}
