#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

// Keeps a top-level window out of sight until it has painted: once shown it
// stays transparent until its first frame is on screen, so the trader never
// sees the empty (black) surface the window system maps before that first
// paint, however long the views take to start. A window that has not
// painted within FALLBACK_MS is made opaque anyway. GUI thread only.
class FirstFrameReveal : public QObject
{
    Q_OBJECT
public:
    static constexpr int FALLBACK_MS = 5000;

    // Watches `window` (a top-level widget, not yet shown), which parents it.
    explicit FirstFrameReveal(QWidget *window);

    bool revealed() const { return m_revealed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reveal();

    QWidget *m_window;
    QTimer m_fallback;
    bool m_hidden = false;
    bool m_revealed = false;
};
