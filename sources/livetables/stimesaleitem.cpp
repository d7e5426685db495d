/*
 * Keeps a trade's values exactly as given; callers convert the variants on reading.
 */
#include "stimesaleitem.h"

STimeSaleItem::STimeSaleItem(const QVariant &time, const QVariant &price, const QVariant &size, int direction)
    : time(time)
    , price(price)
    , size(size)
    , direction(direction)
{
}

STimeSaleItem::~STimeSaleItem() = default;
