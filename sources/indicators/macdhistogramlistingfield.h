#pragma once

#include "macdbaselistingfield.h"

// The MACD histogram (MACD line minus signal line).
// The creator fills the parameters and the interval before handing it over.
class MACDHistogramListingField : public MACDBaseListingField
{
public:
    MACDHistogramListingField() : MACDBaseListingField(TIListingFieldType::MACDHistogram) {}
};
