#pragma once

class QKeyEvent;

// Which keys that reach a tab untaken go on to the window's symbol search: a
// letter or digit typed without Ctrl, Alt or Meta, and only when no text
// field of the tab would take it. A field with focus keeps every key it can
// take, so Shift alone, Ctrl+A and the like stay where the user types. GUI
// thread only (it reads the application's focus widget).
class TabSearchKeys
{
public:
    // True when the key belongs to the symbol search.
    static bool forSearch(const QKeyEvent *event);

    // A letter or digit without Ctrl, Alt or Meta.
    static bool isSearchKey(const QKeyEvent *event);
    // The focused widget, or the focused item of a focused QML view, is a
    // text field that takes typing.
    static bool typedIntoAField();
};
