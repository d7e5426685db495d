#pragma once

#include "tilistingfield.h"

// A money flow index.
// The creator fills the parameters and the interval before handing it over.
class MoneyFlowIndexListingField : public TIListingField
{
public:
    MoneyFlowIndexListingField();

    int requiredDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 period = 0;
};
