/*
 * Hosts one left-panel view in a window of its own. The constructor sets up a QQuickWidget on the
 * given engine with an empty root page, and setComponent later creates the real view and places it
 * inside that root. The step between the two lets the caller add properties to m_context, a child
 * of the engine's root context, before the view's bindings are evaluated.
 */
#include "undockedwidget.h"

#include <QCloseEvent>
#include <QDebug>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWidget>
#include <QVBoxLayout>

UndockedWidget::UndockedWidget(const QString &title, LeftPanelWidgetType::Type type, QQmlEngine *engine,
                               QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_type(type)
{
    setWindowTitle(title);
    setMinimumSize(400, 400);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_quickWidget = new QQuickWidget(engine, this);
    m_quickWidget->setObjectName(QStringLiteral("undockedView"));
    m_quickWidget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_quickWidget->setAttribute(Qt::WA_AlwaysStackOnTop);
    m_quickWidget->setSource(QUrl(QStringLiteral("Resources/qml/MdiAreaEmpty.qml")));
    layout->addWidget(m_quickWidget);

    m_context = new QQmlContext(m_quickWidget->engine()->rootContext(), this);
    m_context->setContextProperty(QStringLiteral("title"), title);
}

bool UndockedWidget::setComponent(QQmlComponent *component)
{
    if (!component)
        return false;
    QObject *created = component->create(m_context);
    auto *item = qobject_cast<QQuickItem *>(created);
    if (!item) {
        qWarning().noquote() << QStringLiteral("Undocked window \"%1\": cannot create %2: %3")
                                    .arg(m_title, component->url().toString(), component->errorString());
        delete created;
        return false;
    }
    // Keeps the QML garbage collector away from the item; its QObject parent, set below, deletes
    // it.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    m_item = item;
    QQuickItem *root = m_quickWidget->rootObject();
    if (!root) {
        // Without the root view the item still lives with the window.
        item->setParent(m_quickWidget);
        qWarning().noquote() << QStringLiteral("Undocked window \"%1\": the root view did not load").arg(m_title);
        return true;
    }
    // The view dies with the root view, before the context it was made in.
    item->setParent(root);
    // The QObject parent decides how long the item lives, the parent item where it is drawn;
    // setting one does not set the other.
    item->setParentItem(root);
    // The view fills the window whatever size it asks for itself.
    QQmlProperty(item, QStringLiteral("anchors.fill")).write(QVariant::fromValue(root));
    return true;
}

void UndockedWidget::setTitle(const QString &title)
{
    m_title = title;
    setWindowTitle(title);
    // Setting the property again makes bindings that read it re-evaluate, so a view already shown
    // follows the rename.
    m_context->setContextProperty(QStringLiteral("title"), title);
}

void UndockedWidget::closeEvent(QCloseEvent *event)
{
    // Carries the title last given to setTitle, not the one the window was built with.
    emit closeSignal(m_title, m_type);
    event->accept();
}
