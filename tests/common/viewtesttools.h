#pragma once

// What view tests share: the bundle's QML files, a grab of what the scene
// graph renders, a check that a grab shows something, and saved shots.

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickView>
#include <QSet>
#include <QSharedPointer>
#include <QSignalSpy>
#include <QtTest>

namespace ViewTest {

// A QML file of the bundle's Resources, which the test environment names.
inline QString qmlFile(const QString &name)
{
    return qEnvironmentVariable("QUORVANE_RESOURCES_DIR") + QStringLiteral("/qml/") + name;
}

// A grab that shows something: more than a few colours, and a good share of
// pixels that differ from the background, read at `backgroundAt` (by
// default the bottom-right corner).
inline bool isNotBlank(const QImage &image, QPoint backgroundAt = QPoint(-1, -1))
{
    if (image.isNull())
        return false;
    if (backgroundAt == QPoint(-1, -1))
        backgroundAt = QPoint(image.width() - 2, image.height() - 2);
    QSet<QRgb> colours;
    int inked = 0;
    const QRgb background = image.pixel(backgroundAt);
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            colours.insert(image.pixel(x, y));
            inked += image.pixel(x, y) != background ? 1 : 0;
        }
    }
    return colours.size() > 8 && inked > image.width() * image.height() / 200;
}

// What the view shows now, as the scene graph renders it; null when the
// grab does not arrive.
inline QImage grab(QQuickView *view)
{
    const QSharedPointer<QQuickItemGrabResult> result = view->contentItem()->grabToImage();
    if (!result)
        return QImage();
    QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
    if (!ready.wait(10000))
        return QImage();
    return result->image().convertToFormat(QImage::Format_RGB32);
}

// Saves a grab into $QUORVANE_VIEW_SHOTS, when that names a folder.
inline void keepShot(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUORVANE_VIEW_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QVERIFY(image.save(folder + QLatin1Char('/') + name));
}

// The visible item of that name below an item, or nullptr.
inline QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The item of that name below an item, shown or not, or nullptr.
inline QQuickItem *findAnyItem(QQuickItem *item, const QString &name)
{
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findAnyItem(child, name))
            return found;
    }
    return nullptr;
}

// Every visible item of that name below an item, in tree order: the
// delegates of a view are its content item's children, not QObject ones.
inline QList<QQuickItem *> findItems(QQuickItem *item, const QString &name)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name)
            found << child;
        found << findItems(child, name);
    }
    return found;
}

// The height grips a user sees below an item: the visible, enabled mouse
// areas that show the up-and-down resize cursor.
inline QList<QQuickItem *> heightGrips(QQuickItem *item)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->isEnabled() && child->inherits("QQuickMouseArea")
            && child->property("cursorShape").toInt() == Qt::SizeVerCursor)
            found << child;
        found << heightGrips(child);
    }
    return found;
}

} // namespace ViewTest
