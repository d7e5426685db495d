#include "framehold.h"

#include <QEvent>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QThread>
#include <QWidget>

#include <utility>

FrameHold::FrameHold(QQuickWidget *surface, QObject *parent)
    : QObject(parent)
    , m_surface(surface)
    , m_watched(surface)
    , m_frames(surface ? surface->quickWindow() : nullptr)
{
    m_clock.start();
    // The surface renders on the GUI thread: the companions let go here are
    // painted in the same pass as the frame just rendered.
    if (m_frames)
        connect(m_frames, &QQuickWindow::afterRendering, this, &FrameHold::frameDrawn, Qt::DirectConnection);
}

FrameHold::~FrameHold()
{
    finish();
}

qint64 FrameHold::now() const
{
    return m_testClock ? m_testClock() : m_clock.elapsed();
}

bool FrameHold::surfaceCanDraw() const
{
    // A surface without size renders nothing until it has one again.
    return m_surface && m_surface->isVisible() && !m_surface->size().isEmpty();
}

void FrameHold::hold(std::function<bool()> ready, const QList<QWidget *> &companions)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!surfaceCanDraw())
        return;
    for (QWidget *widget : companions) {
        // Only what this hold disabled is enabled again.
        if (widget && widget->updatesEnabled()) {
            widget->setUpdatesEnabled(false);
            m_companions << widget;
        }
    }
    m_freshOnShow = false;
    watch();
    switch (m_state) {
    case State::Idle:
        m_state = State::Holding;
        m_runStart = now();
        m_ready = std::move(ready);
        break;
    case State::Holding:
        m_ready = std::move(ready);
        break;
    case State::FrameDue:
        break;
    }
    // A frame is due even when nothing else in sight changes: its ticks are
    // where the hold looks.
    if (m_frames)
        m_frames->update();
}

void FrameHold::release()
{
    if (m_state == State::Idle)
        return;
    m_ready = nullptr;
    if (!surfaceCanDraw()) {
        finish();
        return;
    }
    m_state = State::FrameDue;
    if (m_frames)
        m_frames->update();
}

void FrameHold::frameDrawn()
{
    // Whatever asked for the frame (a tick let through, a resize, a grab),
    // the surface now shows the views as they stand.
    if (m_state != State::Idle)
        finish();
}

void FrameHold::watch()
{
    if (!m_watching && m_surface) {
        m_surface->installEventFilter(this);
        m_watching = true;
    }
}

void FrameHold::finish()
{
    if (m_watching) {
        m_watching = false;
        if (m_surface)
            m_surface->removeEventFilter(this);
    }
    m_freshOnShow = false;
    endRun();
}

void FrameHold::endRun()
{
    m_state = State::Idle;
    m_ready = nullptr;
    const QList<QPointer<QWidget>> companions = std::exchange(m_companions, {});
    // Enabled again, each is painted whole.
    for (const QPointer<QWidget> &widget : companions) {
        if (widget)
            widget->setUpdatesEnabled(true);
    }
}

bool FrameHold::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_watched)
        return false;
    switch (event->type()) {
    case QEvent::Timer:
        // The surface's own timers: the one that renders a changed scene
        // (and the one that follows a resize, which waits with it).
        if (m_state != State::Holding)
            return false;
        if ((m_ready && m_ready()) || now() - m_runStart >= HOLD_MS) {
            // This tick renders the views as they stand.
            m_state = State::FrameDue;
            m_ready = nullptr;
            return false;
        }
        return true;
    case QEvent::Hide:
        // Out of sight nothing is held. The surface's last frame is the one
        // the run kept back: the filter stays to draw it afresh when the
        // surface comes back, before it is painted beside the header. (A
        // surface being destroyed is hidden too: it is not touched here.)
        if (m_state != State::Idle) {
            endRun();
            m_freshOnShow = true;
        }
        return false;
    case QEvent::Show:
        if (m_freshOnShow) {
            // A surface coming into sight otherwise paints its last frame and
            // draws the next a tick later. The grab renders it now.
            finish();
            if (m_surface)
                m_surface->grabFramebuffer();
        }
        return false;
    default:
        return false;
    }
}
