#include "deleteextensioncommand.h"

#include <chartcontroller.h>
#include <chartwidget.h>

#include <QDebug>
#include <QPointer>

struct DeleteExtensionCommand::Private
{
    QPointer<ChartWidget> chart;
    ChartExtensionDataPtr data;
    QString symbol; // the symbol whose undo stack holds the command
};

DeleteExtensionCommand::DeleteExtensionCommand(ChartWidget *chart, QSharedPointer<ChartExtensionData> data)
    : d(new Private{chart, std::move(data), chart ? chart->getSymbolName() : QString()})
{
}

DeleteExtensionCommand::~DeleteExtensionCommand() = default;

void DeleteExtensionCommand::redo()
{
    qDebug() << "DeleteExtensionCommand: redo.";
    if (!d->chart || !d->data)
        return;
    if (ChartController *controller = d->chart->getChartController())
        controller->removeExtension(d->symbol, d->data);
    d->chart->update();
}

void DeleteExtensionCommand::undo()
{
    qDebug() << "DeleteExtensionCommand: undo.";
    if (!d->chart || !d->data)
        return;
    if (ChartController *controller = d->chart->getChartController())
        controller->addExtension(d->symbol, d->data);
    d->chart->update();
}
