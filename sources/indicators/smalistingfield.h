#pragma once

#include "tilistingfield.h"

// A simple moving average of the closes.
// The creator fills the parameters and the interval before handing it over.
class SMAListingField : public TIListingField
{
public:
    SMAListingField();

    int requiredDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 period = 0;
};
