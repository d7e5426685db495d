// Which keys a view hands on to the window's symbol search. A text field
// with the focus keeps every key it can take (Shift for capitals, Ctrl+A,
// Ctrl+V); only a letter or digit typed where nothing edits text, without
// Ctrl, Alt or Meta, goes to the search, and the view accepts it so that the
// widget around the view does not hand it on a second time.
.pragma library

// An item that edits text: TextInput, TextEdit and the controls built on
// them (TextField, TextArea, an editable ComboBox's or SpinBox's field).
function editsText(item) {
    if (item === null || item === undefined)
        return false
    if (!("cursorPosition" in item) || !("selectByMouse" in item))
        return false
    return !item.readOnly
}

function isSearchKey(event) {
    if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
        return false
    var key = event.key
    if ((key >= Qt.Key_0 && key <= Qt.Key_9) || (key >= Qt.Key_A && key <= Qt.Key_Z))
        return true
    // Letters beyond ASCII carry their own character as the key code.
    if (key > 127 && key < 0x01000000 && event.text.length === 1)
        return event.text.toUpperCase() !== event.text.toLowerCase()
    return false
}

// True when `event`, not taken by the item with the active focus, goes to
// the symbol search.
function forwardsToSearch(event, activeFocusItem) {
    return !editsText(activeFocusItem) && isSearchKey(event)
}

// A box of choices (a ComboBox that edits no text) keeps the keys once it
// is clicked, and takes a letter or digit for its own type-ahead: a symbol
// typed after picking a chart's bar style turned the chart into a line
// chart. While its list is closed, such a key goes to the symbol search
// through the view's root (the ancestor with `takeSearchKey`); a box in a
// window of its own (no such root) keeps its type-ahead. A box inside a
// Popup hangs below the window's overlay, not below the view: it names the
// item to look up from (the popup's parent). For `Keys.onPressed` of the
// box; true when the key went.
function passToSearch(event, box, from) {
    if (box.popup && box.popup.visible)
        return false
    if (!isSearchKey(event))
        return false
    for (var item = from ? from : box.parent; item; item = item.parent) {
        if (typeof item.takeSearchKey === "function") {
            event.accepted = true
            item.takeSearchKey(event.key)
            return true
        }
    }
    return false
}

// Qt Quick leaves the active focus on an item that is hidden, and the hidden
// item goes on taking what is typed: a field fills up out of sight and acts
// on Return, a list deletes on Delete. When the active focus lies in
// `hidden`, `fallback` takes it, so keys reach the view's own handling again.
// True when the focus moved.
function leaveHidden(hidden, activeFocusItem, fallback) {
    if (!within(activeFocusItem, hidden))
        return false
    fallback.forceActiveFocus()
    return true
}

// True when `item` is `ancestor` or lies below it.
function within(item, ancestor) {
    for (; item; item = item.parent) {
        if (item === ancestor)
            return true
    }
    return false
}
