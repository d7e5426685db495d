/*
 * Converts column widths between the views' variants, lists of pixels and stored text. Both
 * readers pass each entry through one range check and turn a bad one into 0 instead of dropping
 * it, so positions still match the columns.
 */
#include "columnwidths.h"

#include <QStringList>

#include <cmath>

namespace {
// Wider than any screen: a larger number was not meant as a width.
constexpr double WIDEST = 100000;

int usable(double value)
{
    // The range test comes before qRound, so NaN, infinities and huge numbers never reach the
    // conversion to int. 120.6 gives 121, -5 gives 0.
    return std::isfinite(value) && value > 0 && value < WIDEST ? qRound(value) : 0;
}
}

QList<int> ColumnWidths::fromVariants(const QVariantList &widths)
{
    QList<int> pixels;
    pixels.reserve(widths.size());
    for (const QVariant &width : widths)
        pixels.append(usable(width.toDouble()));
    return pixels;
}

QVariantList ColumnWidths::toVariants(const QList<int> &widths)
{
    QVariantList list;
    list.reserve(widths.size());
    for (int width : widths)
        list.append(width);
    return list;
}

QString ColumnWidths::toText(const QList<int> &widths, QChar separator)
{
    QStringList parts;
    parts.reserve(widths.size());
    for (int width : widths)
        parts.append(QString::number(qMax(0, width)));
    return parts.join(separator);
}

QList<int> ColumnWidths::fromText(const QString &text, QChar separator)
{
    QList<int> widths;
    // Splitting an empty text would yield one empty part, and so a single 0 instead of no widths.
    if (text.isEmpty())
        return widths;
    const QStringList parts = text.split(separator);
    widths.reserve(parts.size());
    for (const QString &part : parts) {
        bool number = false;
        const int width = part.trimmed().toInt(&number);
        // With a comma as separator, "120,,x" reads as 120, 0, 0.
        widths.append(number ? usable(width) : 0);
    }
    return widths;
}

bool ColumnWidths::anyKept(const QList<int> &widths)
{
    for (int width : widths) {
        if (width > 0)
            return true;
    }
    return false;
}
