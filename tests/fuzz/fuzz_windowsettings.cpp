// The window values of the main settings file that the program reads back
// as it starts: the window geometry (the bytes of QWidget::saveGeometry(),
// user prefix + "/geometry") and the Full View's stored layout (JSON text).
// The first byte picks which; for the layout two more give the MDI area's
// size. The rest is the value.
//
// Whatever the value: no crash; a geometry of the form the program writes
// leaves the window where the trader can reach it (its top-left corner on
// a screen, or maximized) or where it was; and every Full View entry has a
// place and size the views can take as whole pixels.

#include "fuzzsupport.h"

#include <applicationstatepersistence.h>
#include <fullviewlayout.h>
#include <tablayout.h>

#include <QDataStream>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// What this Qt writes: the magic number and a major version of 3 or more.
bool currentForm(const QByteArray &saved)
{
    QDataStream stream(saved);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    stream >> magic >> major;
    return stream.status() == QDataStream::Ok && magic == 0x1D9D0CB && major >= 3;
}

bool onAScreen(const QPoint &point)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    return std::any_of(screens.cbegin(), screens.cend(),
                       [point](const QScreen *screen) { return screen->geometry().contains(point); });
}

void checkGeometry(const QByteArray &saved)
{
    QWidget window;
    window.setMinimumSize(200, 150);
    const QRect before(100, 100, 640, 480);
    window.setGeometry(before);
    ApplicationStatePersistence::restoreWindowGeometry(&window, saved);
    const QRect after = window.geometry();
    FUZZ_CHECK(after.width() >= window.minimumWidth() && after.height() >= window.minimumHeight());
    if (!currentForm(saved) || after == before || window.isMaximized() || window.isFullScreen())
        return;
    FUZZ_CHECK(onAScreen(after.topLeft()));
}

void checkFullView(const QString &stored, qreal width, qreal height)
{
    const QHash<QString, FullViewLayout::Entry> entries = FullViewLayout::read(stored, width, height);
    FUZZ_CHECK(entries.size() == FullViewLayout::kinds().size());
    for (const FullViewLayout::Entry &entry : entries) {
        const QRectF &rect = entry.rect;
        for (const qreal position : {rect.x(), rect.y()})
            FUZZ_CHECK(std::fabs(position) <= TabLayout::MAX_EXTENT);
        for (const qreal size : {rect.width(), rect.height()})
            FUZZ_CHECK(size >= 0 && size <= TabLayout::MAX_EXTENT);
        FUZZ_CHECK(std::isfinite(entry.z));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Widgets);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    if (input.byte() % 2 == 0) {
        checkGeometry(input.rest());
    } else {
        // An area from nothing to about 4000 pixels a side.
        const qreal width = input.byte() * 16;
        const qreal height = input.byte() * 16;
        const QByteArray text = input.rest();
        checkFullView(QString::fromUtf8(text.constData(), text.size()), width, height);
    }
    return 0;
}
