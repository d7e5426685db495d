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
// the store names (or to every pane) and made by class name. It never
// outlives that pane: when the pane leaves, its objects go and their stores
// wait; as soon as a pane of the stored index exists again, whatever the
// order of the calls that build the chart, they are made again. The objects
// are children of the chart item and are deleted later, since they may sit
// in its event filter list. GUI thread only.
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

    // A pane was appended at index: the objects that belong to every pane
    // register on it, and the stores among `stores` that name index and have
    // no object yet get one.
    void paneAdded(ChartSpace *pane, int index, const QVector<ChartExtensionDataPtr> &stores,
                   const QList<ChartSpace *> &panes);
    // A pane leaves the chart: the objects bound to it leave as remove()
    // takes them; their stores stay with their owner.
    void paneRemoved(ChartSpace *pane, const QList<ChartSpace *> &panes);

    const QList<ChartExtensionInterface *> &objects() const;
    ChartExtensionInterface *find(const ChartExtensionDataPtr &ext) const;

private:
    void release(ChartExtensionInterface *object, const QList<ChartSpace *> &panes);

    QQuickItem *m_item;
    ChartToolManager *m_toolManager = nullptr;
    QList<ChartExtensionInterface *> m_objects;
};
