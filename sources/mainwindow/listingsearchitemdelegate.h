#pragma once

#include <QStyledItemDelegate>

// One entry of the symbol search's pop-up, in two lines: the symbol with its
// market in a font twice the entry's size, the company name below in the
// entry's font. No pen or colour of its own: the pop-up's style sheet
// gives both.
class ListingSearchItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ListingSearchItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // "AAPL [NASDAQ] ": the symbol and its market.
    static QString getTopText(const QModelIndex &index);
    // The option's font at twice its pixel size, or one and a half times its
    // point size (cut to a whole point).
    static QFont getTopFont(const QStyleOptionViewItem &option);
    // The company name.
    static QString getBottomText(const QModelIndex &index);
    static QFont getBottomFont(const QStyleOptionViewItem &option);
};
