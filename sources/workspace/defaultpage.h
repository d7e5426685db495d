#pragma once

#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>

class QSettings;

// The default page: which sub-window kinds a new tab opens, and where, kept
// in "pageDefault.ini" in the save folder (shared by every user of the
// installation). Each kind has a group named by its kind id with the keys
// "default", "posX", "posY", "width" and "height". GUI thread only.
namespace DefaultPage {

const QString FILE_NAME = QStringLiteral("pageDefault.ini");

// A kind the default page opens, with its place in the MDI area.
struct Entry
{
    QString kind;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The eight kinds the file knows, in the order they are read and opened:
// chat, news, calendar, chart, timesale, filterresult, booksummary,
// filterbuilder.
QList<QString> kinds();

// Writes the built-in values: every kind off, at 0, 0, with its size.
void writeDefaults(QSettings &settings);

// The kinds switched on, in order. "default" is on unless empty, "0" or
// "false" in any letter case (missing is off). A missing geometry key takes
// the kind's default; a present value that is no number reads as 0, and a
// number with a fraction is truncated toward zero.
QList<Entry> read(const QSettings &settings);

// Stores the given sub-windows as the default page: every kind of the file
// is switched off, then each sub-window is switched on with its geometry
// (real numbers). Kinds that are not given keep their old geometry.
void write(QSettings &settings, const QList<QPair<QString, QRectF>> &subWindows);

} // namespace DefaultPage
