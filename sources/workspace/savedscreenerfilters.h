#pragma once

#include "screenerfiltersfile.h"

#include <QList>
#include <QObject>

// What the screener builders of one window share of the saved filters: each
// tab's builder holds its own list, so a save in one tab is announced here
// and every open builder shows the file as it now is. Owned by the window
// (a child object); GUI thread only.
class SavedScreenerFilters : public QObject
{
    Q_OBJECT
public:
    // The window's one instance, made on first use; null without a window.
    static SavedScreenerFilters *of(QObject *window);

signals:
    // The file now holds these filters, in order.
    void saved(const QList<ScreenerFiltersFile::Entry> &filters);

private:
    explicit SavedScreenerFilters(QObject *window);
};
