#include "firstframereveal.h"

#include <QEvent>
#include <QWidget>

FirstFrameReveal::FirstFrameReveal(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    m_fallback.setSingleShot(true);
    m_fallback.setInterval(FALLBACK_MS);
    connect(&m_fallback, &QTimer::timeout, this, &FirstFrameReveal::reveal);
    window->installEventFilter(this);
}

bool FirstFrameReveal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || m_revealed)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // Sent before the window is mapped.
        if (!m_hidden) {
            m_hidden = true;
            m_window->setWindowOpacity(0.0);
            m_fallback.start();
        }
        break;
    case QEvent::Paint:
        // The frame being painted is flushed to the screen before the event
        // loop runs the next timer.
        if (m_hidden)
            QTimer::singleShot(0, this, &FirstFrameReveal::reveal);
        break;
    default:
        break;
    }
    return false;
}

void FirstFrameReveal::reveal()
{
    if (m_revealed)
        return;
    m_revealed = true;
    m_fallback.stop();
    m_window->removeEventFilter(this);
    m_window->setWindowOpacity(1.0);
}
