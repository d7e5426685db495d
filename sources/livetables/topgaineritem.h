/*
 * Holds the ten cells of a table row as QVariants, so a cell can be text in one row and a number
 * in another. The constructor fills them and the getters hand out copies.
 */
#pragma once

#include <QVariant>

// One row of a top-gainers table.
class TopGainerItem
{
public:
    // All ten arguments have the same type: two swapped cells still compile and show up in each
    // other's column.
    TopGainerItem(const QVariant &time, const QVariant &symb, const QVariant &coName, const QVariant &netChange,
                  const QVariant &bid, const QVariant &ask, const QVariant &last, const QVariant &change,
                  const QVariant &volume, const QVariant &trades);

    QVariant getTime() const { return time; }
    QVariant getSymb() const { return symb; }
    QVariant getCoName() const { return coName; }
    QVariant getNetChange() const { return netChange; }
    QVariant getBid() const { return bid; }
    QVariant getAsk() const { return ask; }
    QVariant getLast() const { return last; }
    QVariant getChange() const { return change; }
    QVariant getVolume() const { return volume; }
    QVariant getTrades() const { return trades; }

private:
    QVariant time;
    QVariant symb;
    QVariant coName;
    QVariant netChange;
    QVariant bid;
    QVariant ask;
    QVariant last;
    QVariant change;
    QVariant volume;
    QVariant trades;
};
