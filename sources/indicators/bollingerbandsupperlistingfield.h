#pragma once

#include "bollingerbandsbaselistingfield.h"

// The upper Bollinger band.
// The creator fills the parameters and the interval before handing it over.
class BollingerBandsUpperListingField : public BollingerBandsBaseListingField
{
public:
    BollingerBandsUpperListingField() : BollingerBandsBaseListingField(TIListingFieldType::BollingerBandsUpper) {}
};
