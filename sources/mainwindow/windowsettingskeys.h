#pragma once

#include <QString>

// The main window's preferences in the main settings file: global keys of
// the "userSettings/" group, without the user prefix, shared by the user menu
// that sets them and the code that reads them.
namespace WindowSettingsKeys {

// How a listing chosen in the symbol search opens: -1 ask, 0 replace the
// current tab's, 1 in a new tab.
const QString STOCK_SEARCH_OPEN_NEW_TAB = QStringLiteral("userSettings/stockSearchOpenNewTab");
// How a symbol opened from a watchlist that a tab shows already opens: -1 ask,
// 0 show the existing tab, 1 in a new tab.
const QString WATCHLIST_SYMBOL_OPEN_NEW_TAB = QStringLiteral("userSettings/watchlistSymbolOpenNewTab");
const QString FONT_FACTOR = QStringLiteral("userSettings/fontFactor");
const QString DEFAULT_TOOL = QStringLiteral("userSettings/defaultTool");
const QString GRIDLINE_OPACITY = QStringLiteral("userSettings/gridlineOpacity");
const QString HIDE_LEVEL2_ENTRY_BAR = QStringLiteral("userSettings/hideLevel2BookEntryBar");

} // namespace WindowSettingsKeys
