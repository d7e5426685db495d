#pragma once

#include "tilistingfield.h"

// What slow %K and slow %D have in common: the slow stochastic settings and
// the bars they need.
class StochasticSlowBaseListingField : public TIListingField
{
public:
    int requiredDataPointCount() const override;
    int settledDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 fastKPERIOD = 0;
    qint32 slowKPERIOD = 0;
    qint32 slowKMA = UnknownMA; // TA-Lib MA type
    qint32 slowDPERIOD = 0;
    qint32 slowDMA = UnknownMA; // TA-Lib MA type

protected:
    explicit StochasticSlowBaseListingField(TIListingFieldType::Enum type) : TIListingField(type) {}
};
