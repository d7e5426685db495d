#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

// The tab workspace's fixed vocabulary. A sub-window kind id is the object
// name of the sub-window's QML item, its element name in the workspace XML,
// its key in the stored Full View layout and its group in "pageDefault.ini".
// Kind ids and link colours compare case-sensitively.
namespace WorkspaceConstants {

extern const QString CHAT_WIDGET;
extern const QString CHART_WIDGET;
extern const QString NEWS_WIDGET;
extern const QString CALENDAR_WIDGET;
extern const QString TIME_SALE_WIDGET;
extern const QString FILTER_RESULT_WIDGET;
extern const QString BOOK_SUMMARY_WIDGET;
extern const QString FILTER_BUILDER_WIDGET;
extern const QString BASICS_WIDGET;
extern const QString AUGUR_WIDGET;
// The ten kinds in the order the open sub-windows are counted and captured.
extern const QStringList WIDGET_KINDS;

extern const QString LINK_RED;
extern const QString LINK_YELLOW;
extern const QString LINK_BLUE;
extern const QString LINK_GREEN;
extern const QString LINK_ORANGE;
extern const QString LINK_BROWN;
extern const QString LINK_GRAY;
extern const QString LINK_PURPLE;
// A tab that follows no other tab.
extern const QString LINK_UNLINKED;
extern const QStringList LINK_COLORS;

// Entry keys of the stored Full View layout, and its per-user settings key
// (after the user prefix and "/").
extern const QString LAYOUT_VISIBLE_KEY;
extern const QString LAYOUT_GEOMETRY_KEY;
extern const QString LAYOUT_Z_KEY;
extern const QString TOTAL_VIEW_LAYOUT_KEY;
// The folder last used to export or import a filter, stored with the prefix.
extern const QString EXPORT_IMPORT_PATH_KEY;
extern const QString EXPORT_IMPORT_PATH_PREFIX;

// The least size of a tab undocked into a window of its own that a start
// gives back as stored: room for the header and a sub-window at its least.
// A smaller stored size (none, zero, negative, a point) is no window the
// trader could work in.
extern const QSize UNDOCKED_LEAST_SIZE;

} // namespace WorkspaceConstants
