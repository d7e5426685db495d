/*
 * Turns a fired price alert into a stored drawing on the chart's first pane. The slot fills a data
 * store with the drawing class name, position, message, selection state and layer, then hands it
 * to the chart controller; no extension object is created here. setChart has to come first, since
 * an alert without a chart is dropped.
 */
#include "chartalertmanager.h"

#include "chartalertextension.h"
#include "charttoolmanager.h"

#include <chartcontroller.h>
#include <chartextensiondata.h>
#include <chartwidget.h>
#include <timeline.h>

#include <QDebug>

ChartAlertManager::ChartAlertManager(QObject *parent)
    : QObject(parent)
{
}

ChartAlertManager::~ChartAlertManager() = default;

void ChartAlertManager::setChart(ChartWidget *chart)
{
    m_chart = chart;
}

void ChartAlertManager::setToolManager(ChartToolManager *manager)
{
    m_toolManager = manager;
}

void ChartAlertManager::alertTriggered(QString, QString compare, QString symbol, float target, float alert_value)
{
    if (!m_chart || !m_chart->getChartSpace(0))
        return;
    Timeline *timeline = m_chart->getTimeline();
    if (!timeline || timeline->isEmpty()) {
        // No last bar to pin the marker to.
        qWarning() << "Chart alert for" << symbol << "left no marker: the chart has no bars yet";
        return;
    }
    qint64 first = 0;
    qint64 last = 0;
    timeline->getBounds(first, last);
    // Used only for its size: a null image measures 0 by 0, which makes the end position equal the
    // position.
    const QImage icon = ChartAlertExtension::initIcon();
    // Symbol "ABC", compare ">" and target 1.5 give "ABC > 1.5".
    const QString message = QStringLiteral("%1 %2 %3").arg(symbol, compare).arg(double(target));

    ChartExtensionDataPtr data(new ChartExtensionData);
    data->m_class = ChartAlertExtension::staticMetaObject.className();
    data->setChartSpaceIndex(0);
    data->set(ChartAlertExtension::M_POS, QVariant::fromValue(ChartExtension::Point(last, alert_value)));
    // Nothing reads it: the icon's extent, its pixels taken as ms and price.
    data->set(ChartAlertExtension::M_END_POS,
              QVariant::fromValue(ChartExtension::Point(last + icon.width(), alert_value + float(icon.height()))));
    data->set(ChartAlertExtension::M_MSG, message);
    data->set(ChartExtension::M_SELECTION_STATE, QVariant::fromValue(ChartExtension::Selected));
    data->set(ChartExtension::M_LAYER, QVariant::fromValue(FrontLayer));
    // The drawing is filed under the chart's own symbol name; the symbol argument only goes into
    // the texts.
    if (ChartController *controller = m_chart->getChartController())
        controller->addExtension(m_chart->getSymbolName(), data);
}
