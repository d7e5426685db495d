#include "addextensioncommand.h"

#include <chartcontroller.h>
#include <chartwidget.h>

#include <QDebug>
#include <QPointer>

struct AddExtensionCommand::Private
{
    QPointer<ChartWidget> chart;
    ChartExtensionDataPtr data;
    QString symbol; // the symbol whose undo stack holds the command
};

AddExtensionCommand::AddExtensionCommand(ChartWidget *chart, QSharedPointer<ChartExtensionData> data)
    : d(new Private{chart, std::move(data), chart ? chart->getSymbolName() : QString()})
{
}

AddExtensionCommand::~AddExtensionCommand() = default;

void AddExtensionCommand::redo()
{
    qDebug() << "AddExtensionCommand: redo.";
    if (!d->chart || !d->data)
        return;
    if (ChartController *controller = d->chart->getChartController())
        controller->addExtension(d->symbol, d->data);
    d->chart->update();
}

void AddExtensionCommand::undo()
{
    qDebug() << "AddExtensionCommand: undo.";
    if (!d->chart || !d->data)
        return;
    if (ChartController *controller = d->chart->getChartController())
        controller->removeExtension(d->symbol, d->data);
    d->chart->update();
}
