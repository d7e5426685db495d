#pragma once

#include "tilistingfield.h"

// What the three Bollinger bands have in common: the band settings and the
// bars they need.
class BollingerBandsBaseListingField : public TIListingField
{
public:
    int requiredDataPointCount() const override;
    int settledDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 period = 0;
    qint32 devUP = 0;
    qint32 devDOWN = 0;
    qint32 maTYPE = UnknownMA; // TA-Lib MA type

protected:
    explicit BollingerBandsBaseListingField(TIListingFieldType::Enum type) : TIListingField(type) {}
};
