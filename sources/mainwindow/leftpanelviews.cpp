/*
 * Publishes the window's controllers and models to the left panel's QML page and to the windows
 * undocked from it. buildSideView fills the root context of the side view's engine, loads the page
 * and then connects the signals of its root object. createUndockedWidget hands the same objects to
 * the context of a new window. The news controller and the field enum are made in buildSideView,
 * so a window undocked before that call gets null for both.
 */
#include "leftpanelviews.h"

#include "applicationwindow.h"
#include "qmlcomponentregistry.h"

#include <alertcontroller.h>
#include <boundednetworkaccessfactory.h>
#include <calendarlistmodel.h>
#include <calendarwidget.h>
#include <haltssrmodel.h>
#include <leftpanelcalendarcontroller.h>
#include <leftpanelcontroller.h>
#include <newscontroller.h>
#include <secondaryfilterdata.h>
#include <simplelistingfieldenum.h>
#include <twittersourcemodel.h>
#include <undockedwidget.h>
#include <watchlistcontroller.h>

#include <QDebug>
#include <QGuiApplication>
#include <QLayout>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>

LeftPanelViews::LeftPanelViews(ApplicationWindow *window, MarketDataProvider *provider, QQmlEngine *engine,
                               const QmlComponentRegistry *components, const Objects &objects)
    : m_window(window)
    , m_provider(provider)
    , m_engine(engine)
    , m_components(components)
    , m_objects(objects)
{
}

// The list is built on the first call and kept until the program ends, so the returned reference
// stays valid for callers.
const QVector<QPair<QString, LeftPanelWidgetType::Type>> &LeftPanelViews::defaultPanelRows()
{
    static const QVector<QPair<QString, LeftPanelWidgetType::Type>> rows = {
        {QStringLiteral("Top % Gainers"), LeftPanelWidgetType::WatchlistWidget},
        {QStringLiteral("Top % Losers"), LeftPanelWidgetType::WatchlistWidget},
        {QStringLiteral("New Highs"), LeftPanelWidgetType::WatchlistWidget},
        {QStringLiteral("New Lows"), LeftPanelWidgetType::WatchlistWidget},
        {QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget},
    };
    return rows;
}

// Controllers this build does not have are published as null, so the view
// can tell "absent" from "misspelt".
void LeftPanelViews::buildSideView(QLayout *layout)
{
    // Given only a parent, the QQuickWidget makes its own engine. Properties set on its root
    // context are therefore unknown to the undocked windows, which run on m_engine and get theirs
    // one by one in createUndockedWidget.
    m_sideView = new QQuickWidget(m_window);
    m_sideView->setObjectName(QStringLiteral("leftSideWidget"));
    // The social feed's pictures come from servers nobody here chose: bounded.
    m_sideView->engine()->setNetworkAccessManagerFactory(new BoundedNetworkAccessFactory(m_sideView));
    QQmlContext *context = m_sideView->rootContext();
    context->setContextProperty(QStringLiteral("watchlistController"), m_objects.watchlists);
    context->setContextProperty(QStringLiteral("TweetsModel"), m_objects.tweets);
    context->setContextProperty(QStringLiteral("hsModel"), m_objects.haltSSR);
    // The controller publishes its quick-filter bounds on this view itself,
    // which the window hands out from here on.
    m_newsController = new NewsController(m_provider, m_window);
    context->setContextProperty(QStringLiteral("newsController"), m_newsController);
    m_fieldEnum = new SimpleListingFieldEnum(m_window);
    context->setContextProperty(QStringLiteral("Field"), m_fieldEnum);
    context->setContextProperty(QStringLiteral("alertController"), m_objects.alerts);
    context->setContextProperty(QStringLiteral("calendarController"), m_objects.calendarController);
    context->setContextProperty(QStringLiteral("calendarListModel"), m_objects.calendarList);
    context->setContextProperty(QStringLiteral("calendarWidget"), m_objects.calendarWidget);
    // Unlike the context properties, which may be null, this needs a real alert controller: with a
    // null sender Qt prints a warning and connects nothing.
    QObject::connect(m_objects.alerts, &AlertController::alert, m_window, &ApplicationWindow::alert);
    context->setContextProperty(QStringLiteral("controller"), m_objects.controller);
    m_sideView->setSource(QUrl(QStringLiteral("Resources/qml/AccordionList.qml")));
    m_sideView->setResizeMode(QQuickWidget::SizeRootObjectToView);
    layout->addWidget(m_sideView);

    // The page is a local file, so by now it has loaded or failed, and a failure leaves no root
    // object. The root's signals are declared in QML and have no C++ member pointers, hence the
    // string-based connects; a misspelt signature shows up only as a warning at run time.
    if (QQuickItem *root = m_sideView->rootObject()) {
        QObject::connect(root, SIGNAL(appendModel(QString, QString)), m_objects.watchlists,
                         SLOT(appendWatchlist(QString, QString)));
        QObject::connect(root, SIGNAL(saveState()), m_window, SLOT(saveStateSlot()));
        QObject::connect(root, SIGNAL(keyPressed(int)), m_window, SIGNAL(keyPressed(int)));
    } else {
        // value(0) yields an empty error when the list is empty, where at(0) would be out of
        // range.
        qWarning().noquote() << QStringLiteral("The left panel did not load: ") + m_sideView->errors().value(0).toString();
    }
}

QQuickWidget *LeftPanelViews::sideView() const
{
    return m_sideView;
}

void LeftPanelViews::deleteSideView()
{
    // m_sideView is a QPointer and turns null with the deletion, so sideView() returns null
    // afterwards and a second call deletes nothing.
    delete m_sideView;
}

UndockedWidget *LeftPanelViews::createUndockedWidget(const QString &title, LeftPanelWidgetType::Type type)
{
    // Maps the row's kind to the name its component is registered under. A watchlist row, for one,
    // has no such window and ends in the null return.
    QString name;
    if (type == LeftPanelWidgetType::HaltSSRWidget)
        name = QStringLiteral("haltssr");
    else if (type == LeftPanelWidgetType::NewsScanWidget)
        name = QStringLiteral("newsscan");
    else
        return nullptr;
    QQmlComponent *component = m_components->component(name);
    // isReady is false for a component that is still loading as well as for one with errors;
    // neither can create a view.
    if (!component || !component->isReady()) {
        qWarning().noquote()
            << QStringLiteral("No undocked window for \"%1\": the component \"%2\" is not loaded").arg(title, name);
        return nullptr;
    }

    auto *window = new UndockedWidget(title, type, m_engine);
    QQmlContext *context = window->getQmlContext();
    // All names must be in the context before setComponent, because the bindings are evaluated
    // while the view is created and a name missing then is a reference error in QML.
    context->setContextProperty(QStringLiteral("controller"), m_objects.controller);
    context->setContextProperty(QStringLiteral("newsController"), m_newsController);
    context->setContextProperty(QStringLiteral("watchlistController"), m_objects.watchlists);
    context->setContextProperty(QStringLiteral("hsModel"), m_objects.haltSSR);
    // Without the test, a window undocked before buildSideView would call through a null news
    // controller.
    context->setContextProperty(QStringLiteral("secondaryFilterData"),
                                m_newsController ? m_newsController->getSecondaryFilterData() : nullptr);
    context->setContextProperty(QStringLiteral("Field"), m_fieldEnum);
    // The window has not been shown yet, so a view that cannot be created leaves nothing on the
    // screen.
    if (!window->setComponent(component)) {
        delete window;
        return nullptr;
    }

    // Follows the main window's screen, with the primary one as fallback. On a second screen whose
    // geometry starts at (1920, 0) the new window goes to (1970, 50).
    QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (screen)
        window->move(screen->geometry().topLeft() + QPoint(50, 50));
    window->show();
    // From here on closing the window destroys it, so a caller that keeps the returned pointer
    // must notice the close or hold it in a QPointer.
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_window->watchLayoutWindow(window);
    return window;
}
