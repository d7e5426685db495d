#pragma once

#include "tilistingfield.h"

// The MACD signal line.
// The creator fills the parameters and the interval before handing it over.
class MACDSignalListingField : public TIListingField
{
public:
    MACDSignalListingField();

    int requiredDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 fastPERIOD = 0;
    qint32 fastMA = UnknownMA; // TA-Lib MA type
    qint32 slowPERIOD = 0;
    qint32 slowMA = UnknownMA; // TA-Lib MA type
    qint32 signalPERIOD = 0;
    qint32 signalMA = UnknownMA; // TA-Lib MA type
};
