#pragma once

#include "tilistingfield.h"

// The fast stochastic's %D line.
// The creator fills the parameters and the interval before handing it over.
class StochasticFastDListingField : public TIListingField
{
public:
    StochasticFastDListingField();

    int requiredDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 fastKPERIOD = 0;
    qint32 fastDPERIOD = 0;
    qint32 fastDMA = UnknownMA; // TA-Lib MA type
};
