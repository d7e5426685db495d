/*
 * Shows alerts as QML pop-ups over a parent widget. createBubble loads the QML, hands its root the
 * texts and appends root and widget as a pair to m_bubbles, whose order is the stacking order.
 * When the root emits closeBubble, onBubbleClosed finds the pair by the sender. Both paths end in
 * redrawBubbles, which places the whole list anew.
 */
#include "alertbubblecontroller.h"

#include <QDebug>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>

namespace {

const QString kBubbleFile = QStringLiteral("Resources/qml/AlertBubble.qml");
constexpr int kMaxShown = 5;
constexpr int kGap = 10;
constexpr int kRightMargin = 50;

} // namespace

AlertBubbleController::AlertBubbleController(QWidget *parent)
    : QObject(parent), m_parentWidget(parent), m_engine(new QQmlEngine(this))
{
}

AlertBubbleController::~AlertBubbleController()
{
    for (const auto &bubble : qAsConst(m_bubbles))
        bubble.second->deleteLater();
}

void AlertBubbleController::createBubble(const QString &symbol, const QString &message)
{
    auto *widget = new QQuickWidget(m_engine, m_parentWidget);
    widget->setClearColor(Qt::transparent);
    widget->setAutoFillBackground(false);
    widget->setAttribute(Qt::WA_AlwaysStackOnTop);
    widget->setSource(QUrl::fromLocalFile(kBubbleFile));
    QQuickItem *root = widget->rootObject();
    if (!root) {
        QStringList errors;
        for (const QQmlError &error : widget->errors())
            errors << error.toString();
        // All three texts go into one arg call, so a "%2" inside the message stays as it is.
        qWarning().noquote() << QStringLiteral("The alert bubble for \"%1\" cannot be shown: %2 did not load (%3)")
                                    .arg(message, kBubbleFile, errors.join(QStringLiteral("; ")));
        delete widget;
        return;
    }
    root->setProperty("symbol", symbol);
    root->setProperty("message", message);
    // closeBubble is declared in QML, so there is no C++ member to point to and the connection
    // goes by name.
    connect(root, SIGNAL(closeBubble()), this, SLOT(onBubbleClosed()));
    m_bubbles.append({root, widget});
    redrawBubbles();
}

void AlertBubbleController::redrawBubbles()
{
    const int parentWidth = m_parentWidget ? m_parentWidget->width() : 0;
    int y = m_parentWidget ? m_parentWidget->height() - kGap : 0;
    int shown = 0;
    for (const auto &bubble : qAsConst(m_bubbles)) {
        QQuickWidget *widget = bubble.second;
        // With a parent 600 high and bubbles 100 high, tops land at 490 and 380. y never grows, so
        // once one bubble does not fit, newer ones stay hidden too.
        y -= widget->height();
        if (shown >= kMaxShown || y < 0) {
            widget->hide();
            continue;
        }
        widget->move(parentWidth - kRightMargin - widget->width(), y);
        widget->show();
        y -= kGap;
        ++shown;
    }
}

QWidget *AlertBubbleController::findAndRemoveBubbleWidget(const QQuickItem *root)
{
    for (int i = 0; i < m_bubbles.size(); ++i) {
        if (m_bubbles.at(i).first == root)
            return m_bubbles.takeAt(i).second;
    }
    return nullptr;
}

void AlertBubbleController::onBubbleClosed()
{
    // A bubble already taken out (its timer and its button both fired) has
    // nothing left to close.
    QWidget *widget = findAndRemoveBubbleWidget(qobject_cast<QQuickItem *>(sender()));
    if (!widget)
        return;
    widget->hide();
    // The root is still emitting its signal here, so its widget must outlive this call.
    widget->deleteLater();
    redrawBubbles();
}
