/*
 * Keeps the default page in a QSettings file, with the table in kindSizes() as the list of kinds.
 * writeDefaults(), read() and the switching-off in write() walk that table, so its order is the
 * order of the entries returned. A kind that is not in the table can be stored by write(), but
 * read() passes over it. The settings object belongs to the caller, and no value read is cached
 * between calls.
 */
#include "defaultpage.h"

#include "workspaceconstants.h"

#include <QSettings>
#include <QSize>

#include <cmath>

namespace DefaultPage {

namespace {

struct KindSizes
{
    // A reference, not a copy: a new row has to name a string that outlives the table.
    const QString &kind;
    QSize written;
    // What a missing "width" or "height" reads as; for the last three kinds
    // it differs from what a new file holds.
    QSize whenMissing;
};

const QList<KindSizes> &kindSizes()
{
    using namespace WorkspaceConstants;
    static const QList<KindSizes> sizes{
        {CHAT_WIDGET, {600, 400}, {600, 400}},
        {NEWS_WIDGET, {800, 300}, {800, 300}},
        {CALENDAR_WIDGET, {700, 450}, {700, 450}},
        {CHART_WIDGET, {1230, 500}, {1230, 500}},
        {TIME_SALE_WIDGET, {200, 400}, {200, 400}},
        {FILTER_RESULT_WIDGET, {860, 310}, {860, 460}},
        {BOOK_SUMMARY_WIDGET, {600, 400}, {860, 310}},
        {FILTER_BUILDER_WIDGET, {740, 600}, {860, 310}},
    };
    return sizes;
}

const QString DEFAULT_KEY = QStringLiteral("/default");
const QString X_KEY = QStringLiteral("/posX");
const QString Y_KEY = QStringLiteral("/posY");
const QString WIDTH_KEY = QStringLiteral("/width");
const QString HEIGHT_KEY = QStringLiteral("/height");

// Geometry is read the way the workspace XML reads it: a number is
// truncated toward zero, anything else is 0.
int readNumber(const QSettings &settings, const QString &key, int missing)
{
    // Only an absent key takes `missing`. "12.9" gives 12, "-12.9" gives -12, and "abc", an empty
    // text and "inf" give 0.
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return missing;
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return 0;
    // Limited before the cast, as converting a double outside the range of int is undefined:
    // 3000000000 gives 2147483647.
    if (number >= 2147483647.0)
        return 2147483647;
    // The result is written as a difference because 2147483648 itself does not fit an int.
    if (number <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(std::trunc(number));
}

} // namespace

QList<QString> kinds()
{
    QList<QString> list;
    for (const KindSizes &sizes : kindSizes())
        list << sizes.kind;
    return list;
}

void writeDefaults(QSettings &settings)
{
    for (const KindSizes &sizes : kindSizes()) {
        settings.setValue(sizes.kind + DEFAULT_KEY, QStringLiteral("false"));
        settings.setValue(sizes.kind + X_KEY, 0);
        settings.setValue(sizes.kind + Y_KEY, 0);
        settings.setValue(sizes.kind + WIDTH_KEY, sizes.written.width());
        settings.setValue(sizes.kind + HEIGHT_KEY, sizes.written.height());
    }
}

QList<Entry> read(const QSettings &settings)
{
    QList<Entry> entries;
    for (const KindSizes &sizes : kindSizes()) {
        // Text "true", "yes", "1" ... is on; empty, "0" and "false" are off.
        if (!settings.value(sizes.kind + DEFAULT_KEY, QStringLiteral("false")).toBool())
            continue;
        Entry entry;
        entry.kind = sizes.kind;
        entry.x = readNumber(settings, sizes.kind + X_KEY, 0);
        entry.y = readNumber(settings, sizes.kind + Y_KEY, 0);
        entry.width = readNumber(settings, sizes.kind + WIDTH_KEY, sizes.whenMissing.width());
        entry.height = readNumber(settings, sizes.kind + HEIGHT_KEY, sizes.whenMissing.height());
        entries << entry;
    }
    return entries;
}

void write(QSettings &settings, const QList<QPair<QString, QRectF>> &subWindows)
{
    for (const KindSizes &sizes : kindSizes())
        settings.setValue(sizes.kind + DEFAULT_KEY, QStringLiteral("false"));
    // Two sub-windows of one kind write the same keys, so the last in the list wins. read() cuts
    // the real numbers to whole ones: a width of 670.5 comes back as 670.
    for (const auto &subWindow : subWindows) {
        const QString &kind = subWindow.first;
        const QRectF &rect = subWindow.second;
        settings.setValue(kind + DEFAULT_KEY, true);
        settings.setValue(kind + X_KEY, rect.x());
        settings.setValue(kind + Y_KEY, rect.y());
        settings.setValue(kind + WIDTH_KEY, rect.width());
        settings.setValue(kind + HEIGHT_KEY, rect.height());
    }
}

} // namespace DefaultPage
