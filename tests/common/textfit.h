#pragma once

// Whether the texts a view shows can be read whole: every line of text fits
// the box it is painted in and is not cut by an item or widget that clips
// it, nor painted over by a text beside it; a text shortened with an
// ellipsis carries the whole text in its tool tip.
//
// QML: a Text that is `truncated` must carry the whole text in its
// "toolTipText" (ElidedText.qml shows that on hover); a TextInput (a field,
// a combo box's text) must show its text within its padding. Widgets: a
// label's text fits its contents rect, or ends in "…" with the whole text
// as its tool tip, and the part of the label on screen holds the text.
//
// Each check appends one line per problem: where (the item or widget, with
// the object names above it), the text, and what is wrong.

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QLabel>
#include <QQuickItem>
#include <QRectF>
#include <QStringList>
#include <QStyle>
#include <QTextDocument>
#include <QWidget>

#include <functional>

namespace TextFit {

inline QString pathOf(const QObject *object)
{
    QStringList names;
    for (const QObject *o = object; o && names.size() < 6; o = o->parent()) {
        const QString name = o->objectName();
        names.prepend(name.isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : name);
    }
    return names.join(QLatin1Char('/'));
}

inline QString quoted(const QString &text)
{
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('"');
}

inline qreal number(const QObject *object, const char *name)
{
    return object->property(name).toReal();
}

// The rectangle the glyphs of a Text or TextInput take, in its own
// coordinates: its content size placed by its alignment within its padding.
inline QRectF paintedRect(const QQuickItem *item)
{
    const qreal left = number(item, "leftPadding");
    const qreal right = number(item, "rightPadding");
    const qreal top = number(item, "topPadding");
    const qreal bottom = number(item, "bottomPadding");
    const qreal width = item->property("contentWidth").toReal();
    const qreal height = item->property("contentHeight").toReal();
    const qreal roomX = item->width() - left - right;
    const qreal roomY = item->height() - top - bottom;
    const int hAlign = item->property("effectiveHorizontalAlignment").toInt();
    const int vAlign = item->property("verticalAlignment").toInt();
    qreal x = left;
    if (hAlign & Qt::AlignRight)
        x += roomX - width;
    else if (hAlign & Qt::AlignHCenter)
        x += (roomX - width) / 2;
    qreal y = top;
    if (vAlign & Qt::AlignBottom)
        y += roomY - height;
    else if (vAlign & Qt::AlignVCenter)
        y += (roomY - height) / 2;
    return QRectF(x, y, width, height);
}

inline bool scrolls(const QQuickItem *item, Qt::Orientation orientation)
{
    if (!item->inherits("QQuickFlickable"))
        return false;
    return orientation == Qt::Horizontal ? number(item, "contentWidth") > item->width() + 1
                                         : number(item, "contentHeight") > item->height() + 1;
}

// Whether an ancestor that clips (or the window's edge) cuts the glyphs.
// Not when a flickable on the way scrolls that way (the user brings the
// text into sight), nor for a text wholly outside (scrolled away), nor where
// the sub-window holding the text is itself out of the visible surface.
inline QString clippedBy(const QQuickItem *item, const QRectF &painted)
{
    bool scrollsX = false;
    bool scrollsY = false;
    const QQuickItem *frame = nullptr;
    for (const QQuickItem *ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        const bool edge = !ancestor->parentItem();
        if (ancestor->clip() || edge) {
            const QRectF shown = item->mapRectToItem(ancestor, painted);
            const QRectF box(0, 0, ancestor->width(), ancestor->height());
            if (!shown.intersects(box))
                return QString();
            const bool cutX = (shown.left() < box.left() - 1 || shown.right() > box.right() + 1) && !scrollsX
                && !scrolls(ancestor, Qt::Horizontal);
            const bool cutY = (shown.top() < box.top() - 1 || shown.bottom() > box.bottom() + 1) && !scrollsY
                && !scrolls(ancestor, Qt::Vertical);
            if (frame && (cutX || cutY)) {
                const QRectF frameShown = frame->mapRectToItem(ancestor, QRectF(0, 0, frame->width(), frame->height()));
                if (!box.adjusted(-1, -1, 1, 1).contains(frameShown))
                    return QString();
            }
            if (cutX || cutY)
                return QStringLiteral("cut %1 by %2").arg(cutX ? QStringLiteral("across") : QStringLiteral("at top or bottom"),
                                                          pathOf(ancestor));
        }
        scrollsX = scrollsX || scrolls(ancestor, Qt::Horizontal);
        scrollsY = scrollsY || scrolls(ancestor, Qt::Vertical);
        if (ancestor->parentItem() && ancestor->parentItem()->objectName() == QLatin1String("mdiArea"))
            frame = ancestor;
    }
    return QString();
}

inline bool isTextItem(const QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput");
}

inline void checkTextItem(QQuickItem *item, QStringList &problems)
{
    const QString text = item->property("text").toString();
    if (text.trimmed().isEmpty())
        return;
    const QString where = pathOf(item) + QLatin1Char(' ') + quoted(text);
    const QRectF painted = paintedRect(item);
    if (item->inherits("QQuickText")) {
        if (item->property("truncated").toBool()) {
            const QVariant tip = item->property("toolTipText");
            if (!tip.isValid() || !tip.toString().contains(text))
                problems << where + QStringLiteral(": shortened without a tool tip holding it whole");
        } else if (item->property("wrapMode").toInt() == 0 && painted.width() > item->width() + 1) {
            problems << where + QStringLiteral(": %1 px of text in a box of %2").arg(painted.width()).arg(item->width());
        }
    } else {
        const qreal room = item->width() - number(item, "leftPadding") - number(item, "rightPadding");
        if (painted.width() > room + 1)
            problems << where + QStringLiteral(": %1 px of text in a field of %2").arg(painted.width()).arg(room);
        const qreal roomY = item->height() - number(item, "topPadding") - number(item, "bottomPadding");
        if (painted.height() > roomY + 1)
            problems << where + QStringLiteral(": %1 px high in a field of %2").arg(painted.height()).arg(roomY);
    }
    const QString clipped = clippedBy(item, painted);
    if (!clipped.isEmpty())
        problems << where + QStringLiteral(": ") + clipped;
}

// Every visible text below `root`, and texts side by side that run into
// each other.
inline void checkItems(QQuickItem *root, QStringList &problems)
{
    QList<QPair<QQuickItem *, QRectF>> texts;
    for (QQuickItem *child : root->childItems()) {
        if (!child->isVisible() || child->opacity() <= 0)
            continue;
        if (isTextItem(child) && !child->property("text").toString().trimmed().isEmpty()) {
            checkTextItem(child, problems);
            texts.append({child, child->mapRectToItem(root, paintedRect(child))});
        }
        checkItems(child, problems);
    }
    for (int i = 0; i < texts.size(); ++i) {
        for (int j = i + 1; j < texts.size(); ++j) {
            const QRectF overlap = texts.at(i).second.intersected(texts.at(j).second);
            if (overlap.width() > 1 && overlap.height() > 1)
                problems << pathOf(texts.at(i).first) + QLatin1Char(' ') + quoted(texts.at(i).first->property("text").toString())
                        + QStringLiteral(" runs into ") + quoted(texts.at(j).first->property("text").toString());
        }
    }
}

// A label's text as drawn: its width in the label's own (style-sheet) font
// and the rectangle the label's alignment gives it.
inline void checkLabel(QLabel *label, QStringList &problems)
{
    const QString text = label->text();
    if (text.trimmed().isEmpty() || label->wordWrap() || Qt::mightBeRichText(text))
        return;
    label->ensurePolished();
    const QFontMetrics metrics(label->font());
    const QString where = pathOf(label) + QLatin1Char(' ') + quoted(text);
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const int needed = metrics.horizontalAdvance(text);
    if (needed > room.width() + 1)
        problems << where + QStringLiteral(": %1 px of text in a label of %2").arg(needed).arg(room.width());
    if (text.endsWith(QChar(0x2026))) {
        const QString tip = label->toolTip();
        if (tip.isEmpty() || !tip.startsWith(text.chopped(1)) || tip == text)
            problems << where + QStringLiteral(": shortened without a tool tip holding it whole");
    }
    const QRect drawn = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                            QSize(std::min(needed, room.width()), metrics.height()), room);
    const QRect visible = label->visibleRegion().boundingRect();
    if (!visible.isEmpty() && !visible.contains(drawn.adjusted(1, 0, -1, 0)))
        problems << where + QStringLiteral(": only %1,%2 %3x%4 of %5,%6 %7x%8 in sight")
                                .arg(visible.x()).arg(visible.y()).arg(visible.width()).arg(visible.height())
                                .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height());
}

inline void checkLabels(QWidget *root, QStringList &problems)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisible() && label->pixmap(Qt::ReturnByValue).isNull())
            checkLabel(label, problems);
    }
}

} // namespace TextFit
