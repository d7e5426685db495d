#include "addextensioncommand.h"

#include <chartcontroller.h>
#include <chartwidget.h>

#include <QDebug>
#include <QPointer>

struct AddExtensionCommand::Private
{
    QPointer<ChartWidget> chart;
    ChartExtensionDataPtr data;
};

AddExtensionCommand::AddExtensionCommand(ChartWidget *chart, QSharedPointer<ChartExtensionData> data)
    : d(new Private{chart, std::move(data)})
{
}

AddExtensionCommand::~AddExtensionCommand() = default;

void AddExtensionCommand::redo()
{
    qDebug() << "AddExtensionCommand: redo.";
    if (!d->chart || !d->data)
        return;
    if (ChartController *controller = d->chart->getChartController())
        controller->addExtension(d->chart->getSymbolName(), d->data);
    d->chart->update();
}

void AddExtensionCommand::undo()
{
    qDebug() << "AddExtensionCommand: undo.";
    if (!d->chart || !d->data)
        return;
    if (ChartController *controller = d->chart->getChartController())
        controller->removeExtension(d->chart->getSymbolName(), d->data);
    d->chart->update();
}
