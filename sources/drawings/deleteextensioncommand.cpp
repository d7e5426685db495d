#include "deleteextensioncommand.h"

#include <chartcontroller.h>
#include <chartwidget.h>

#include <QDebug>
#include <QPointer>

struct DeleteExtensionCommand::Private
{
    QPointer<ChartWidget> chart;
    ChartExtensionDataPtr data;
};

DeleteExtensionCommand::DeleteExtensionCommand(ChartWidget *chart, QSharedPointer<ChartExtensionData> data)
    : d(new Private{chart, std::move(data)})
{
}

DeleteExtensionCommand::~DeleteExtensionCommand() = default;

void DeleteExtensionCommand::redo()
{
    qDebug() << "DeleteExtensionCommand: redo.";
    if (!d->chart || !d->data)
        return;
    if (ChartController *controller = d->chart->getChartController())
        controller->removeExtension(d->chart->getSymbolName(), d->data);
    d->chart->update();
}

void DeleteExtensionCommand::undo()
{
    qDebug() << "DeleteExtensionCommand: undo.";
    if (!d->chart || !d->data)
        return;
    if (ChartController *controller = d->chart->getChartController())
        controller->addExtension(d->chart->getSymbolName(), d->data);
    d->chart->update();
}
