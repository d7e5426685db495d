#include "deleteindicatorcommand.h"

#include <chartcontroller.h>
#include <chartwidget.h>

DeleteIndicatorCommand::DeleteIndicatorCommand(ChartWidget *chart, QSharedPointer<TIDataStorage> indicator)
    : m_chart(chart)
    , m_indicator(std::move(indicator))
    , m_symbol(chart ? chart->getSymbolName() : QString())
{
}

DeleteIndicatorCommand::~DeleteIndicatorCommand() = default;

void DeleteIndicatorCommand::redo()
{
    if (!m_chart || !m_indicator)
        return;
    if (ChartController *controller = m_chart->getChartController()) {
        // Asked while the indicator still numbers its pane.
        m_drawings.take(controller, m_symbol, {m_indicator});
        controller->removeIndicator(m_symbol, m_indicator);
    }
}

void DeleteIndicatorCommand::undo()
{
    if (!m_chart || !m_indicator)
        return;
    if (ChartController *controller = m_chart->getChartController()) {
        m_drawings.prepareUndo(controller, m_symbol, {m_indicator}, {});
        controller->addIndicator(m_symbol, m_indicator);
        m_drawings.restore(controller, m_symbol);
    }
}
