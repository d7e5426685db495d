#include "setindicatorscommand.h"

#include "tidatamodel.h"

#include <chartcontroller.h>
#include <chartwidget.h>

SetIndicatorsCommand::SetIndicatorsCommand(TIDataModel *model,
                                           const QVector<QSharedPointer<TIDataStorage>> &indicators)
    : m_model(model)
    , m_next(indicators)
{
    if (model) {
        m_previous = model->getAllIndicators();
        if (ChartWidget *chart = model->getChart())
            m_symbol = chart->getSymbolName();
    }
}

SetIndicatorsCommand::~SetIndicatorsCommand() = default;

void SetIndicatorsCommand::apply(const QVector<TIDataStoragePtr> &remove, const QVector<TIDataStoragePtr> &add)
{
    ChartWidget *chart = m_model ? m_model->getChart() : nullptr;
    ChartController *controller = chart ? chart->getChartController() : nullptr;
    if (!controller)
        return;
    const QString &symbol = m_symbol;
    for (const TIDataStoragePtr &indicator : remove)
        controller->removeIndicator(symbol, indicator);
    for (const TIDataStoragePtr &indicator : add)
        controller->addIndicator(symbol, indicator);
}

void SetIndicatorsCommand::redo()
{
    apply(m_previous, m_next);
}

void SetIndicatorsCommand::undo()
{
    apply(m_next, m_previous);
}
