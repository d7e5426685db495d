#pragma once

#include "tilistingfield.h"

// The balance of power of the newest bar.
class BalanceOfPowerListingField : public TIListingField
{
public:
    BalanceOfPowerListingField();

    int requiredDataPointCount() const override;
};
