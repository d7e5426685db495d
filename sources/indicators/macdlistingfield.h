#pragma once

#include "tilistingfield.h"

// The MACD line. Its value does not depend on the signal settings, so they do
// not make two fields different.
// The creator fills the parameters and the interval before handing it over.
class MACDListingField : public TIListingField
{
public:
    MACDListingField();

    int requiredDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 fastPERIOD = 0;
    qint32 fastMA = UnknownMA; // TA-Lib MA type
    qint32 slowPERIOD = 0;
    qint32 slowMA = UnknownMA; // TA-Lib MA type
    qint32 signalPERIOD = 0;
    qint32 signalMA = UnknownMA; // TA-Lib MA type
};
