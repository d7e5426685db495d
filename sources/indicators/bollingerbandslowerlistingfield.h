#pragma once

#include "tilistingfield.h"

// The lower Bollinger band.
// The creator fills the parameters and the interval before handing it over.
class BollingerBandsLowerListingField : public TIListingField
{
public:
    BollingerBandsLowerListingField();

    int requiredDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 period = 0;
    qint32 devUP = 0;
    qint32 devDOWN = 0;
    qint32 maTYPE = UnknownMA; // TA-Lib MA type
};
