#pragma once

#include "tilistingfield.h"

// What the MACD line, its signal line and its histogram have in common: the
// six MACD settings and the bars they need.
class MACDBaseListingField : public TIListingField
{
public:
    int requiredDataPointCount() const override;
    int settledDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 fastPERIOD = 0;
    qint32 fastMA = UnknownMA; // TA-Lib MA type
    qint32 slowPERIOD = 0;
    qint32 slowMA = UnknownMA; // TA-Lib MA type
    qint32 signalPERIOD = 0;
    qint32 signalMA = UnknownMA; // TA-Lib MA type

protected:
    explicit MACDBaseListingField(TIListingFieldType::Enum type) : TIListingField(type) {}
};
