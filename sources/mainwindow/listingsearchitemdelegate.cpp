/*
 * Draws a search entry as two lines of text over the standard item background, and computes the
 * room they need. paint and sizeHint take their texts and fonts from the same static helpers, so a
 * change to either belongs in the helpers to keep measuring and drawing in step.
 */
#include "listingsearchitemdelegate.h"

#include "listingsearchmodel.h"

#include <QFontMetrics>
#include <QPainter>

ListingSearchItemDelegate::ListingSearchItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QString ListingSearchItemDelegate::getTopText(const QModelIndex &index)
{
    return index.data(ListingSearchModel::SymbolRole).toString() + QStringLiteral(" [")
        + index.data(ListingSearchModel::MarketRole).toString() + QStringLiteral("] ");
}

QFont ListingSearchItemDelegate::getTopFont(const QStyleOptionViewItem &option)
{
    QFont font = option.font;
    // A font sized in points reports a pixel size of -1, so the test finds the unit in use. 12 px
    // becomes 24 px; 9 pt gives 13.5, cut to 13 pt.
    if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() * 2);
    else
        font.setPointSize(int(font.pointSizeF() * 1.5));
    return font;
}

QString ListingSearchItemDelegate::getBottomText(const QModelIndex &index)
{
    return index.data(ListingSearchModel::CompanyRole).toString();
}

QFont ListingSearchItemDelegate::getBottomFont(const QStyleOptionViewItem &option)
{
    return option.font;
}

void ListingSearchItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    // Background, selection and focus; the model has no display text.
    QStyledItemDelegate::paint(painter, option, index);
    if (!index.isValid())
        return;

    // The view paints its other entries with the same painter, so the font changes are undone by
    // restore().
    painter->save();
    const int flags = Qt::AlignLeft | Qt::AlignHCenter;

    painter->setFont(getTopFont(option));
    const QString top = getTopText(index);
    const QSize topSize = painter->fontMetrics().size(0, top);
    painter->drawText(QRect(option.rect.topLeft(), topSize), flags, top);

    painter->setFont(getBottomFont(option));
    const QString bottom = getBottomText(index);
    const QSize bottomSize = painter->fontMetrics().size(0, bottom);
    painter->drawText(QRect(option.rect.topLeft() + QPoint(0, topSize.height()), bottomSize), flags, bottom);

    painter->restore();
}

QSize ListingSearchItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect top = QFontMetrics(getTopFont(option)).boundingRect(getTopText(index));
    // Both rectangles are relative to a baseline. If the first spans y -24 to 6 and the second -12
    // to 3, the shift by 30 puts the second at 18 to 33, and the union is 57 high and wide enough
    // for the longer line.
    const QRect bottom = QFontMetrics(getBottomFont(option)).boundingRect(getBottomText(index)).translated(0, top.height());
    return top.united(bottom).size();
}
