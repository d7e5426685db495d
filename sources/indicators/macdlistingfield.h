#pragma once

#include "macdbaselistingfield.h"

// The MACD line. Its value does not depend on the signal settings, so they do
// not make two fields different.
// The creator fills the parameters and the interval before handing it over.
class MACDListingField : public MACDBaseListingField
{
public:
    MACDListingField() : MACDBaseListingField(TIListingFieldType::MACD) {}

    bool equal_to(const TIListingField &other) const override;
};
