/*
 * Divides a chart's height among its stacked panes and answers which pane or border lies at a
 * point. m_panes holds the panes in their order, and m_laidOut the subset the last successful
 * layout placed; indexes into the two differ as soon as a pane is hidden. Sizes live in the panes
 * themselves, so layout reads the current heights as proportions and writes scaled ones back.
 * Adding a pane or moving a border thus takes full effect only with the next layout.
 */
#include "chartpanestack.h"

#include "chartspace.h"

#include <algorithm>

const QList<ChartSpace *> &ChartPaneStack::panes() const
{
    return m_panes;
}

const QList<ChartSpace *> &ChartPaneStack::laidOut() const
{
    return m_laidOut;
}

ChartSpace *ChartPaneStack::pane(int index) const
{
    return index >= 0 && index < m_panes.size() ? m_panes.at(index) : nullptr;
}

int ChartPaneStack::indexOf(const ChartSpace *pane) const
{
    return m_panes.indexOf(const_cast<ChartSpace *>(pane));
}

void ChartPaneStack::append(ChartSpace *pane)
{
    m_panes.append(pane);
}

// An index below 2 covers the price pane, the volume pane and the -1 of an unknown pane. The pane
// is not deleted, and the others keep their places until the next layout.
bool ChartPaneStack::remove(ChartSpace *pane)
{
    const int i = m_panes.indexOf(pane);
    if (i < 2)
        return false;
    m_panes.removeAt(i);
    m_laidOut.removeOne(pane);
    return true;
}

bool ChartPaneStack::layout(qreal itemWidth, qreal itemHeight, float &areaWidth)
{
    // The margins take 120 from the width and 75 from the height. When the height does not
    // suffice, the call ends before anything is changed, areaWidth included.
    const float W = float(itemWidth - double(kLeftMargin) - double(kRightMargin));
    const float H = float(itemHeight - double(kTopMargin) - double(kBottomMargin));
    if (H < 0)
        return false;
    // Makes sure two panes at the smallest height fit: an item 125 high leaves H = 50, which
    // lowers the minimum from 30 to 25.
    if (2 * m_minPaneHeight >= H)
        m_minPaneHeight = H / 2;

    // Two panes are admitted at any height, and one more for each full minimum height above 250.
    // With H = 400 and a minimum of 30 that is 2 + 5 = 7. The test for zero avoids a division by
    // zero when H is 0.
    int maxPanes = 2;
    if (m_minPaneHeight > 0)
        maxPanes += std::max(0, int((H - 250) / m_minPaneHeight));
    maxPanes = std::min(maxPanes, m_panes.size());

    m_laidOut.clear();
    for (ChartSpace *pane : qAsConst(m_panes)) {
        if (m_laidOut.size() >= maxPanes)
            break;
        // Hidden panes are passed over without using up a place.
        if (pane->visible())
            m_laidOut.append(pane);
    }

    float T = 0;
    for (ChartSpace *pane : qAsConst(m_laidOut))
        T += pane->height();

    if (T > H) {
        int fixedBefore = 0;
        // Shrinks the panes until they fit. Raising a pane to the minimum takes room from the
        // rest, so these are scaled again. Heights 360, 100 and 40 in H = 300 give scale 0.6 and
        // 216, 60 and 30 (raised from 24); the next pass scales 276 down to 270, giving about
        // 211.3, 58.7 and 30. The loop ends when the scale reaches 1, or when all panes are at the
        // minimum and T would be a zero divisor.
        for (;;) {
            const float avail = H - float(fixedBefore) * m_minPaneHeight;
            const float scale = avail / T;
            T = 0;
            int fixed = 0;
            for (ChartSpace *pane : qAsConst(m_laidOut)) {
                const float h = pane->height();
                if (m_minPaneHeight >= h || m_minPaneHeight >= h * scale) {
                    pane->setSize(W, m_minPaneHeight);
                    ++fixed;
                } else {
                    pane->setSize(W, h * scale);
                    T += h * scale;
                }
            }
            fixedBefore = fixed;
            if (!(scale < 1) || T <= 0)
                break;
        }
    } else if (T > 0) {
        // Spare room is shared out in proportion: 150 and 50 in H = 400 become 300 and 100.
        for (ChartSpace *pane : qAsConst(m_laidOut))
            pane->setSize(W, pane->height() * H / T);
    }

    float y = kTopMargin;
    for (ChartSpace *pane : qAsConst(m_laidOut)) {
        pane->setPos(kLeftMargin, y);
        pane->setFlags(ChartSpace::LeftValueAxis | ChartSpace::RightValueAxis);
        // The pane that was last before may not be last now, so the time axis is taken off all of
        // them and then given to the bottom one.
        pane->resetFlags(ChartSpace::TimeAxis);
        y += pane->height();
    }
    m_chartArea = QRectF(kLeftMargin, kTopMargin, W, H);
    if (!m_laidOut.isEmpty())
        m_laidOut.last()->setFlags(ChartSpace::TimeAxis);
    areaWidth = W;
    return true;
}

bool ChartPaneStack::setSplitAt(int i, float y, qreal itemWidth)
{
    if (i < 0 || i + 1 >= m_laidOut.size())
        return false;
    const float W = float(itemWidth - double(kLeftMargin) - double(kRightMargin));
    ChartSpace *upper = m_laidOut.at(i);
    ChartSpace *lower = m_laidOut.at(i + 1);
    const float top = upper->y();
    const float bottom = lower->y() + lower->height();
    // With the two panes spanning 30 to 330 and a minimum of 30, y is held between 60 and 300.
    // Their common height does not change, so the other panes are not affected.
    y = std::min(y, bottom - m_minPaneHeight);
    y = std::max(y, top + m_minPaneHeight);
    upper->setSize(W, y - top);
    lower->setPos(kLeftMargin, y);
    lower->setSize(W, bottom - y);
    return true;
}

int ChartPaneStack::splitAt(const QPointF &p) const
{
    for (int i = 0; i + 1 < m_laidOut.size(); ++i) {
        const ChartSpace *pane = m_laidOut.at(i);
        const float b = pane->y() + pane->height();
        // Only the vertical distance counts, strictly less than 2.5: a border at 200 is hit
        // between 197.5 and 202.5, at any x.
        if (b - kSplitGap / 2 < p.y() && p.y() < b + kSplitGap / 2)
            return i;
    }
    return -1;
}

int ChartPaneStack::paneIndexAt(const QPointF &p) const
{
    for (ChartSpace *pane : m_laidOut) {
        if (pane->boundingRect().contains(p))
            return m_panes.indexOf(pane);
    }
    return -1;
}

QRectF ChartPaneStack::laidOutBoundingRect() const
{
    QRectF r;
    for (ChartSpace *pane : m_laidOut)
        r = r.isNull() ? pane->boundingRect() : r.united(pane->boundingRect());
    return r.isNull() ? QRectF(0, 0, 0, 0) : r;
}

QRectF ChartPaneStack::chartArea() const
{
    return m_chartArea;
}

bool ChartPaneStack::overflow() const
{
    // Also true for a stack with panes that has not been laid out yet.
    return m_laidOut.size() < m_panes.size();
}

float ChartPaneStack::minPaneHeight() const
{
    return m_minPaneHeight;
}

void ChartPaneStack::setXBounds(const QDateTime &firstBar, qint64 interval, float xMin, float xMax)
{
    // Reaches hidden and left-out panes too, so they have the current range when a later layout
    // places them.
    for (ChartSpace *pane : qAsConst(m_panes))
        pane->setXBounds(firstBar, interval, xMin, xMax);
}

void ChartPaneStack::applySessionFlags(ChartSpace *pane, bool daily, bool extendedHours)
{
    // Flags stay on a pane between calls, so each branch also resets those that do not apply. For
    // daily bars extendedHours is ignored.
    if (daily) {
        pane->setFlags(ChartSpace::KeepDrawingsVisible);
        pane->resetFlags(ChartSpace::ExtendedHours);
        return;
    }
    pane->resetFlags(ChartSpace::KeepDrawingsVisible);
    if (extendedHours)
        pane->setFlags(ChartSpace::ExtendedHours);
    else
        pane->resetFlags(ChartSpace::ExtendedHours);
}

void ChartPaneStack::setSessionFlags(bool daily, bool extendedHours)
{
    for (ChartSpace *pane : qAsConst(m_panes))
        applySessionFlags(pane, daily, extendedHours);
}

void ChartPaneStack::showAxes(bool shown)
{
    // layout turns the value axes on again each time, so hiding them has to come after it.
    for (ChartSpace *pane : qAsConst(m_laidOut)) {
        if (shown)
            pane->setFlags(ChartSpace::LeftValueAxis | ChartSpace::RightValueAxis);
        else
            pane->resetFlags(ChartSpace::LeftValueAxis | ChartSpace::RightValueAxis);
        pane->resetFlags(ChartSpace::TimeAxis);
    }
    if (shown && !m_laidOut.isEmpty())
        m_laidOut.last()->setFlags(ChartSpace::TimeAxis);
}
