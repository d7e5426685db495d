#pragma once

#include "leftpanelwidgettype.h"

#include <QString>
#include <QWidget>

class QQmlComponent;
class QQmlContext;
class QQmlEngine;
class QQuickItem;
class QQuickWidget;

// A left-panel view (a news scan, the halts list) in a top-level window of
// its own. The view is created from a named component in the window's own
// QML context, which carries "title" besides what the builder sets, and
// fills the window's plain root view. Closing the window announces it with
// closeSignal; whoever built it decides whether it is deleted.
class UndockedWidget : public QWidget
{
    Q_OBJECT
public:
    UndockedWidget(const QString &title, LeftPanelWidgetType::Type type, QQmlEngine *engine,
                   QWidget *parent = nullptr);
    ~UndockedWidget() override;

    // Creates the view from `component` in this window's context and puts
    // it into the root view, sized to it. False (logged) when the component
    // cannot be created.
    bool setComponent(QQmlComponent *component);

    QQuickWidget *getQuickWidget() const { return m_quickWidget; }
    QQmlContext *getQmlContext() const { return m_context; }
    QString getTitle() const { return m_title; }
    LeftPanelWidgetType::Type getType() const { return m_type; }
    // The view created by setComponent, or null.
    QQuickItem *getItem() const { return m_item; }

    // A renamed list: the title the panel finds and saves this window by,
    // the caption and the view's "title" follow.
    void setTitle(const QString &title);

signals:
    void closeSignal(const QString &title, LeftPanelWidgetType::Type type);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString m_title;
    LeftPanelWidgetType::Type m_type;
    QQuickWidget *m_quickWidget = nullptr;
    QQmlContext *m_context = nullptr;
    QQuickItem *m_item = nullptr;
};
