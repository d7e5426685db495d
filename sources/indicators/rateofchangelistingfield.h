#pragma once

#include "tilistingfield.h"

// A rate of change, in percent.
// The creator fills the parameters and the interval before handing it over.
class RateOfChangeListingField : public TIListingField
{
public:
    RateOfChangeListingField();

    int requiredDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 period = 0;
};
