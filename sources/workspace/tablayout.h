#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

class QDomElement;

// What one tab's element of the application-state document says, as plain
// values: the tab's listing, title and link colour, whether the tab was a
// window of its own and where, the size of its sub-window surface, the
// related-stocks table text, and one entry per sub-window element in
// document order. The tab rebuilds itself from what read() gives, and
// writes itself through write() and the sub-window writers.
//
// Reading is forgiving, as the file may come from an older or hand-edited
// state: a missing attribute takes its default, a number that does not read
// counts as 0, and a child that is no sub-window kind is skipped. Nothing is
// logged. The text forms of the numbers are shared with the writer here.
class TabLayout
{
public:
    struct SubWindow
    {
        // One of the workspace's kind ids, compared case-sensitively.
        QString kind;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;

        // "chart"
        int resolutionId = 0;
        int timeFrameId = 0;
        int showExtendedHours = 0;

        // "filterbuilder" and "filterresult": the filter XML.
        QString condition;

        // "filterresult": the result's name, and its columns and sorting,
        // which count only when all three were stored.
        QString name;
        bool hasColumns = false;
        QString fields;
        QString sortingColumn;
        int sortingOrder = 0;
        // The 25 secondary-filter bounds in the order of
        // secondaryFilterAttributes(); only when the 23 that are not the
        // percentage change were all stored (the percentage-change bounds
        // are then empty when missing).
        bool hasBounds = false;
        QStringList bounds;
    };

    // Written for the window, which reads the title, the symbol and the link
    // itself; the listing's number is written and never read.
    int listingId = -1;
    QString tabTitle;
    QString link;
    QString symbol;

    bool detached = false;
    int posX = 0;
    int posY = 0;
    int width = 0;
    int height = 0;
    QString relatedModel;
    QVector<SubWindow> subWindows;

    static TabLayout read(const QDomElement &tab);

    // The tab's own attributes: listing, title, link, symbol, where it
    // stands (the window position only when detached) and the related-stocks
    // text.
    static void write(QDomElement &tab, const TabLayout &layout);
    // The kinds a tab writes. Their elements go from the sub-window at the
    // back to the one in front; the reader takes them in document order,
    // each opening over the ones before, so the stacking comes back too.
    static const QStringList &writtenKinds();
    // A sub-window's geometry attributes.
    static void writeGeometry(QDomElement &element, const QRectF &geometry);
    // The attributes only "chart", "filterbuilder" and "filterresult" carry,
    // from the matching fields of `window`; nothing for other kinds.
    static void writeSpecific(QDomElement &element, const SubWindow &window);

    // A sub-window's coordinate as written: decimal, a dot, no grouping, up
    // to 16 significant digits, no trailing zeros ("600", "12.5", "-4").
    static QString geometryText(double value);
    // A coordinate read back: single precision, cut toward zero; 0 for a
    // text that is no number.
    static int geometryValue(const QString &text);
    // A whole number in base 10; 0 for anything else ("12.5" included).
    static int integerValue(const QString &text);

    // The farthest a stored sub-window or tab surface may lie and the largest
    // it may be, in pixels: far beyond any screen, and a place plus a size
    // still far inside an int. A file may hold anything up to 2^31; what
    // the views and the fitting get is bounded.
    static constexpr int MAX_EXTENT = 100000;
    // A stored position within -MAX_EXTENT..MAX_EXTENT.
    static int boundedPosition(int value);
    // A stored size at most MAX_EXTENT; a negative one (no size) stays.
    static int boundedSize(int value);

    // The names of the 25 secondary-filter bounds a result element carries,
    // price first, the percentage change last.
    static const QStringList &secondaryFilterAttributes();
};
