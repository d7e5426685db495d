/*
 * Finds or makes the one shared object of a window, using the window's own direct children as the
 * registry, so no separate table needs upkeep.
 */
#include "savedscreenerfilters.h"

namespace {
const QString OBJECT_NAME = QStringLiteral("savedScreenerFilters");
}

SavedScreenerFilters::SavedScreenerFilters(QObject *window)
    : QObject(window)
{
    setObjectName(OBJECT_NAME);
}

SavedScreenerFilters *SavedScreenerFilters::of(QObject *window)
{
    if (!window)
        return nullptr;
    if (auto *shared = window->findChild<SavedScreenerFilters *>(OBJECT_NAME, Qt::FindDirectChildrenOnly))
        return shared;
    return new SavedScreenerFilters(window);
}
