#pragma once

#include <chartextensiondata.h>

#include <QUndoCommand>

#include <memory>

// One finished edit of a drawing (a drag, a text change): copies the after or
// the before state onto the drawing's own store, which keeps its identity.
// The copies never change, so any number of undo and redo rounds alternate
// between the same two states. The drawing's selection state is not part of
// the edit and stays as the drawing has it.
class EditExtensionCommand : public QUndoCommand
{
public:
    // target: the drawing's own store, already edited; after: a copy of it
    // taken when the edit ended; before: a copy taken when it began.
    EditExtensionCommand(QSharedPointer<ChartExtensionData> target, QSharedPointer<ChartExtensionData> after,
                         QSharedPointer<ChartExtensionData> before);
    ~EditExtensionCommand() override;

    void redo() override;
    void undo() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
