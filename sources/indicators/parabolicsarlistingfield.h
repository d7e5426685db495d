#pragma once

#include "tilistingfield.h"

// A parabolic stop and reverse.
// The creator fills the parameters and the interval before handing it over.
class ParabolicSARListingField : public TIListingField
{
public:
    ParabolicSARListingField();

    int requiredDataPointCount() const override;
    int settledDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    float accelerationF = 0.02f;
    float afMAX = 0.2f;
};
