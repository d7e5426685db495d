/*
 * Takes the accumulation/distribution line's bar requirement from TA-Lib's lookback, which for
 * this indicator depends on no period.
 */
#include "accumulationdistributionlinelistingfield.h"

#include <ta_libc.h>

AccumulationDistributionLineListingField::AccumulationDistributionLineListingField() : TIListingField(TIListingFieldType::AccumulationDistributionLine) {}

int AccumulationDistributionLineListingField::requiredDataPointCount() const
{
    return countFromLookback(TA_AD_Lookback());
}
