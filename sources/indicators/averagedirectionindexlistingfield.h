#pragma once

#include "tilistingfield.h"

// An average directional index.
// The creator fills the parameters and the interval before handing it over.
class AverageDirectionIndexListingField : public TIListingField
{
public:
    AverageDirectionIndexListingField();

    int requiredDataPointCount() const override;
    int settledDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 period = 0;
};
