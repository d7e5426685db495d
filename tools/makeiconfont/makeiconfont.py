#!/usr/bin/python3
"""Builds the workstation's icon font, "IcoMoon-Ultimate.ttf", from outlines
drawn here, with fontTools.

Each icon is one glyph in the Private Use Area, drawn in a 1024-unit em box
(y up, the box's bottom on the descender). The views name the glyphs through
resources/qml/Icons.js, which this script also checks: every code point named
there must be drawn here.

    makeiconfont.py OUTPUT.ttf [ICONS.js]

The output depends only on this script: the same bytes on every build.
"""

import math
import re
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1024
ASCENT = 960
DESCENT = -64
FAMILY = "IcoMoon-Ultimate"
# 2020-01-01, so that two builds of the same outlines give the same file.
FIXED_TIMESTAMP = 3660681600


class Outline:
    """Collects contours in icon-box coordinates (0..1024, y up)."""

    def __init__(self):
        self.contours = []

    def polygon(self, points, clockwise=True):
        pts = [(float(x), float(y)) for x, y in points]
        if _is_clockwise(pts) != clockwise:
            pts.reverse()
        self.contours.append(pts)

    def rect(self, x0, y0, x1, y1, clockwise=True):
        self.polygon([(x0, y0), (x0, y1), (x1, y1), (x1, y0)], clockwise)

    def circle(self, cx, cy, r, clockwise=True, steps=32):
        pts = [(cx + r * math.cos(2 * math.pi * i / steps), cy + r * math.sin(2 * math.pi * i / steps))
               for i in range(steps)]
        self.polygon(pts, clockwise)

    def ring(self, cx, cy, outer, inner):
        self.circle(cx, cy, outer, True)
        self.circle(cx, cy, inner, False)

    def polyline(self, points, width, caps=0.0):
        """A stroke along the points as one contour, mitred at the joints;
        `caps` extends both ends by that many units."""
        pts = [(float(x), float(y)) for x, y in points]
        if caps:
            pts[0] = _extend(pts[1], pts[0], caps)
            pts[-1] = _extend(pts[-2], pts[-1], caps)
        half = width / 2
        left, right = [], []
        for i, point in enumerate(pts):
            if i == 0:
                left.append(_offset(point, pts[0], pts[1], half))
                right.append(_offset(point, pts[0], pts[1], -half))
            elif i == len(pts) - 1:
                left.append(_offset(point, pts[-2], pts[-1], half))
                right.append(_offset(point, pts[-2], pts[-1], -half))
            else:
                left.append(_mitre(pts[i - 1], point, pts[i + 1], half))
                right.append(_mitre(pts[i - 1], point, pts[i + 1], -half))
        self.polygon(left + right[::-1])

    def draw(self, pen):
        for contour in self.contours:
            points = [(round(x), round(y + DESCENT)) for x, y in contour]
            pen.moveTo(points[0])
            for point in points[1:]:
                pen.lineTo(point)
            pen.closePath()


def _direction(a, b):
    length = math.hypot(b[0] - a[0], b[1] - a[1])
    return (b[0] - a[0]) / length, (b[1] - a[1]) / length


def _extend(towards, point, distance):
    dx, dy = _direction(towards, point)
    return (point[0] + dx * distance, point[1] + dy * distance)


def _offset(point, a, b, distance):
    """The point moved sideways (to the left of a->b) by distance."""
    dx, dy = _direction(a, b)
    return (point[0] - dy * distance, point[1] + dx * distance)


def _mitre(previous, point, following, distance):
    """Where the two offset edges meeting at point cross."""
    d1 = _direction(previous, point)
    d2 = _direction(point, following)
    p1 = _offset(point, previous, point, distance)
    p2 = _offset(point, point, following, distance)
    cross = d1[0] * d2[1] - d1[1] * d2[0]
    if abs(cross) < 1e-9:
        return p1
    t = ((p2[0] - p1[0]) * d2[1] - (p2[1] - p1[1]) * d2[0]) / cross
    return (p1[0] + d1[0] * t, p1[1] + d1[1] * t)


def _is_clockwise(points):
    area = 0.0
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        area += (x1 - x0) * (y1 + y0)
    return area > 0


# The icons. Solid shapes wind clockwise; holes (rings, cut-outs) wind the
# other way. No two contours overlap: some renderers fill glyph outlines by
# the even-odd rule, where an overlap is a hole.

def cog(o):
    teeth = 8
    outline = []
    for i in range(teeth * 2):
        angle = math.pi * i / teeth
        radius = 440 if i % 2 == 0 else 330
        spread = 0.2 if i % 2 == 0 else 0.24
        for step in (-spread, spread):
            outline.append((512 + radius * math.cos(angle + step), 512 + radius * math.sin(angle + step)))
    o.polygon(outline)
    o.circle(512, 512, 140, clockwise=False)


def plus(o):
    a, b, c, d = 112, 442, 582, 912
    o.polygon([(b, a), (b, b), (a, b), (a, c), (b, c), (b, d), (c, d), (c, c), (d, c), (d, b), (c, b), (c, a)])


def search(o):
    centre, outer = (420, 600), 300
    o.ring(centre[0], centre[1], outer, 210)
    # The handle starts where the rim ends, so the two do not overlap.
    start = (centre[0] + outer * math.cos(-math.pi / 4), centre[1] + outer * math.sin(-math.pi / 4))
    o.polyline([start, (900, 120)], 130)


def ok(o):
    o.ring(512, 512, 460, 370)
    o.polyline([(310, 520), (450, 380), (720, 650)], 110)


def warning(o):
    o.polygon([(512, 940), (980, 110), (44, 110)])
    o.rect(462, 420, 562, 720, clockwise=False)
    o.circle(512, 290, 62, clockwise=False)


def user(o):
    o.circle(512, 710, 200)
    # Shoulders: the top half of a wide ellipse standing on the baseline,
    # below the head.
    steps = 24
    pts = [(512 + 400 * math.cos(math.pi * i / steps), 80 + 380 * math.sin(math.pi * i / steps))
           for i in range(steps + 1)]
    o.polygon(pts)


def check(o):
    o.polyline([(170, 530), (410, 290), (860, 740)], 140, caps=20)


def caret_down(o):
    o.polygon([(212, 660), (812, 660), (512, 300)])


def chart_line(o):
    # The rising price line of the product's mark.
    o.polyline([(110, 260), (400, 550), (600, 410), (914, 820)], 110, caps=20)


GLYPHS = [
    ("cog", 0xE900, cog),
    ("plus", 0xE901, plus),
    ("search", 0xE902, search),
    ("ok", 0xE903, ok),
    ("warning", 0xE904, warning),
    ("user", 0xE905, user),
    ("check", 0xE906, check),
    ("caret-down", 0xE907, caret_down),
    ("chart-line", 0xE908, chart_line),
]


def build(path):
    pens = {}
    notdef = TTGlyphPen(None)
    empty = Outline()
    empty.rect(128, 64, 896, 896)
    empty.rect(192, 128, 832, 832, clockwise=False)
    empty.draw(notdef)
    pens[".notdef"] = notdef.glyph()
    pens["space"] = TTGlyphPen(None).glyph()
    for name, _, drawing in GLYPHS:
        outline = Outline()
        drawing(outline)
        pen = TTGlyphPen(None)
        outline.draw(pen)
        pens[name] = pen.glyph()

    order = [".notdef", "space"] + [name for name, _, _ in GLYPHS]
    builder = FontBuilder(EM, isTTF=True)
    builder.setupGlyphOrder(order)
    cmap = {0x20: "space"}
    cmap.update({code: name for name, code, _ in GLYPHS})
    builder.setupCharacterMap(cmap)
    builder.setupGlyf(pens)
    glyf = builder.font["glyf"]
    metrics = {}
    for name in order:
        glyph = glyf[name]
        glyph.recalcBounds(glyf)
        metrics[name] = (EM, getattr(glyph, "xMin", 0))
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    builder.setupNameTable({
        "familyName": FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": FAMILY + " Regular",
        "fullName": FAMILY,
        "psName": FAMILY,
        "version": "Version 1.0",
    })
    builder.setupOS2(sTypoAscender=ASCENT, sTypoDescender=DESCENT, sTypoLineGap=0,
                     usWinAscent=ASCENT, usWinDescent=-DESCENT, achVendID="QRVN")
    builder.setupPost()
    head = builder.font["head"]
    head.created = head.modified = FIXED_TIMESTAMP
    builder.font.recalcTimestamp = False
    builder.save(path)


def check_names(icons_js):
    """Every code point Icons.js names is drawn here."""
    drawn = {code for _, code, _ in GLYPHS}
    with open(icons_js, encoding="utf-8") as source:
        named = {int(code, 16) for code in re.findall(r'\\u([0-9a-fA-F]{4})', source.read())}
    missing = sorted(named - drawn)
    if missing:
        sys.exit("makeiconfont: Icons.js names glyphs that are not drawn: "
                 + ", ".join("U+%04X" % code for code in missing))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    if len(sys.argv) == 3:
        check_names(sys.argv[2])
    build(sys.argv[1])


if __name__ == "__main__":
    main()
