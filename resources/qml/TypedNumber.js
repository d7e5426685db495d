.pragma library

// A number the user typed, or NaN. The user's locale comes first, then the
// plain form with a point ("2.5"); a unit letter or any other stray
// character refuses the whole text, so "1.5M" never counts as 1.5.
function numberOf(text) {
    var trimmed = String(text).trim()
    var locales = [Qt.locale(), Qt.locale("C")]
    for (var i = 0; i < locales.length; ++i) {
        try {
            var value = Number.fromLocaleString(locales[i], trimmed)
            if (isFinite(value))
                return value
        } catch (e) {
        }
    }
    return NaN
}
