/*
 * Adds a drawing's store to the chart controller and removes it again, under the symbol read from
 * the chart at construction. Both directions pass the same store and symbol, then repaint the
 * chart if it still exists.
 */
#include "addextensioncommand.h"

#include <chartcontroller.h>
#include <chartwidget.h>

#include <QDebug>
#include <QPointer>

struct AddExtensionCommand::Private
{
    QPointer<ChartWidget> chart; // repainted while it lives
    ChartExtensionDataPtr data;
    QString symbol; // the symbol whose undo stack holds the command
    QPointer<ChartController> controller;
};

// A null chart leaves the symbol empty and the controller null, which turns redo() and undo() into
// no-ops.
AddExtensionCommand::AddExtensionCommand(ChartWidget *chart, QSharedPointer<ChartExtensionData> data)
    : d(new Private{chart, std::move(data), chart ? chart->getSymbolName() : QString(),
                    chart ? chart->getChartController() : nullptr})
{
}

AddExtensionCommand::~AddExtensionCommand() = default;

// QUndoStack::push() calls this too, so pushing the command performs the first add.
void AddExtensionCommand::redo()
{
    qDebug() << "AddExtensionCommand: redo.";
    if (!d->controller || !d->data)
        return;
    d->controller->addExtension(d->symbol, d->data);
    if (d->chart)
        d->chart->update();
}

void AddExtensionCommand::undo()
{
    qDebug() << "AddExtensionCommand: undo.";
    if (!d->controller || !d->data)
        return;
    d->controller->removeExtension(d->symbol, d->data);
    if (d->chart)
        d->chart->update();
}
