// The glyphs of our icon font, "IcoMoon-Ultimate" (Resources/fonts), by name.
// The font is built from tools/makeiconfont/makeiconfont.py, which checks that
// every code point named here is drawn there.
.pragma library

var family = "IcoMoon-Ultimate"

var cog = "\ue900"
var plus = "\ue901"
var search = "\ue902"
var ok = "\ue903"
var warning = "\ue904"
var user = "\ue905"
var check = "\ue906"
var caretDown = "\ue907"
var chartLine = "\ue908"
