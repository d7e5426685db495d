/*
 * Shows one QML view in a window of its own. The constructor loads a plain root view and prepares
 * a context; setComponent() then creates the view in that context and hangs it into the root view.
 * Whatever else the view's bindings read from the context should be set between these two steps.
 * Closing only emits a signal, and the destructor takes the parts down in a fixed order.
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

    // A child of the engine's root context: the view sees what is shared there, while "title"
    // stays this window's own.
    m_context = new QQmlContext(m_quickWidget->engine()->rootContext(), this);
    m_context->setContextProperty(QStringLiteral("title"), title);
}

UndockedWidget::~UndockedWidget()
{
    // The view's context goes first: its bindings then stay quiet while the
    // items come apart.
    delete m_context;
    m_context = nullptr;
    // Takes the root view with it, and so the view that setComponent() made its child.
    delete m_quickWidget;
}

bool UndockedWidget::setComponent(QQmlComponent *component)
{
    if (!component)
        return false;
    // Parented before its bindings run, so that the view's anchors find
    // the root view at once.
    QObject *created = component->beginCreate(m_context);
    auto *item = qobject_cast<QQuickItem *>(created);
    // Null when creation failed and also when the component's root is not a visual item; only the
    // second case leaves an object to delete.
    if (!item) {
        qWarning().noquote() << QStringLiteral("Undocked window \"%1\": cannot create %2: %3")
                                    .arg(m_title, component->url().toString(), component->errorString());
        // beginCreate() must be matched by completeCreate(), even for an object about to be
        // deleted.
        if (created)
            component->completeCreate();
        delete created;
        return false;
    }
    // Keeps the QML engine's garbage collector from deleting the view; its QObject parent does
    // that.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    m_item = item;
    QQuickItem *root = m_quickWidget->rootObject();
    if (root) {
        // The view dies with the root view.
        item->setParent(root);
        // The QObject parent settles the lifetime, the parent item where the view is drawn;
        // setting one does not set the other.
        item->setParentItem(root);
    } else {
        item->setParent(m_quickWidget);
        qWarning().noquote() << QStringLiteral("Undocked window \"%1\": the root view did not load").arg(m_title);
    }
    component->completeCreate();
    // The view fills the window whatever size it asks for itself.
    if (root)
        QQmlProperty(item, QStringLiteral("anchors.fill")).write(QVariant::fromValue(root));
    // True even when the root view did not load: the view then exists but has no parent item.
    return true;
}

void UndockedWidget::setTitle(const QString &title)
{
    m_title = title;
    setWindowTitle(title);
    // Setting the property again makes the bindings that use "title" update.
    m_context->setContextProperty(QStringLiteral("title"), title);
}

void UndockedWidget::closeEvent(QCloseEvent *event)
{
    // Sends the current title, so after setTitle() a receiver must look the window up by the new
    // one.
    emit closeSignal(m_title, m_type);
    event->accept();
}
