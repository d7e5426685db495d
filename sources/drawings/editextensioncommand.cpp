#include "editextensioncommand.h"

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
    d->target->swap(d->after);
}

void EditExtensionCommand::undo()
{
    qDebug() << "EditExtensionCommand: undo.";
    if (!d->target || !d->after || !d->before)
        return;
    d->target->swap(d->before);
}
