#include "chartindicator.h"

ChartIndicator::ChartIndicator(IndicatorType indicatorType, QObject *parent)
    : QObject(parent)
    , type(indicatorType)
{
}

ChartIndicator::~ChartIndicator() = default;

IndicatorType ChartIndicator::getType() const
{
    return type;
}
