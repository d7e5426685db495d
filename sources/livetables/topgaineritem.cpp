/*
 * Builds one row by copying the ten cell values into its members as they come, neither checked nor
 * converted; no setter changes them later.
 */
#include "topgaineritem.h"

TopGainerItem::TopGainerItem(const QVariant &time, const QVariant &symb, const QVariant &coName,
                             const QVariant &netChange, const QVariant &bid, const QVariant &ask, const QVariant &last,
                             const QVariant &change, const QVariant &volume, const QVariant &trades)
    : time(time)
    , symb(symb)
    , coName(coName)
    , netChange(netChange)
    , bid(bid)
    , ask(ask)
    , last(last)
    , change(change)
    , volume(volume)
    , trades(trades)
{
}
