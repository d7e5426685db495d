#include "framehold.h"

#include <QEvent>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QThread>

FrameHold::FrameHold(QQuickWidget *surface, QObject *parent)
    : QObject(parent)
    , m_surface(surface)
    , m_watched(surface)
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(HOLD_MS);
    connect(&m_deadline, &QTimer::timeout, this, &FrameHold::release);
}

FrameHold::~FrameHold()
{
    if (m_holding && m_surface)
        m_surface->removeEventFilter(this);
}

void FrameHold::hold(std::function<bool()> ready)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_surface || !m_surface->isVisible())
        return;
    m_ready = std::move(ready);
    if (!m_holding) {
        m_surface->installEventFilter(this);
        m_holding = true;
    }
    m_deadline.start();
}

void FrameHold::release()
{
    m_deadline.stop();
    m_ready = nullptr;
    if (!m_holding)
        return;
    m_holding = false;
    if (m_surface) {
        m_surface->removeEventFilter(this);
        // A frame is due whether or not the surface still waits for one.
        if (QQuickWindow *frames = m_surface->quickWindow())
            frames->update();
    }
}

bool FrameHold::eventFilter(QObject *watched, QEvent *event)
{
    // The surface's own timers: the one that renders a changed scene (and
    // the one that follows a resize, which waits with it). Each tick held
    // back comes again a few milliseconds later.
    if (watched != m_watched || event->type() != QEvent::Timer || !m_holding)
        return false;
    if (m_ready && m_ready()) {
        // This tick renders the views as the replies left them.
        m_deadline.stop();
        m_ready = nullptr;
        m_holding = false;
        watched->removeEventFilter(this);
        return false;
    }
    return true;
}
