/*
 * Compares two MACD lines by calling the root comparison directly, passing over
 * MACDBaseListingField's, which would also demand equal signal settings.
 */
#include "macdlistingfield.h"

bool MACDListingField::equal_to(const TIListingField &other) const
{
    if (!TIListingField::equal_to(other))
        return false;
    const auto &o = static_cast<const MACDListingField &>(other);
    return fastPERIOD == o.fastPERIOD
        && fastMA == o.fastMA
        && slowPERIOD == o.slowPERIOD
        && slowMA == o.slowMA;
}
