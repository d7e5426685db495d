/*
 * Sizes a commodity channel index by its period and compares two of them.
 */
#include "commoditychannelindexlistingfield.h"

#include <ta_libc.h>

CommodityChannelIndexListingField::CommodityChannelIndexListingField() : TIListingField(TIListingFieldType::CommodityChannelIndex) {}

int CommodityChannelIndexListingField::requiredDataPointCount() const
{
    // The index is taken over a window, so bars older than that leave no trace.
    return countFromLookback(TA_CCI_Lookback(period));
}

bool CommodityChannelIndexListingField::equal_to(const TIListingField &other) const
{
    if (!TIListingField::equal_to(other))
        return false;
    const auto &o = static_cast<const CommodityChannelIndexListingField &>(other);
    return period == o.period;
}
