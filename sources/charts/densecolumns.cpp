#include "densecolumns_p.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <limits>
#include <utility>

DenseColumns::DenseColumns(QVector<QColor> fills)
    : colours(std::move(fills))
    , rects(size_t(colours.size()))
{
}

bool DenseColumns::begin(QPainter *painter)
{
    const QPaintDevice *device = painter->device();
    if (!device || painter->transform().type() > QTransform::TxTranslate)
        return false;
    // What lies outside the device or the clip is clipped away whatever is drawn there.
    QRect area = painter->transform().inverted().mapRect(QRect(0, 0, device->width(), device->height()));
    if (painter->hasClipping())
        area = area.intersected(painter->clipBoundingRect().toAlignedRect());
    top = area.top();
    bottom = area.bottom();
    return true;
}

void DenseColumns::startBar(int x)
{
    if (!started) {
        started = true;
        column = x;
    } else if (x == column + 1) {
        resolve(column, spans[0]);
        std::swap(spans[0], spans[1]);
        column = x;
    } else if (x > column) {
        resolve(column, spans[0]);
        resolve(column + 1, spans[1]);
        column = x;
    }
}

void DenseColumns::add(int x, int from, int to, quint8 colour)
{
    from = std::max(from, top);
    to = std::min(to, bottom);
    if (from <= to)
        spans[x - column].push_back(Span{from, to, colour});
}

void DenseColumns::resolve(int x, std::vector<Span> &list)
{
    if (list.empty())
        return;
    if (list.size() == 1) {
        const Span &span = list.front();
        if (span.colour != 0)
            rects[span.colour].append(QRect(x, span.first, 1, span.last - span.first + 1));
        list.clear();
        return;
    }
    int lo = std::numeric_limits<int>::max();
    int hi = std::numeric_limits<int>::min();
    for (const Span &span : list) {
        lo = std::min(lo, span.first);
        hi = std::max(hi, span.last);
    }
    rows.assign(size_t(hi - lo + 1), 0);
    for (const Span &span : list)
        std::fill(rows.begin() + (span.first - lo), rows.begin() + (span.last - lo + 1), span.colour);
    int runStart = 0;
    for (int r = 1; r <= hi - lo + 1; ++r) {
        if (r <= hi - lo && rows[size_t(r)] == rows[size_t(runStart)])
            continue;
        if (rows[size_t(runStart)] != 0)
            rects[rows[size_t(runStart)]].append(QRect(x, lo + runStart, 1, r - runStart));
        runStart = r;
    }
    list.clear();
}

namespace {

// One colour's runs ending on the same row in neighbouring columns, a
// skyline standing on that row: laid out as rows of rectangles as wide as
// the columns they cross, so that a fill covers several columns at once.
// Every pixel is still filled exactly once.
class Skyline
{
public:
    Skyline(int bottom, int x)
        : m_bottom(bottom)
        , m_next(x)
    {
    }

    int bottom() const { return m_bottom; }
    int next() const { return m_next; } // the column that continues it

    // The run of column next() reaching up to top.
    void add(int top, QVector<QRect> &out)
    {
        const int height = m_bottom - top + 1;
        const int start = lower(height, out);
        if (m_stack.empty() || m_stack.back().height < height)
            m_stack.push_back({start, height});
        ++m_next;
    }

    void finish(QVector<QRect> &out) { lower(0, out); }

private:
    struct Step
    {
        int start;
        int height;
    };

    // Ends every step taller than height at column next(); returns where a
    // step of that height starts.
    int lower(int height, QVector<QRect> &out)
    {
        int start = m_next;
        while (!m_stack.empty() && m_stack.back().height > height) {
            const Step step = m_stack.back();
            m_stack.pop_back();
            const int below = std::max(height, m_stack.empty() ? 0 : m_stack.back().height);
            out.append(QRect(step.start, m_bottom - step.height + 1, m_next - step.start, step.height - below));
            start = step.start;
        }
        return start;
    }

    int m_bottom;
    int m_next;
    std::vector<Step> m_stack;
};

// The 1-pixel-wide runs of one colour, in column order, as fewer and wider
// rectangles covering the same pixels.
QVector<QRect> widened(const QVector<QRect> &runs)
{
    QVector<QRect> out;
    out.reserve(runs.size());
    std::vector<Skyline> open;
    int column = std::numeric_limits<int>::min();
    for (const QRect &run : runs) {
        if (run.x() != column) {
            column = run.x();
            // Skylines the new column cannot continue are done.
            for (auto it = open.begin(); it != open.end();) {
                if (it->next() != column) {
                    it->finish(out);
                    it = open.erase(it);
                } else {
                    ++it;
                }
            }
        }
        auto it = std::find_if(open.begin(), open.end(), [&](const Skyline &s) { return s.bottom() == run.bottom(); });
        if (it == open.end()) {
            open.emplace_back(run.bottom(), column);
            it = open.end() - 1;
        }
        it->add(run.top(), out);
    }
    for (Skyline &skyline : open)
        skyline.finish(out);
    return out;
}

} // namespace

void DenseColumns::paint(QPainter *painter, bool widen)
{
    if (started) {
        resolve(column, spans[0]);
        resolve(column + 1, spans[1]);
    }
    painter->save();
    painter->setPen(Qt::NoPen);
    for (int c = 1; c < colours.size(); ++c) {
        if (rects[size_t(c)].isEmpty())
            continue;
        painter->setBrush(colours[c]);
        // Filling a 1-pixel column costs a call per row.
        painter->drawRects(widen ? widened(rects[size_t(c)]) : rects[size_t(c)]);
    }
    painter->restore();
}
