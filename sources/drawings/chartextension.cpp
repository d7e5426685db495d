/*
 * Gives all drawings their common behaviour: state kept in a shared store, text forms for its
 * values, and the binding to manager, pane and chart. Setters write to the store, whose updated
 * signal asks the chart to repaint unless a paint is itself storing. init and setDataStorage each
 * drop the old connection before making the new one, so a drawing can be bound again. Values held
 * as text are read through the converters of registerMetaTypes, which therefore has to run first.
 */
#include "chartextension.h"

#include "chartextensionmenuinfo.h"
#include "charttoolmanager.h"

#include <chartspace.h>
#include <chartwidget.h>
#include <formatnumeric.h>

#include <QMetaType>
#include <QMouseEvent>
#include <QQmlContext>

#include <cmath>

const QString ChartExtension::M_COLOR = QStringLiteral("ChartExtension::color");
const QString ChartExtension::M_SELECTION_STATE = QStringLiteral("ChartExtension::selectionState");
const QString ChartExtension::M_LAYER = QStringLiteral("ChartExtension::layer");

// Counts the open PaintStoreScope objects of all drawings together; a count rather than a flag
// lets scopes nest.
int ChartExtension::s_paintStores = 0;

QString extensionLayerToString(ExtensionLayer layer)
{
    return QString::number(int(layer));
}

ExtensionLayer stringToExtensionLayer(const QString &text)
{
    return ExtensionLayer(text.toInt(nullptr, 10));
}

QString ChartExtension::selectionStateToString(SelectionState state)
{
    return QString::number(int(state));
}

ChartExtension::SelectionState ChartExtension::stringToSelectionState(const QString &text)
{
    // Text that is not a number gives 0, and so the state with that number.
    return SelectionState(text.toInt(nullptr, 10));
}

QString ChartExtension::pointToString(const Point &point)
{
    return QStringLiteral("%1|%2").arg(point.first).arg(FormatNumeric::storedFloat(point.second));
}

ChartExtension::Point ChartExtension::stringToPoint(const QString &text)
{
    // Empty parts are kept so that the count shows the true shape: "5|1.5" gives (5, 1.5) and "5|"
    // gives (5, 0), while "5" and "5|1|2" fall back to (0, 0).
    const QStringList parts = text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return Point(0, 0.0f);
    return Point(parts.at(0).toLongLong(nullptr, 10), parts.at(1).toFloat());
}

ChartExtension::ChartExtension(QObject *parent)
    : ChartExtensionInterface(parent)
{
}

ChartExtension::ChartExtension(ChartToolManager *manager, ChartSpace *pane)
    : ChartExtensionInterface(nullptr)
{
    // Named with its class because virtual calls do not reach a subclass during construction; an
    // override of init does not run here.
    ChartExtension::init(manager, pane);
}

ChartExtension::ChartExtension(ChartToolManager *manager, TransformInfo *info)
    : ChartExtensionInterface(nullptr)
{
    ChartExtension::init(manager, nullptr);
    // Must follow init, which sets the transform to null when there is no pane. The pointer is
    // borrowed, and getOwner stays null for such a drawing.
    m_transformInfo = info;
}

ChartExtension::~ChartExtension() = default;

void ChartExtension::init(ChartToolManager *manager, ChartSpace *pane)
{
    // Without this, a rebound drawing would still take colours from its old manager, or get each
    // change twice from the same one.
    if (m_toolManager)
        disconnect(m_toolManager, &ChartToolManager::toolColorChanged, this,
                   &ChartExtension::onToolManagerColorChanged);
    m_toolManager = manager;
    m_owner = pane;
    m_transformInfo = pane ? pane->getTransformInfo() : nullptr;
    if (manager)
        connect(manager, &ChartToolManager::toolColorChanged, this, &ChartExtension::onToolManagerColorChanged);
}

ChartExtension *ChartExtension::clone() const
{
    // The base cannot be copied, so callers must expect null from a subclass that does not
    // override this.
    return nullptr;
}

void ChartExtension::showExtensionMenu(QMouseEvent *event, ChartWidget *chart)
{
    QQmlContext *context = m_toolManager ? m_toolManager->getQmlContext() : nullptr;
    if (!context || !event)
        return;
    // Null when the property is absent or holds another class. A model made here is stored in the
    // context below, and later openings use it again.
    auto *menu = qobject_cast<ChartExtensionMenuInfo *>(
        context->contextProperty(QStringLiteral("extMenuModel")).value<QObject *>());
    if (!menu)
        menu = new ChartExtensionMenuInfo(0, 0, false, nullptr, nullptr);
    // The event reaches the drawing as a filter of the chart item, so its
    // local position is already in the chart's pixels.
    menu->setX(int(std::lround(event->localPos().x())));
    menu->setY(int(std::lround(event->localPos().y())));
    menu->setVisible(true);
    menu->setOwner(this);
    menu->setChart(chart);
    context->setContextProperty(QStringLiteral("extMenuModel"), menu);
}

void ChartExtension::updateInfo(QMouseEvent *, ChartSpace *)
{
}

ChartExtensionDataPtr ChartExtension::getDataStorage() const
{
    return m_dataStorage;
}

void ChartExtension::setDataStorage(ChartExtensionDataPtr storage)
{
    // Otherwise changes in the old store would go on repainting the chart, and setting the same
    // store twice would repaint twice per change. A null storage just unbinds.
    if (m_dataStorage)
        disconnect(m_dataStorage.data(), &ChartExtensionData::updated, this, &ChartExtension::onDataStorageUpdated);
    m_dataStorage = std::move(storage);
    if (m_dataStorage)
        connect(m_dataStorage.data(), &ChartExtensionData::updated, this, &ChartExtension::onDataStorageUpdated);
}

ChartExtension::SelectionState ChartExtension::selectionState() const
{
    // A drawing without a store counts as selected, whatever was set before, since
    // setSelectionState has nowhere to write.
    if (!m_dataStorage)
        return Selected;
    const QVariant value = m_dataStorage->get(M_SELECTION_STATE);
    // A value set by code has the exact type; one held as text goes through the converter below.
    if (value.userType() == qMetaTypeId<SelectionState>())
        return value.value<SelectionState>();
    return value.canConvert<SelectionState>() ? value.value<SelectionState>() : Selected;
}

void ChartExtension::setSelectionState(SelectionState state)
{
    if (m_dataStorage)
        m_dataStorage->set(M_SELECTION_STATE, QVariant::fromValue(state));
}

ExtensionLayer ChartExtension::getLayer()
{
    if (!m_dataStorage)
        return BackLayer;
    const QVariant value = m_dataStorage->get(M_LAYER);
    if (value.userType() == qMetaTypeId<ExtensionLayer>())
        return value.value<ExtensionLayer>();
    return value.canConvert<ExtensionLayer>() ? value.value<ExtensionLayer>() : BackLayer;
}

void ChartExtension::setColor(const QColor &color)
{
    if (m_dataStorage)
        m_dataStorage->set(M_COLOR, color);
}

ChartSpace *ChartExtension::getOwner()
{
    return m_owner;
}

Timeline *ChartExtension::getTimeline()
{
    // Null once the manager is gone, so callers have to check the timeline.
    ChartWidget *chart = m_toolManager ? m_toolManager->getChart() : nullptr;
    return chart ? chart->getTimeline() : nullptr;
}

bool ChartExtension::isVisible() const
{
    return m_visible;
}

void ChartExtension::setVisible(bool visible)
{
    m_visible = visible;
}

bool ChartExtension::isConstructed() const
{
    return m_constructed;
}

void ChartExtension::hideExtensionMenu()
{
    QQmlContext *context = m_toolManager ? m_toolManager->getQmlContext() : nullptr;
    if (!context)
        return;
    auto *menu = qobject_cast<ChartExtensionMenuInfo *>(
        context->contextProperty(QStringLiteral("extMenuModel")).value<QObject *>());
    // Hiding never creates a model, unlike showing.
    if (!menu)
        return;
    menu->setVisible(false);
    context->setContextProperty(QStringLiteral("extMenuModel"), menu);
}

bool ChartExtension::eventFilter(QObject *, QEvent *)
{
    return false;
}

void ChartExtension::onDataStorageUpdated()
{
    // Works because the signal arrives while set() is still running, inside the scope. The counter
    // is static, so this silences every drawing, not just the one painting.
    if (s_paintStores > 0)
        return;
    if (ChartWidget *chart = m_toolManager ? m_toolManager->getChart() : nullptr)
        chart->update();
}

void ChartExtension::onToolManagerColorChanged(QColor)
{
    // Only the plain Selected state takes the new colour; a drawing in SelectedAgain, between
    // press and release, keeps its own. The colour is read from the manager, not from the
    // argument.
    if (m_toolManager && selectionState() == Selected)
        setColor(m_toolManager->getToolColor());
}

void ChartExtension::registerMetaTypes()
{
    qRegisterMetaType<ChartExtension::SelectionState>("ChartExtension::SelectionState");
    qRegisterMetaType<ChartExtension::Point>("ChartExtension::Point");
    qRegisterMetaType<ExtensionLayer>("ExtensionLayer");
    // The six converters are registered together, so the first one stands for all of them.
    if (QMetaType::hasRegisteredConverterFunction<ExtensionLayer, QString>())
        return;
    QMetaType::registerConverter<ExtensionLayer, QString>(extensionLayerToString);
    QMetaType::registerConverter<QString, ExtensionLayer>(stringToExtensionLayer);
    QMetaType::registerConverter<ChartExtension::SelectionState, QString>(ChartExtension::selectionStateToString);
    QMetaType::registerConverter<QString, ChartExtension::SelectionState>(ChartExtension::stringToSelectionState);
    QMetaType::registerConverter<ChartExtension::Point, QString>(ChartExtension::pointToString);
    QMetaType::registerConverter<QString, ChartExtension::Point>(ChartExtension::stringToPoint);
}
