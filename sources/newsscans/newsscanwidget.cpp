/*
 * Hosts one scan's QML item in a window of its own: the constructor builds the view, a context and
 * the item in that order, and closing the window reports the scan's title through closeSignal.
 */
#include "newsscanwidget.h"

#include "newscontroller.h"

#include <mainwindowbase.h>
#include <watchlistcontroller.h>

#include <QCloseEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QVBoxLayout>

NewsScanWidget::NewsScanWidget(const QString &title, MainWindowBase *window, NewsController *controller,
                               QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_title(title)
{
    setWindowTitle(title);
    setMinimumSize(400, 400);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    QQmlEngine *engine = window->getEngine();
    // Without a window engine the view makes its own; the context below hangs off whichever engine
    // the view ended up with.
    m_view = engine ? new QQuickWidget(engine, this) : new QQuickWidget(this);
    m_view->setSource(QUrl(QStringLiteral("Resources/qml/MdiAreaEmpty.qml")));
    m_context = new QQmlContext(m_view->engine()->rootContext(), this);
    m_context->setContextProperty(QStringLiteral("newsController"), m_controller);
    m_context->setContextProperty(QStringLiteral("watchlistController"), window->getWatchlistController());
    // The properties are set before create, because the item's bindings are first evaluated while
    // it is being created.
    m_context->setContextProperty(QStringLiteral("title"), title);
    if (QQmlComponent *component = window->getComponent(QStringLiteral("newsscan"))) {
        m_item = qobject_cast<QQuickItem *>(component->create(m_context));
        if (m_item) {
            // setParent ties the item's lifetime to the root object; setParentItem is what makes
            // it appear in the scene.
            m_item->setParent(m_view->rootObject());
            m_item->setParentItem(m_view->rootObject());
        }
    }
    m_view->setAttribute(Qt::WA_AlwaysStackOnTop);
    m_view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    layout->addWidget(m_view);
}

void NewsScanWidget::closeEvent(QCloseEvent *event)
{
    emit closeSignal(m_title);
    QWidget::closeEvent(event);
}
