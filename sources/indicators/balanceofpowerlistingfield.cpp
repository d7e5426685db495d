/*
 * Asks TA-Lib for the bars needed; there is no period to pass or compare.
 */
#include "balanceofpowerlistingfield.h"

#include <ta_libc.h>

BalanceOfPowerListingField::BalanceOfPowerListingField() : TIListingField(TIListingFieldType::BalanceOfPower) {}

int BalanceOfPowerListingField::requiredDataPointCount() const
{
    return countFromLookback(TA_BOP_Lookback());
}
