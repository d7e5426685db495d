/*
 * Hands the base command the chart's controller and symbol, the model's current rows as the old
 * set and the given list as the new one. Without a model or chart, the controller is null and the
 * symbol empty.
 */
#include "setindicatorscommand.h"

#include "tidatamodel.h"

#include <chartwidget.h>

namespace {
ChartWidget *chartOf(TIDataModel *model)
{
    return model ? model->getChart() : nullptr;
}
}

SetIndicatorsCommand::SetIndicatorsCommand(TIDataModel *model,
                                           const QVector<QSharedPointer<TIDataStorage>> &indicators)
    : IndicatorListCommand(chartOf(model) ? chartOf(model)->getChartController() : nullptr,
                           chartOf(model) ? chartOf(model)->getSymbolName() : QString(),
                           model ? model->getAllIndicators() : QVector<TIDataStoragePtr>(), indicators)
{
}
