#pragma once

#include "bollingerbandsbaselistingfield.h"

// The middle Bollinger band.
// The creator fills the parameters and the interval before handing it over.
class BollingerBandsMiddleListingField : public BollingerBandsBaseListingField
{
public:
    BollingerBandsMiddleListingField() : BollingerBandsBaseListingField(TIListingFieldType::BollingerBandsMiddle) {}
};
