#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QQuickWidget;

// Holds back the frames of a tab's sub-window surface while the replies
// that fill its views for a new listing are on their way, so that the
// switch and the replies that land together draw once: until then the
// surface keeps showing its last frame (the previous listing, under the
// header held with it), never a half-filled set of views. Released as soon
// as the views are ready, at the latest after HOLD_MS.
//
// The surface renders on a short timer of its own after every change; the
// hold lets those ticks pass only once the views are ready (looked at on
// each tick), and the first tick after that renders the frame. A frame
// asked for directly (a grab) is never held. GUI thread only.
class FrameHold : public QObject
{
    Q_OBJECT
public:
    // Shorter than the header's hold (TabHeader::HOLD_MS, 250 ms), which
    // ends with the frame this one lets through: the header never names the
    // new listing over a frame of the old one.
    static constexpr int HOLD_MS = 200;

    FrameHold(QQuickWidget *surface, QObject *parent = nullptr);
    ~FrameHold() override;

    // Holds the surface's frames until `ready` holds (asked at each frame
    // the surface wants), or HOLD_MS; a hold under way takes the new test
    // and starts its time again.
    void hold(std::function<bool()> ready);
    bool isHolding() const { return m_holding; }
    // Ends the hold now.
    void release();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWidget> m_surface;
    // The surface as the events name it, for comparison only: events come
    // to the filter also while the surface is being destroyed, when it is a
    // QQuickWidget no more and the guarded pointer must not be read.
    const QObject *m_watched = nullptr;
    std::function<bool()> m_ready;
    QTimer m_deadline;
    bool m_holding = false;
};
