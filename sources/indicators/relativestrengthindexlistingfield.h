#pragma once

#include "tilistingfield.h"

// A relative strength index.
// The creator fills the parameters and the interval before handing it over.
class RelativeStrengthIndexListingField : public TIListingField
{
public:
    RelativeStrengthIndexListingField();

    int requiredDataPointCount() const override;
    int settledDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 period = 0;
};
