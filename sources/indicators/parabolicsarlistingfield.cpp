#include "parabolicsarlistingfield.h"

#include <ta_libc.h>

ParabolicSARListingField::ParabolicSARListingField() : TIListingField(TIListingFieldType::ParabolicSAR) {}

int ParabolicSARListingField::requiredDataPointCount() const
{
    return countFromLookback(TA_SAR_Lookback(static_cast<double>(accelerationF), static_cast<double>(afMAX)));
}

bool ParabolicSARListingField::equal_to(const TIListingField &other) const
{
    if (!TIListingField::equal_to(other))
        return false;
    const auto &o = static_cast<const ParabolicSARListingField &>(other);
    return accelerationF == o.accelerationF
        && afMAX == o.afMAX;
}
