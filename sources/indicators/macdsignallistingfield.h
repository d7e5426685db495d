#pragma once

#include "macdbaselistingfield.h"

// The MACD signal line.
// The creator fills the parameters and the interval before handing it over.
class MACDSignalListingField : public MACDBaseListingField
{
public:
    MACDSignalListingField() : MACDBaseListingField(TIListingFieldType::MACDSignal) {}
};
