/*
 * Takes a drawing out of a symbol's drawings and puts it back. Symbol and controller are read from
 * the chart once, at construction, because the chart may be gone when redo() or undo() runs.
 */
#include "deleteextensioncommand.h"

#include <chartcontroller.h>
#include <chartwidget.h>

#include <QDebug>
#include <QPointer>

struct DeleteExtensionCommand::Private
{
    QPointer<ChartWidget> chart; // repainted while it lives
    // Shared ownership keeps the store alive while the drawing is removed, so undo() adds the same
    // object back.
    ChartExtensionDataPtr data;
    QString symbol; // the symbol whose undo stack holds the command
    QPointer<ChartController> controller;
};

DeleteExtensionCommand::DeleteExtensionCommand(ChartWidget *chart, QSharedPointer<ChartExtensionData> data)
    : d(new Private{chart, std::move(data), chart ? chart->getSymbolName() : QString(),
                    chart ? chart->getChartController() : nullptr})
{
}

DeleteExtensionCommand::~DeleteExtensionCommand() = default;

// QUndoStack::push() calls this, so pushing the command performs the deletion.
void DeleteExtensionCommand::redo()
{
    qDebug() << "DeleteExtensionCommand: redo.";
    if (!d->controller || !d->data)
        return;
    d->controller->removeExtension(d->symbol, d->data);
    if (d->chart)
        d->chart->update();
}

void DeleteExtensionCommand::undo()
{
    qDebug() << "DeleteExtensionCommand: undo.";
    if (!d->controller || !d->data)
        return;
    d->controller->addExtension(d->symbol, d->data);
    if (d->chart)
        d->chart->update();
}
