#pragma once

#include "chartextensiondata.h"

#include <QList>
#include <QVector>

class ChartExtensionInterface;
class ChartSpace;
class ChartToolManager;
class QQuickItem;

// The drawing objects that a chart view shows for its symbol's stored
// drawings. An object is a transient view of its store, bound to the pane
// the store names by its number (or to every pane) and made by class name.
// A drawing is shown on the pane of its number or not at all: whenever panes
// arrive or leave, whatever the order of the calls that build the chart, an
// object whose pane left or moved to another number goes, and every store
// whose pane exists and that has no object gets one. So no object outlives
// its pane, and none stays on a pane that moved up into the number of
// another. The objects are children of the chart item and are deleted later,
// since they may sit in its event filter list. GUI thread only.
class ChartDrawingHost
{
public:
    // item: the chart item, parent of the objects and the item they filter.
    explicit ChartDrawingHost(QQuickItem *item);
    // Deletes the objects still hosted; the panes must still exist.
    ~ChartDrawingHost();

    ChartDrawingHost(const ChartDrawingHost &) = delete;
    ChartDrawingHost &operator=(const ChartDrawingHost &) = delete;

    // Handed to every object made from now on; not owned.
    void setToolManager(ChartToolManager *toolManager);
    ChartToolManager *toolManager() const;

    // Makes and hosts the object of a store on panes[its index], or on every
    // pane for index -1. A store whose pane does not exist yet waits. False
    // when no object was made.
    bool add(const ChartExtensionDataPtr &ext, const QList<ChartSpace *> &panes);
    // The object of ext leaves: out of the item's filters, not selected, its
    // information hidden, unregistered from every pane, deleted later.
    bool remove(const ChartExtensionDataPtr &ext, const QList<ChartSpace *> &panes);
    // Every object leaves, first to last.
    void clear(const QList<ChartSpace *> &panes);

    // A pane was added to `panes`: the objects that belong to every pane
    // register on it, and every drawing among `stores` (the symbol's) is
    // bound to the pane of its number.
    void paneAdded(ChartSpace *pane, const QVector<ChartExtensionDataPtr> &stores,
                   const QList<ChartSpace *> &panes);
    // A pane left; `panes` are those that remain. Nothing stays registered
    // on it, and every drawing among `stores` is bound to the pane of its
    // number: those of the leaving pane go as remove() takes them (their
    // stores stay with their owner), and those of the panes after it move
    // to the pane that now has their number.
    void paneRemoved(ChartSpace *pane, const QVector<ChartExtensionDataPtr> &stores,
                     const QList<ChartSpace *> &panes);

    const QList<ChartExtensionInterface *> &objects() const;
    ChartExtensionInterface *find(const ChartExtensionDataPtr &ext) const;

private:
    void release(ChartExtensionInterface *object, const QList<ChartSpace *> &panes);
    // Objects not on the pane of their store's number go; stores naming an
    // existing pane and without an object get one.
    void bindToNumberedPanes(const QVector<ChartExtensionDataPtr> &stores, const QList<ChartSpace *> &panes);

    QQuickItem *m_item;
    ChartToolManager *m_toolManager = nullptr;
    QList<ChartExtensionInterface *> m_objects;
};
