/*
 * Prepares what a tab's QML needs: a widget with an empty root item, the MDI area placed inside
 * that root, and the context names through which the sub-window files reach the C++ objects. The
 * names belong in the context before createArea() runs, because bindings are first evaluated while
 * the component creates its item. Only "eventsModel" and "tabLinkColor" are set again later, the
 * first by a connection made in publish(), the second by each call of publishLinkColor().
 */
#include "tabqmlview.h"

#include "centralwidgetdata.h"
#include "tablistingmodels.h"
#include "tabscreener.h"

#include <augurcontroller.h>
#include <augurdatamodel.h>
#include <basicsmodel.h>
#include <chatcontroller.h>
#include <companyprofilemodel.h>
#include <eventsmodel.h>
#include <filterlogmodel.h>
#include <keystatisticsmodel.h>
#include <mainwindowbase.h>
#include <marketdataprovider.h>
#include <newschatcontroller.h>
#include <newsmodel.h>
#include <relatedstocksmodel.h>
#include <secfilingsmodel.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <stimesalemodel.h>
#include <watchlistcontroller.h>

#include <QDebug>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>

namespace {
const QString MDI_AREA_ROOT_FILE = QStringLiteral("Resources/qml/MdiAreaEmpty.qml");
}

QQuickWidget *TabQmlView::createView(QQmlEngine *engine, QWidget *tab)
{
    // Without a shared engine the widget makes one of its own.
    auto *view = engine ? new QQuickWidget(engine, tab) : new QQuickWidget(tab);
    view->setObjectName(QStringLiteral("mdiAreaView"));
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view->setAttribute(Qt::WA_AlwaysStackOnTop);
    // A relative URL is resolved against the engine's base URL, which by default is the process's
    // working directory.
    view->setSource(QUrl(MDI_AREA_ROOT_FILE));
    return view;
}

QQuickItem *TabQmlView::createArea(QQmlComponent *component, QQmlContext *context, QQuickWidget *view)
{
    if (!component) {
        qWarning().noquote() << "The tab has no MDI area: the component \"mdi_area\" was not loaded";
        return nullptr;
    }
    // A component still loading is not ready either; it is turned down like a broken one, with an
    // empty error text in the log.
    if (!component->isReady()) {
        qWarning().noquote() << "The tab has no MDI area:" << component->errorString().trimmed();
        return nullptr;
    }
    QObject *created = component->create(context);
    // The cast gives null both when nothing was created and when the root is no visual item; the
    // delete below covers both, as deleting null does nothing.
    auto *area = qobject_cast<QQuickItem *>(created);
    if (!area) {
        qWarning().noquote() << "The tab has no MDI area: \"mdi_area\" did not make an item"
                             << component->errorString().trimmed();
        delete created;
        return nullptr;
    }
    // Keeps the QML engine's garbage collector from deleting the item while C++ still holds it.
    QQmlEngine::setObjectOwnership(area, QQmlEngine::CppOwnership);
    // This sets the visual parent only, which makes the item show in the view; it does not hand
    // over ownership, so the view's end does not delete the item.
    area->setParentItem(view->rootObject());
    return area;
}

void TabQmlView::publish(QQmlContext *context, QObject *tab, MarketDataProvider *provider, MainWindowBase *window,
                         Settings *settings, CentralWidgetData *widgetData, TabScreener *screener,
                         TabListingModels *models)
{
    // Each call makes another enum object and another events connection, so a context is published
    // once.
    auto *fieldEnum = new SimpleListingFieldEnum(tab);
    AugurController *augur = provider->augurController();
    context->setContextProperty(QStringLiteral("Field"), fieldEnum);
    context->setContextProperty(QStringLiteral("settings"), settings);
    context->setContextProperty(QStringLiteral("widgetData"), widgetData);
    context->setContextProperty(QStringLiteral("queryConditionModel"), screener->builderModel());
    // The window may be null, and QML then sees a null watchlistController; provider, screener and
    // models are used unchecked and must exist.
    context->setContextProperty(QStringLiteral("watchlistController"),
                                window ? window->getWatchlistController() : nullptr);
    context->setContextProperty(QStringLiteral("bidSummary"), models->bidSummary());
    context->setContextProperty(QStringLiteral("askSummary"), models->askSummary());
    context->setContextProperty(QStringLiteral("dataModel"), screener->resultModel());
    context->setContextProperty(QStringLiteral("filterLogDataModel"), screener->logModel());
    context->setContextProperty(QStringLiteral("timeSaleModel"), models->timeSale());
    context->setContextProperty(QStringLiteral("newsModel"), models->news());
    context->setContextProperty(QStringLiteral("secFilingsModel"), models->secFilings());
    context->setContextProperty(QStringLiteral("eventsModel"), models->events());
    context->setContextProperty(QStringLiteral("controller"), models->chat());
    context->setContextProperty(QStringLiteral("basicsModel"), models->basics());
    context->setContextProperty(QStringLiteral("companyProfile"), models->companyProfile());
    context->setContextProperty(QStringLiteral("keyStatisticsLeftModel"), models->keyStatisticsLeft());
    context->setContextProperty(QStringLiteral("keyStatisticsRightModel"), models->keyStatisticsRight());
    context->setContextProperty(QStringLiteral("secondaryFilterData"), screener->secondaryFilter());
    context->setContextProperty(QStringLiteral("newsChatController"), models->newsChat());
    context->setContextProperty(QStringLiteral("symbolsModel"), augur ? augur->getModel() : nullptr);
    context->setContextProperty(QStringLiteral("relatedModel"), models->related());
    // With `tab` as the receiver, the connection ends when either the tab or the models go. The
    // lambda holds a bare context pointer, so the context must outlive the last
    // eventsModelChanged().
    QObject::connect(models, &TabListingModels::eventsModelChanged, tab, [context](EventsModel *events) {
        context->setContextProperty(QStringLiteral("eventsModel"), events);
    });
}

void TabQmlView::publishLinkColor(QQmlContext *context, const QString &color)
{
    // Setting the name again makes the bindings that read it evaluate anew, so open views take the
    // new colour without being rebuilt.
    context->setContextProperty(QStringLiteral("tabLinkColor"), color);
}
