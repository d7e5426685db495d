/*
 * Converts one workspace tab between its saved XML element and a TabLayout value. Reading is a
 * single call, read(), which walks the child elements and skips kinds it does not restore. Writing
 * comes in pieces: write() sets the tab's own attributes, while writeGeometry() and
 * writeSpecific() fill a sub-window element the caller supplies. Numbers that do not parse become
 * 0, so damaged text still gives a layout. The filter bounds are matched to their attribute names
 * by position, in both directions.
 */
#include "tablayout.h"

#include "workspaceconstants.h"

#include <QDomElement>
#include <QDomNode>

#include <algorithm>
#include <cmath>

namespace {
// Every bound but the percentage change must be there for the stored
// secondary filter to count: older states have no percentage change.
const int REQUIRED_BOUNDS = 23;

// The tag name decides which further attributes are read; members that do not belong to the kind
// keep their defaults.
TabLayout::SubWindow readSubWindow(const QDomElement &element)
{
    using namespace WorkspaceConstants;
    TabLayout::SubWindow window;
    window.kind = element.tagName();
    window.x = TabLayout::geometryValue(element.attribute(QStringLiteral("posX")));
    window.y = TabLayout::geometryValue(element.attribute(QStringLiteral("posY")));
    window.width = TabLayout::geometryValue(element.attribute(QStringLiteral("width")));
    window.height = TabLayout::geometryValue(element.attribute(QStringLiteral("height")));

    if (window.kind == CHART_WIDGET) {
        window.resolutionId = TabLayout::integerValue(element.attribute(QStringLiteral("resolutionId")));
        window.timeFrameId = TabLayout::integerValue(element.attribute(QStringLiteral("timeFrameId")));
        window.showExtendedHours = TabLayout::integerValue(element.attribute(QStringLiteral("showExtendedHours")));
    } else if (window.kind == FILTER_BUILDER_WIDGET) {
        window.condition = element.attribute(QStringLiteral("condition"));
    } else if (window.kind == FILTER_RESULT_WIDGET) {
        window.name = element.attribute(QStringLiteral("name"));
        window.condition = element.attribute(QStringLiteral("condition"));
        // The column settings count only when all three attributes are there. With one missing
        // none is taken over, so a half-stored set is not mixed with defaults.
        window.hasColumns = element.hasAttribute(QStringLiteral("fields"))
                            && element.hasAttribute(QStringLiteral("sortingColumn"))
                            && element.hasAttribute(QStringLiteral("sortingOrder"));
        if (window.hasColumns) {
            window.fields = element.attribute(QStringLiteral("fields"));
            window.sortingColumn = element.attribute(QStringLiteral("sortingColumn"));
            window.sortingOrder = TabLayout::integerValue(element.attribute(QStringLiteral("sortingOrder")));
        }
        const QStringList &names = TabLayout::secondaryFilterAttributes();
        window.hasBounds = true;
        // Tests the first 23 of the 25 names; the two left out are percChgFrom and percChgTo, at
        // indexes 23 and 24.
        for (int i = 0; i < REQUIRED_BOUNDS; ++i)
            window.hasBounds = window.hasBounds && element.hasAttribute(names.at(i));
        // Once accepted, all 25 entries are added, a missing percentage change as an empty string.
        // The list is thus either empty or complete, and its indexes match the names.
        if (window.hasBounds) {
            for (const QString &name : names)
                window.bounds << element.attribute(name);
        }
    }
    return window;
}
}

TabLayout TabLayout::read(const QDomElement &tab)
{
    TabLayout layout;
    // A missing attribute gives -1, while one that is present but not a whole number gives 0.
    layout.listingId = tab.hasAttribute(QStringLiteral("listingId"))
                           ? integerValue(tab.attribute(QStringLiteral("listingId")))
                           : -1;
    layout.tabTitle = tab.attribute(QStringLiteral("tabTitle"));
    // The default applies only when the attribute is missing; an empty one stays empty.
    layout.link = tab.attribute(QStringLiteral("link"), WorkspaceConstants::LINK_UNLINKED);
    layout.symbol = tab.attribute(QStringLiteral("symbol"));
    // Only the exact text undocks: a hand-edited "TRUE" or "yes" does not.
    layout.detached = tab.attribute(QStringLiteral("detached")) == QLatin1String("true");
    // The position is read for a detached tab only, matching write(), which stores it only then.
    if (layout.detached) {
        layout.posX = integerValue(tab.attribute(QStringLiteral("pos_x")));
        layout.posY = integerValue(tab.attribute(QStringLiteral("pos_y")));
    }
    layout.width = integerValue(tab.attribute(QStringLiteral("width")));
    layout.height = integerValue(tab.attribute(QStringLiteral("height")));
    layout.relatedModel = tab.attribute(QStringLiteral("relatedModel"));

    // A comment or text node has no tag name and matches no kind. A chat
    // element is written but never brings a chat window back.
    for (QDomNode node = tab.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        if (element.isNull())
            continue;
        const QString kind = element.tagName();
        if (kind == WorkspaceConstants::CHAT_WIDGET || !WorkspaceConstants::WIDGET_KINDS.contains(kind))
            continue;
        // Sub-windows are kept in document order.
        layout.subWindows.append(readSubWindow(element));
    }
    return layout;
}

// Sets the attributes of the tab element alone; layout.subWindows is not looked at, so their
// elements have to be added separately.
void TabLayout::write(QDomElement &tab, const TabLayout &layout)
{
    tab.setAttribute(QStringLiteral("listingId"), layout.listingId);
    tab.setAttribute(QStringLiteral("tabTitle"), layout.tabTitle);
    tab.setAttribute(QStringLiteral("link"), layout.link);
    tab.setAttribute(QStringLiteral("symbol"), layout.symbol);
    if (layout.detached) {
        tab.setAttribute(QStringLiteral("detached"), QStringLiteral("true"));
        tab.setAttribute(QStringLiteral("pos_x"), layout.posX);
        tab.setAttribute(QStringLiteral("pos_y"), layout.posY);
    } else {
        tab.setAttribute(QStringLiteral("detached"), QStringLiteral("false"));
    }
    tab.setAttribute(QStringLiteral("width"), layout.width);
    tab.setAttribute(QStringLiteral("height"), layout.height);
    tab.setAttribute(QStringLiteral("relatedModel"), layout.relatedModel);
}

// Includes the chat kind, although read() passes over it. The list is built at the first call, and
// the reference stays valid afterwards.
const QStringList &TabLayout::writtenKinds()
{
    using namespace WorkspaceConstants;
    static const QStringList kinds = {CHAT_WIDGET,          NEWS_WIDGET,         CALENDAR_WIDGET,
                                      CHART_WIDGET,         TIME_SALE_WIDGET,    BASICS_WIDGET,
                                      FILTER_RESULT_WIDGET, BOOK_SUMMARY_WIDGET, FILTER_BUILDER_WIDGET,
                                      AUGUR_WIDGET};
    return kinds;
}

// Fractions are stored, but readSubWindow() cuts them off: a width of 320.75 is written as
// "320.75" and comes back as 320.
void TabLayout::writeGeometry(QDomElement &element, const QRectF &geometry)
{
    element.setAttribute(QStringLiteral("width"), geometryText(geometry.width()));
    element.setAttribute(QStringLiteral("height"), geometryText(geometry.height()));
    element.setAttribute(QStringLiteral("posX"), geometryText(geometry.x()));
    element.setAttribute(QStringLiteral("posY"), geometryText(geometry.y()));
}

void TabLayout::writeSpecific(QDomElement &element, const SubWindow &window)
{
    using namespace WorkspaceConstants;
    if (window.kind == CHART_WIDGET) {
        element.setAttribute(QStringLiteral("resolutionId"), window.resolutionId);
        element.setAttribute(QStringLiteral("timeFrameId"), window.timeFrameId);
        element.setAttribute(QStringLiteral("showExtendedHours"), window.showExtendedHours);
    } else if (window.kind == FILTER_BUILDER_WIDGET) {
        element.setAttribute(QStringLiteral("condition"), window.condition);
    } else if (window.kind == FILTER_RESULT_WIDGET) {
        element.setAttribute(QStringLiteral("name"), window.name);
        element.setAttribute(QStringLiteral("condition"), window.condition);
        element.setAttribute(QStringLiteral("fields"), window.fields);
        element.setAttribute(QStringLiteral("sortingColumn"), window.sortingColumn);
        element.setAttribute(QStringLiteral("sortingOrder"), window.sortingOrder);
        const QStringList &names = secondaryFilterAttributes();
        // Stops at the shorter list. A window without bounds therefore writes none of these
        // attributes, and reading it back finds no secondary filter.
        for (int i = 0; i < names.size() && i < window.bounds.size(); ++i)
            element.setAttribute(names.at(i), window.bounds.at(i));
    }
}

// Up to 16 significant digits without trailing zeros, so 320 is written as "320". The decimal sign
// is a point whatever the user's locale, which geometryValue() relies on.
QString TabLayout::geometryText(double value)
{
    return QString::number(value, 'g', 16);
}

int TabLayout::geometryValue(const QString &text)
{
    bool ok = false;
    const float value = text.toFloat(&ok);
    // Text such as "nan" or "inf" parses without an error, so it has to be refused here.
    if (!ok || !std::isfinite(value))
        return 0;
    // Beyond what an int holds the text is no position either.
    if (std::fabs(value) >= 2147483648.0f)
        return 0;
    // The range test above must come first, because converting a float that an int cannot hold is
    // undefined in C++. The fraction is dropped toward zero: -3.7 gives -3.
    return static_cast<int>(value);
}

// Limited on both sides, since a position may well be negative, for example on a screen to the
// left of the main one.
int TabLayout::boundedPosition(int value)
{
    return std::clamp(value, -MAX_EXTENT, MAX_EXTENT);
}

// Only the upper side is limited; zero and negative sizes come back unchanged.
int TabLayout::boundedSize(int value)
{
    return std::min(value, MAX_EXTENT);
}

// Accepts whole decimal numbers only: "12.5" gives 0 here, where geometryValue() gives 12. The
// result alone does not tell a stored 0 from bad text.
int TabLayout::integerValue(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// The order is a contract: an entry of SubWindow::bounds belongs to the name at the same index.
// The two percentage names must stay last, because REQUIRED_BOUNDS counts from the front; a name
// inserted earlier would shift the bounds and make an optional one required.
const QStringList &TabLayout::secondaryFilterAttributes()
{
    static const QStringList names = {
        QStringLiteral("priceFrom"),    QStringLiteral("priceTo"),    QStringLiteral("volumeFrom"),
        QStringLiteral("volumeTo"),     QStringLiteral("tradesFrom"), QStringLiteral("tradesTo"),
        QStringLiteral("dVolumeFrom"),  QStringLiteral("dVolumeTo"),  QStringLiteral("dayRangeFrom"),
        QStringLiteral("dayRangeTo"),   QStringLiteral("epsFrom"),    QStringLiteral("epsTo"),
        QStringLiteral("peRatioFrom"),  QStringLiteral("peRatioTo"),  QStringLiteral("smaFrom"),
        QStringLiteral("smaTo"),        QStringLiteral("advFrom"),    QStringLiteral("advTo"),
        QStringLiteral("adrFrom"),      QStringLiteral("adrTo"),      QStringLiteral("smaDays"),
        QStringLiteral("advDays"),      QStringLiteral("adrDays"),    QStringLiteral("percChgFrom"),
        QStringLiteral("percChgTo"),
    };
    return names;
}
