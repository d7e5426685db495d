#pragma once

#include <chartextensiondata.h>

#include <QUndoCommand>

#include <memory>

class ChartWidget;

// Removes one drawing's store from the symbol of the chart; undo appends it again.
// It acts on the symbol the chart showed when the command was made, the one
// whose undo stack holds it, whatever the chart shows later. The stacks
// outlive the charts: a step made by a chart that is gone stays on the stack
// and does nothing.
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
