/*
 * Builds a row, upper-casing its id so lookups ignore case.
 */
#include "booksummaryitem.h"

BookSummaryItem::BookSummaryItem(const QVariant &mmid, const QVariant &bid, const QVariant &size)
    : mmid(mmid.toString().toUpper())
    , bid(bid)
    , size(size)
{
}
