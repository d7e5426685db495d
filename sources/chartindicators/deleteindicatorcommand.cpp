#include "deleteindicatorcommand.h"

#include "tidatamodel.h"

#include <chartcontroller.h>
#include <chartwidget.h>

DeleteIndicatorCommand::DeleteIndicatorCommand(ChartWidget *chart, QSharedPointer<TIDataStorage> indicator,
                                               TIDataModel *model)
    : m_chart(chart)
    , m_indicator(std::move(indicator))
    , m_symbol(chart ? chart->getSymbolName() : QString())
    , m_model(model)
{
}

DeleteIndicatorCommand::~DeleteIndicatorCommand() = default;

void DeleteIndicatorCommand::redo()
{
    if (!m_chart || !m_indicator)
        return;
    if (ChartController *controller = m_chart->getChartController()) {
        // Asked while the pane is still there.
        m_drawings.take(controller, m_symbol, m_model, {m_indicator});
        controller->removeIndicator(m_symbol, m_indicator);
    }
}

void DeleteIndicatorCommand::undo()
{
    if (!m_chart || !m_indicator)
        return;
    if (ChartController *controller = m_chart->getChartController()) {
        controller->addIndicator(m_symbol, m_indicator);
        m_drawings.restore(controller, m_symbol, m_model);
    }
}
