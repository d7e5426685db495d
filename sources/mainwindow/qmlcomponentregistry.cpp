/*
 * Registers C++ classes under QML module names and builds a fixed set of named QML components in
 * one shared engine. The two static registration methods touch no instance state, while load()
 * fills m_components from the table in componentFiles(), and component() then answers from that
 * map. Registration has to come first: a QML file that imports a module such as SCharts fails to
 * compile while the module is unknown to the engine.
 */
#include "qmlcomponentregistry.h"

#include <augurpredictionlevels.h>
#include <augurpredictionlevelswidget.h>
#include <chartextension.h>
#include <chartextensiondata.h>
#include <charttoolmanager.h>
#include <chartwidget.h>
#include <filterlogproxysortfiltermodel.h>
#include <leftpanelwidgettype.h>
#include <level2displaywidget.h>
#include <livedatasortfilterproxymodel.h>
#include <quotechartcontrol.h>
#include <signinwidget.h>
#include <simplelistingfieldenum.h>
#include <tcpsocket.h>
#include <ti.h>
#include <tidatastorage.h>

#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

void QmlComponentRegistry::registerWindowTypes()
{
    qmlRegisterType<ChartWidget>("SCharts", 1, 0, "BaseChart");
    qmlRegisterType<QuoteChartControl>("SCharts", 1, 0, "QuoteChartControl");
    SignInWidget::registerQmlType("SCharts");
    qmlRegisterType<ChartToolManager>("SCharts", 1, 0, "ToolManager");
    qmlRegisterType<LiveDataSortFilterProxyModel>("LiveData", 1, 0, "LiveDataSortFilterProxyModel");
    SimpleListingFieldEnum::registerQmlType();
    qmlRegisterType<LeftPanelWidgetType>("LeftPanelWidgetType", 1, 0, "LeftPanelWidgetType");
    qmlRegisterType<Level2DisplayWidget>("Level2DisplayWidget", 1, 0, "Level2Display");
    qmlRegisterType<AugurPredictionLevelsWidget>("AugurPredictionLevelsWidget", 1, 0, "AugurPredictionLevelsWidget");

    // Registered by name so that values of these types can travel in queued signal connections,
    // which look the type up at run time.
    qRegisterMetaType<ChartExtensionDataPtr>("ChartExtensionDataPtr");
    qRegisterMetaType<TIDataStoragePtr>("TIDataStoragePtr");
    // The charts file stores a drawing's layer, selection and points as text.
    ChartExtension::registerMetaTypes();
    qRegisterMetaType<AugurPredictionLevelsPtr>("AugurPredictionLevelsPtr");
    qRegisterMetaType<LeftPanelWidgetType::Type>("LeftPanelWidgetType::Type");
}

void QmlComponentRegistry::registerSubWindowTypes()
{
    // The chart and book types are the window's already (registerWindowTypes).
    qmlRegisterType<TI>("SCharts", 1, 0, "TI");
    qmlRegisterType<TCPSocket>("Sockets", 1, 0, "AbstractTCPSocket");
    qmlRegisterType<FilterLogProxySortFilterModel>("FilterLogData", 1, 0, "FilterLogProxySortFilterModel");
}

const QVector<QPair<QString, QString>> &QmlComponentRegistry::componentFiles()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid for callers that hold on to it.
    static const QVector<QPair<QString, QString>> files = {
        {QStringLiteral("filter_builder"), QStringLiteral("Resources/qml/FilterBuilder.qml")},
        {QStringLiteral("book_summary"), QStringLiteral("Resources/qml/BookSummaryWidget.qml")},
        {QStringLiteral("chat"), QStringLiteral("Resources/qml/ChatWidget.qml")},
        {QStringLiteral("live_news"), QStringLiteral("Resources/qml/LiveNewsWidget.qml")},
        {QStringLiteral("calendar"), QStringLiteral("Resources/qml/CalendarView.qml")},
        {QStringLiteral("charts"), QStringLiteral("Resources/qml/Charts.qml")},
        {QStringLiteral("time_sale"), QStringLiteral("Resources/qml/TimeSaleWidget.qml")},
        {QStringLiteral("filter_result"), QStringLiteral("Resources/qml/FilterResult.qml")},
        {QStringLiteral("mdi_area"), QStringLiteral("Resources/qml/MdiArea.qml")},
        {QStringLiteral("basics"), QStringLiteral("Resources/qml/Basics.qml")},
        {QStringLiteral("newsscan"), QStringLiteral("Resources/qml/NewsScanWidget.qml")},
        {QStringLiteral("haltssr"), QStringLiteral("Resources/qml/HaltSSRWidget.qml")},
    };
    return files;
}

void QmlComponentRegistry::load()
{
    // Without an engine the map stays empty, and component() then answers null for every name.
    if (!m_engine) {
        qWarning() << "No QML engine: the named components are not loaded";
        return;
    }
    for (const auto &file : componentFiles()) {
        // PreferSynchronous makes a local file compile inside the constructor, so the error check
        // below can already see its outcome. The last argument makes the engine the parent, which
        // deletes the component with it. The paths are relative and are resolved against the
        // engine's base URL.
        m_components.insert(file.first,
                            new QQmlComponent(m_engine, QUrl(file.second), QQmlComponent::PreferSynchronous, m_engine));
    }
    // The map iterates by key, so errors appear in alphabetical order and not in load order:
    // "basics" is made tenth but checked first.
    for (auto it = m_components.cbegin(); it != m_components.cend(); ++it) {
        if (it.value()->isError())
            qDebug().noquote() << "Error loading component " + it.value()->url().toString() << it.value()->errorString();
    }
}
