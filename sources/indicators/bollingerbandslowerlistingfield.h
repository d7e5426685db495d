#pragma once

#include "bollingerbandsbaselistingfield.h"

// The lower Bollinger band.
// The creator fills the parameters and the interval before handing it over.
class BollingerBandsLowerListingField : public BollingerBandsBaseListingField
{
public:
    BollingerBandsLowerListingField() : BollingerBandsBaseListingField(TIListingFieldType::BollingerBandsLower) {}
};
