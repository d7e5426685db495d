#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QQmlEngine;
class QQuickItem;
class QQuickWidget;
class QWidget;

// The alert bubbles: small pop-ups stacked upward from the bottom-right corner
// of the main window, at most five in sight. A bubble stays until its QML
// root emits closeBubble() (its close button or its own timer). GUI thread
// only.
class AlertBubbleController : public QObject
{
    Q_OBJECT

public:
    // parent is the main window: the bubbles are its child widgets.
    explicit AlertBubbleController(QWidget *parent);
    ~AlertBubbleController() override;

    // Places the bubbles: the oldest lowest, newer ones above, 10 px apart,
    // 50 px from the right edge; those that do not fit are hidden until older
    // ones close.
    void redrawBubbles();
    // Takes the bubble with this root out of the list and returns its widget;
    // null when it is not there.
    QWidget *findAndRemoveBubbleWidget(const QQuickItem *root);

public slots:
    // An empty symbol is allowed (halt and short-sale alerts have none).
    void createBubble(const QString &symbol, const QString &message);

private slots:
    void onBubbleClosed();

public:
    // --- Test hooks -------------------------------------------------------
    // The bubbles, oldest first.
    int bubbleCount() const { return m_bubbles.size(); }
    QQuickWidget *bubbleWidget(int index) const { return m_bubbles.at(index).second; }
    QQuickItem *bubbleRoot(int index) const { return m_bubbles.at(index).first; }

private:
    QList<QPair<QQuickItem *, QQuickWidget *>> m_bubbles;
    QWidget *m_parentWidget;
    QQmlEngine *m_engine;
};
