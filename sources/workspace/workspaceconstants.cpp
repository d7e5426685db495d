/*
 * Defines the strings and the one size that the workspace code shares, each built once during
 * static initialisation. The header's extern declarations give these constants external linkage;
 * without the include, const would keep them private to this file. Code that runs during another
 * file's static initialisation may find them still empty.
 */
#include "workspaceconstants.h"

namespace WorkspaceConstants {

// These values are also stored names, so changing one leaves layouts and settings saved under the
// old text unmatched.
const QString CHAT_WIDGET = QStringLiteral("chat");
const QString CHART_WIDGET = QStringLiteral("chart");
const QString NEWS_WIDGET = QStringLiteral("news");
const QString CALENDAR_WIDGET = QStringLiteral("calendar");
const QString TIME_SALE_WIDGET = QStringLiteral("timesale");
const QString FILTER_RESULT_WIDGET = QStringLiteral("filterresult");
const QString BOOK_SUMMARY_WIDGET = QStringLiteral("booksummary");
const QString FILTER_BUILDER_WIDGET = QStringLiteral("filterbuilder");
const QString BASICS_WIDGET = QStringLiteral("basics");
const QString AUGUR_WIDGET = QStringLiteral("augur");
// Copies the strings above, so it must stay below them: initialisation follows the order of
// definition within a file.
const QStringList WIDGET_KINDS = {CHAT_WIDGET,          CHART_WIDGET,        NEWS_WIDGET,           CALENDAR_WIDGET,
                                  TIME_SALE_WIDGET,     FILTER_RESULT_WIDGET, BOOK_SUMMARY_WIDGET, FILTER_BUILDER_WIDGET,
                                  BASICS_WIDGET,        AUGUR_WIDGET};

const QString LINK_RED = QStringLiteral("red");
const QString LINK_YELLOW = QStringLiteral("yellow");
const QString LINK_BLUE = QStringLiteral("blue");
const QString LINK_GREEN = QStringLiteral("green");
const QString LINK_ORANGE = QStringLiteral("orange");
const QString LINK_BROWN = QStringLiteral("brown");
const QString LINK_GRAY = QStringLiteral("gray");
const QString LINK_PURPLE = QStringLiteral("purple");
const QString LINK_UNLINKED = QStringLiteral("unlinked");
// Holds LINK_UNLINKED too, so a contains() check accepts "unlinked" like a colour.
const QStringList LINK_COLORS = {LINK_RED,   LINK_YELLOW, LINK_BLUE, LINK_GREEN,   LINK_ORANGE,
                                 LINK_BROWN, LINK_GRAY,   LINK_PURPLE, LINK_UNLINKED};

const QString LAYOUT_VISIBLE_KEY = QStringLiteral("visible");
const QString LAYOUT_GEOMETRY_KEY = QStringLiteral("geom");
const QString LAYOUT_Z_KEY = QStringLiteral("z");
const QString TOTAL_VIEW_LAYOUT_KEY = QStringLiteral("totalViewLayout");
const QString EXPORT_IMPORT_PATH_KEY = QStringLiteral("exportImportPath");
const QString EXPORT_IMPORT_PATH_PREFIX = QStringLiteral("file:///");

const QSize UNDOCKED_LEAST_SIZE(400, 300);

} // namespace WorkspaceConstants
