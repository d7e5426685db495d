#pragma once

#include "tilistingfield.h"

// A commodity channel index.
// The creator fills the parameters and the interval before handing it over.
class CommodityChannelIndexListingField : public TIListingField
{
public:
    CommodityChannelIndexListingField();

    int requiredDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 period = 0;
};
