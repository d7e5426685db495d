#include "densecolumns_p.h"

#include "rasterfill_p.h"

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
    // The latest span shows whole; each earlier one only where no later one
    // lies over it. A column holds a few spans, each maybe hundreds of rows
    // tall: working on the spans rather than the rows keeps the cost to the
    // number of bars.
    pieces.clear();
    covered.clear();
    for (auto span = list.rbegin(); span != list.rend(); ++span) {
        int from = span->first;
        // covered: disjoint and sorted row intervals of the later spans.
        for (const Span &c : covered) {
            if (c.last < from)
                continue;
            if (c.first > span->last)
                break;
            if (c.first > from)
                pieces.push_back(Span{from, c.first - 1, span->colour});
            from = std::max(from, c.last + 1);
        }
        if (from <= span->last)
            pieces.push_back(Span{from, span->last, span->colour});
        const auto at = std::lower_bound(covered.begin(), covered.end(), span->first,
                                         [](const Span &c, int row) { return c.last + 1 < row; });
        auto end = at;
        Span merged{span->first, span->last, 0};
        while (end != covered.end() && end->first <= merged.last + 1) {
            merged.first = std::min(merged.first, end->first);
            merged.last = std::max(merged.last, end->last);
            ++end;
        }
        covered.insert(covered.erase(at, end), merged);
    }
    std::sort(pieces.begin(), pieces.end(), [](const Span &a, const Span &b) { return a.first < b.first; });
    // Touching pieces of one colour are one run, as one rectangle.
    for (size_t i = 0; i < pieces.size();) {
        Span run = pieces[i];
        size_t j = i + 1;
        while (j < pieces.size() && pieces[j].colour == run.colour && pieces[j].first == run.last + 1)
            run.last = pieces[j++].last;
        if (run.colour != 0)
            rects[run.colour].append(QRect(x, run.first, 1, run.last - run.first + 1));
        i = j;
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
    // Every pixel is in one run only, so the order of the fills is free.
    const RasterFill direct(painter);
    if (direct.isValid()
        && std::all_of(colours.begin() + 1, colours.end(), [](const QColor &c) { return RasterFill::canWrite(c); })) {
        QVector<QRect> rest;
        for (int c = 1; c < colours.size(); ++c) {
            const QRgb argb = colours[c].rgba();
            rest.clear();
            for (const QRect &run : rects[size_t(c)])
                direct.fill(run, argb, rest);
            if (!rest.isEmpty()) {
                painter->save();
                painter->setPen(Qt::NoPen);
                painter->setBrush(colours[c]);
                painter->drawRects(rest);
                painter->restore();
            }
        }
        return;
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
