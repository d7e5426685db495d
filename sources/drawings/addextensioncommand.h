#pragma once

#include <chartextensiondata.h>

#include <QUndoCommand>

#include <memory>

class ChartWidget;

// Adds a new drawing's store to the symbol of the chart it was made on; undo
// takes it out again. Redo after an undo brings back the same store, so the
// drawing keeps its identity.
// It acts on the symbol the chart showed when the command was made, the one
// whose undo stack holds it, in the chart controller, so also once the chart
// shows another symbol or is gone (the stacks outlive the charts). The
// controller is held weakly.
class AddExtensionCommand : public QUndoCommand
{
public:
    AddExtensionCommand(ChartWidget *chart, QSharedPointer<ChartExtensionData> data);
    ~AddExtensionCommand() override;

    void redo() override;
    void undo() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
