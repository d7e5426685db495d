#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QVariantList>

// The column widths a table's user dragged, as its owner keeps them beside
// the columns: one width in pixels per column, in column order, where 0 (or
// a missing entry) leaves the column at the width the view gives it.
class ColumnWidths
{
public:
    // Widths as the views hand them over; anything that is not a usable
    // number of pixels is 0.
    static QList<int> fromVariants(const QVariantList &widths);
    static QVariantList toVariants(const QList<int> &widths);

    // The stored text: the widths in decimal, joined with the separator.
    static QString toText(const QList<int> &widths, QChar separator);
    // Every entry of a stored text, so that the widths stay parallel to the
    // columns they were written with; what is not a width reads as 0.
    static QList<int> fromText(const QString &text, QChar separator);
    // True when any column has a width of its own.
    static bool anyKept(const QList<int> &widths);
};
