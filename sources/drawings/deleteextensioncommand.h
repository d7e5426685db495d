#pragma once

#include <chartextensiondata.h>

#include <QUndoCommand>

#include <memory>

class ChartWidget;

// Removes one drawing's store from the symbol of the chart; undo appends it
// again (on the pane its indicator has by then, for a drawing on an
// indicator's pane). It acts on the symbol the chart showed when the command
// was made, the one whose undo stack holds it, in the chart controller, so
// also once the chart shows another symbol or is gone: the stacks outlive
// the charts, and a drawing whose deletion could no longer be undone would
// be lost. The controller is held weakly.
class DeleteExtensionCommand : public QUndoCommand
{
public:
    DeleteExtensionCommand(ChartWidget *chart, QSharedPointer<ChartExtensionData> data);
    ~DeleteExtensionCommand() override;

    void redo() override;
    void undo() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
