#include "editextensioncommand.h"

#include "chartextension.h"

#include <QDebug>

struct EditExtensionCommand::Private
{
    ChartExtensionDataPtr after;
    ChartExtensionDataPtr before;
    ChartExtensionDataPtr target;
};

EditExtensionCommand::EditExtensionCommand(QSharedPointer<ChartExtensionData> target,
                                           QSharedPointer<ChartExtensionData> after,
                                           QSharedPointer<ChartExtensionData> before)
    : d(new Private{std::move(after), std::move(before), std::move(target)})
{
}

EditExtensionCommand::~EditExtensionCommand() = default;

void EditExtensionCommand::redo()
{
    qDebug() << "EditExtensionCommand: redo.";
    if (!d->target || !d->after || !d->before)
        return;
    // Whether the drawing is selected is the cursor tool's business, not
    // part of the edit: it stays as it is now.
    d->target->swapExcept(d->after, ChartExtension::M_SELECTION_STATE);
}

void EditExtensionCommand::undo()
{
    qDebug() << "EditExtensionCommand: undo.";
    if (!d->target || !d->after || !d->before)
        return;
    d->target->swapExcept(d->before, ChartExtension::M_SELECTION_STATE);
}
