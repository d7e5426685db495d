#pragma once

#include "chartextensiondata.h"

#include <QObject>
#include <QVector>

class ChartSpace;
class ChartToolManager;
class QMouseEvent;
class QPainter;
class Timeline;
class TransformInfo;

// Where a drawing is painted relative to a pane's renderers.
enum ExtensionLayer {
    BackLayer = 0,  // below the price and indicator renderers
    FrontLayer = 1, // above them
};

// What a chart and its panes need of a drawing object. The drawings library
// implements it (ChartExtension); the charts library knows drawings only
// through this, so it never depends on them. GUI thread only.
class ChartExtensionInterface : public QObject
{
    Q_OBJECT
public:
    enum SelectionState {
        Selected = 0,      // every new drawing starts so
        NotSelected = 1,
        SelectedAgain = 2, // a selected drawing was pressed again
    };
    // Registered as a meta-type by the drawings under the name
    // "ChartExtension::SelectionState", the name the charts file stores; no
    // Q_ENUM here, which would claim the type under this class's name.

    explicit ChartExtensionInterface(QObject *parent = nullptr);
    ~ChartExtensionInterface() override;

    // Binds a new drawing to the chart's tool manager and to its pane (null:
    // the drawing belongs to every pane of the chart).
    virtual void init(ChartToolManager *toolManager, ChartSpace *pane) = 0;
    // Paints with the pane's mapping; the pane has clipped the painter to its
    // rectangle and turned antialiasing on.
    virtual void paint(QPainter *painter, const TransformInfo &info) = 0;
    // Shows the drawing's information for a mouse event on a pane; two null
    // pointers hide it.
    virtual void updateInfo(QMouseEvent *event, ChartSpace *pane) = 0;
    // Smallest and largest pixel x of the drawing's vertices under the current mapping.
    virtual float getMinX() = 0;
    virtual float getMaxX() = 0;
    // The stored times (ms since the epoch) that place the drawing on the
    // time axis. None: the drawing is tied to no time (a level across the
    // pane) and extended hours never hide it, which is also what a drawing
    // kind that does not say gets.
    virtual QVector<qint64> anchorTimes() const;

    virtual ChartExtensionDataPtr getDataStorage() const = 0;
    virtual void setDataStorage(ChartExtensionDataPtr storage) = 0;
    virtual ExtensionLayer getLayer() = 0;
    virtual ChartSpace *getOwner() = 0;
    // The timeline of the chart that the drawing's tool manager serves.
    virtual Timeline *getTimeline() = 0;
    // A pane paints only visible drawings; it hides those placed wholly in
    // extended hours while they are not shown.
    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setSelectionState(SelectionState state) = 0;
};
