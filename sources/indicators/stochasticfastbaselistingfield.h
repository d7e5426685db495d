#pragma once

#include "tilistingfield.h"

// What fast %K and fast %D have in common: the fast stochastic settings and
// the bars they need.
class StochasticFastBaseListingField : public TIListingField
{
public:
    int requiredDataPointCount() const override;
    int settledDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 fastKPERIOD = 0;
    qint32 fastDPERIOD = 0;
    qint32 fastDMA = UnknownMA; // TA-Lib MA type

protected:
    explicit StochasticFastBaseListingField(TIListingFieldType::Enum type) : TIListingField(type) {}
};
