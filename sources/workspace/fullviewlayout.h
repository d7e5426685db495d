#pragma once

#include <QHash>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

// Where the Full View puts its five sub-windows: the computed arrangement for
// an MDI area of a given size, and the user's stored arrangement read over it.
class FullViewLayout
{
public:
    struct Entry {
        bool visible = true;
        QRectF rect;
        qreal z = 0;
    };

    // The five kinds in the order the Full View lays them out.
    static const QStringList &kinds();
    // The arrangement for an MDI area item of the given size (truncated to
    // whole pixels); small areas get a fixed minimum.
    static QHash<QString, QRect> computed(qreal areaWidth, qreal areaHeight);
    // The stored JSON text read entry by entry over the computed
    // arrangement: a missing or broken text, entry or "geom" key takes the
    // computed value, as does a place or size past TabLayout::MAX_EXTENT or
    // a negative size.
    static QHash<QString, Entry> read(const QString &stored, qreal areaWidth, qreal areaHeight);
};
