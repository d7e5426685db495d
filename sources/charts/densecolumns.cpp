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

void DenseColumns::paint(QPainter *painter)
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
        painter->drawRects(rects[size_t(c)]);
    }
    painter->restore();
}
