#pragma once

#include <QColor>
#include <QVariant>

// One row of a Level II book side: a market maker, its price on that side and
// its size, and the colour of the price level the row stands on.
class BookSummaryItem
{
public:
    // The market-maker id is kept upper-cased, whatever case it came in.
    BookSummaryItem(const QVariant &mmid, const QVariant &bid, const QVariant &size);

    QVariant getMMID() const { return mmid; }
    // The price of the row's side (the ask model keeps its ask price here).
    QVariant getBid() const { return bid; }
    QVariant getSize() const { return size; }

    // Invalid until the model colours the row.
    QColor getColor() const { return color; }
    void setColor(const QColor &value) { color = value; }

private:
    QVariant mmid;
    QVariant bid;
    QVariant size;
    QColor color;
};
