/*
 * Gives each Full View sub-window kind a rectangle, a visibility and a stacking value. The
 * computed arrangement is plain arithmetic on the area's size, and the stored JSON is laid over it
 * one kind at a time, so a reader gets an entry for each kind whatever the text holds. Nothing but
 * the constant list of kinds is kept between calls.
 */
#include "fullviewlayout.h"

#include "tablayout.h"
#include "workspaceconstants.h"

#include <utilities.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

bool withinBounds(const QRectF &rect)
{
    const auto position = [](qreal value) { return std::fabs(value) <= TabLayout::MAX_EXTENT; };
    const auto size = [](qreal value) { return value >= 0 && value <= TabLayout::MAX_EXTENT; };
    // NaN fails every comparison, and so every test here.
    return position(rect.x()) && position(rect.y()) && size(rect.width()) && size(rect.height());
}

} // namespace

const QStringList &FullViewLayout::kinds()
{
    using namespace WorkspaceConstants;
    static const QStringList order = {CHART_WIDGET, TIME_SALE_WIDGET, BASICS_WIDGET, NEWS_WIDGET,
                                      BOOK_SUMMARY_WIDGET};
    return order;
}

QHash<QString, QRect> FullViewLayout::computed(qreal areaWidth, qreal areaHeight)
{
    using namespace WorkspaceConstants;
    const int width = static_cast<int>(areaWidth);
    const int height = static_cast<int>(areaHeight);
    // The news column takes what is left from x = 720: a width of 1016 gives w = 1006 and 286 for
    // news, while 1015 or less gives the fixed 1005 and 285.
    const int w = width >= 1016 ? width - 10 : 1005;
    // Above 560 the lower row ends 11 short of the area: a height of 600 gives a chart of 290 and
    // a row from 294 to 589. At 560 or less the row ends at 564.
    const int chartHeight = height > 560 ? height - 310 : 330;
    const int rowHeight = height > 560 ? 295 : 230;
    const int rowTop = chartHeight + 4;
    return {
        {CHART_WIDGET, QRect(0, 0, w, chartHeight)},
        {BASICS_WIDGET, QRect(0, rowTop, 180, rowHeight)},
        {BOOK_SUMMARY_WIDGET, QRect(184, rowTop, 360, rowHeight)},
        {TIME_SALE_WIDGET, QRect(547, rowTop, 170, rowHeight)},
        {NEWS_WIDGET, QRect(720, rowTop, w - 720, rowHeight)},
    };
}

QHash<QString, FullViewLayout::Entry> FullViewLayout::read(const QString &stored, qreal areaWidth, qreal areaHeight)
{
    using namespace WorkspaceConstants;
    const QHash<QString, QRect> fallback = computed(areaWidth, areaHeight);
    // Text that does not parse, or whose top level is no object, gives an empty object here, so
    // each lookup below falls to its default.
    const QJsonObject root = QJsonDocument::fromJson(stored.toUtf8()).object();
    QHash<QString, Entry> entries;
    for (const QString &kind : kinds()) {
        const QJsonObject object = root.value(kind).toObject();
        Entry entry;
        entry.visible = object.value(LAYOUT_VISIBLE_KEY).toBool(true);
        const QRectF computedRect(fallback.value(kind));
        entry.rect = Utilities::toRectF(object.value(LAYOUT_GEOMETRY_KEY).toObject(), computedRect);
        // A place or size no layout was saved with (the Full View turns
        // them into whole pixels) is broken.
        if (!withinBounds(entry.rect))
            entry.rect = computedRect;
        entry.z = object.value(LAYOUT_Z_KEY).toDouble(0);
        if (!std::isfinite(entry.z))
            entry.z = 0;
        entries.insert(kind, entry);
    }
    return entries;
}
