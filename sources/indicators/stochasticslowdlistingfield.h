#pragma once

#include "tilistingfield.h"

// The slow stochastic's %D line.
// The creator fills the parameters and the interval before handing it over.
class StochasticSlowDListingField : public TIListingField
{
public:
    StochasticSlowDListingField();

    int requiredDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 fastKPERIOD = 0;
    qint32 slowKPERIOD = 0;
    qint32 slowKMA = UnknownMA; // TA-Lib MA type
    qint32 slowDPERIOD = 0;
    qint32 slowDMA = UnknownMA; // TA-Lib MA type
};
