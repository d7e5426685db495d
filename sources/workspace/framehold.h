#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QQuickWidget;
class QQuickWindow;
class QWidget;

// Holds back the frames of a tab's sub-window surface while the replies
// that fill its views for a new listing are on their way, so that the
// switch and the replies that land together draw once: until then the
// surface keeps showing its last frame (the previous listing), never a
// half-filled set of views. The widgets outside the surface that name the
// listing (the tab's header, the tab bar) are held with it and painted with
// the frame the hold lets through, so that the header and the views name one
// listing in every frame on screen.
//
// One clock decides: a run of holds (a switch, and every switch that comes
// before the surface has drawn again) lets a frame through at the latest
// HOLD_MS after the run began, however many switches come. The first frame
// the surface draws ends the run and lets the held widgets paint.
//
// The surface renders on a short timer of its own after every change, and
// each tick held back comes again a few milliseconds later: the hold looks
// at the views and at its clock on each tick. A frame asked for directly (a
// grab) is never held, and ends the run like any other. Nothing is held
// while the surface is out of sight: a surface that goes out of sight ends
// the run (the tab bar paints on), and when it comes back it draws afresh
// before it is painted, never showing the frame the run kept back beside a
// header that names the new listing. GUI thread only.
class FrameHold : public QObject
{
    Q_OBJECT
public:
    static constexpr int HOLD_MS = 200;

    FrameHold(QQuickWidget *surface, QObject *parent = nullptr);
    ~FrameHold() override;

    // Holds the surface's frames until `ready` holds (asked at each frame
    // the surface wants) or the run's time is up, and the painting of
    // `companions` until the surface draws. A hold during a run takes the
    // new test and adds its companions; the run keeps its time.
    void hold(std::function<bool()> ready, const QList<QWidget *> &companions = {});
    // Whether the surface's frames are held back now.
    bool isHolding() const { return m_state == State::Holding; }
    // Whether widgets wait for the surface's next frame.
    bool holdsCompanions() const { return !m_companions.isEmpty(); }
    // Ends the run now: the next frame goes through, and the companions
    // paint with it (at once when the surface cannot draw).
    void release();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool surfaceCanDraw() const;
    // The surface drew a frame: the run is over.
    void frameDrawn();
    void watch();
    // Stops watching the surface and ends the run.
    void finish();
    // Nothing held any more: every companion paints.
    void endRun();
    qint64 now() const;

    QPointer<QQuickWidget> m_surface;
    // The surface as the events name it, for comparison only: events come
    // to the filter also while the surface is being destroyed, when it is a
    // QQuickWidget no more and the guarded pointer must not be read.
    const QObject *m_watched = nullptr;
    QPointer<QQuickWindow> m_frames;
    std::function<bool()> m_ready;
    // The widgets whose painting waits for the surface's next frame, each
    // disabled by this hold.
    QList<QPointer<QWidget>> m_companions;
    QElapsedTimer m_clock;
    // When the run began, on now()'s clock.
    qint64 m_runStart = 0;
    enum class State {
        Idle,
        // The surface's ticks are held back.
        Holding,
        // The run's frame was let through and is not drawn yet: a switch now
        // is shown by that frame, and holds nothing further.
        FrameDue,
    };
    State m_state = State::Idle;
    // The filter is on the surface (while a run is on, and while a surface
    // that went out of sight during one is away).
    bool m_watching = false;
    // The surface went out of sight with its frames held back.
    bool m_freshOnShow = false;

public:
    // --- Test hooks ------------------------------------------------------------
    // The clock the run's time is read from, in milliseconds (the hold's own
    // monotonic clock while empty).
    void setClock(std::function<qint64()> clock) { m_testClock = std::move(clock); }

private:
    std::function<qint64()> m_testClock;
};
