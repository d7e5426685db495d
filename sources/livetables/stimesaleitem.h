#pragma once

#include <QVariant>

// One trade in time and sales: its time (ms since the epoch, a 64-bit
// integer), its price (a float), its size (an int for a live trade, a float
// for one from history) and its tick direction against the next older trade
// (1 up, -1 down, 0 unchanged or not known).
class STimeSaleItem
{
public:
    STimeSaleItem(const QVariant &time, const QVariant &price, const QVariant &size, int direction = 0);
    virtual ~STimeSaleItem();

    QVariant getTime() const { return time; }
    QVariant getPrice() const { return price; }
    QVariant getSize() const { return size; }
    int getDirection() const { return direction; }
    void setDirection(int value) { direction = value; }

private:
    QVariant time;
    QVariant price;
    QVariant size;
    int direction;
};
