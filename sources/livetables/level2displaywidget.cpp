/*
 * Plots the sizes of recent bid and ask updates as bars that slide to the right with age. The two
 * slots append arrivals, and a timer tick ages them, drops those past the right edge, adjusts the
 * scale if needed and asks for a repaint. Painting uses the positions and heights stored by then
 * and computes neither. The arrivals, the largest size and the scale are shared state in Impl.
 */
#include "level2displaywidget.h"

#include "booksummarymodel.h"
#include "level2arrival.h"

#include <stylemanager.h>
#include <timezone.h>

#include <QList>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// paint() places its second marks with a plain 50, so the two have to change together.
constexpr double PIXELS_PER_MS = 0.05; // 50 pixels a second
constexpr int DAY_MS = 86400000;
constexpr int BAR_WIDTH = 3;
const QColor axisColor(132, 136, 145, 255);
const QColor askColor(0, 128, 0, 255);
const QColor bidColor(255, 0, 0, 255);

// A bar is at least one pixel tall, also while the scale is infinite (no
// arrival left to scale against) or not a number.
int barHeight(float scale, int size)
{
    const float height = scale * float(size);
    // Written as a negation so that a NaN, from an infinite scale times size 0, also ends here. At
    // scale 0.01 a size of 50 gives 0.5 and becomes 1, while 350 gives 3.5 and becomes 3.
    if (!(height >= 1.0f) || !std::isfinite(height))
        return 1;
    // Converting a float beyond the range of int is undefined, so the value is capped first.
    if (height >= float(INT_MAX))
        return INT_MAX;
    return int(height);
}

QPen solidPen(const QColor &color)
{
    // A cosmetic pen of width 0 draws one pixel wide whatever the painter's scaling.
    QPen pen(color, 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setCosmetic(true);
    return pen;
}

} // namespace

class Level2DisplayWidget::Impl
{
public:
    explicit Impl(Level2DisplayWidget *widget)
        : widget(widget)
    {
        timer.setInterval(TICK_INTERVAL_MS);
        QObject::connect(&timer, &QTimer::timeout, widget, &Level2DisplayWidget::onTimer);
        timer.start();
    }

    // Uses the scale of the last tick, so a new largest bar may stand too tall until the next one.
    // The rescale is left to that tick, and a burst of updates costs one pass.
    void record(int s, int timestamp, int side)
    {
        Q_ASSERT(QThread::currentThread() == widget->thread());
        arrivals.append(Level2Arrival{s, timestamp, barHeight(scale, s), 0, side});
        if (s > largestSize) {
            largestSize = s;
            rescale = true;
        }
    }

    // Ages, expires and, when the largest size may have changed, rescales.
    void updateEntries()
    {
        const int now = BookSummaryModel::currentStamp();
        // The time a bar needs to cross the widget: 600 pixels give 12,000 ms.
        const qint64 window = qint64(widget->width() / PIXELS_PER_MS);
        bool rescaleNeeded = rescale;
        for (auto it = arrivals.begin(); it != arrivals.end();) {
            // A stamp of 23:59:59 seen at 00:00:01 gives -86,398,000, and adding a day makes it
            // 2,000 ms.
            qint64 age = qint64(now) - it->stamp;
            // A stamp from the evening before, seen after local midnight.
            if (age < -DAY_MS / 2)
                age += DAY_MS;
            // A stamp slightly ahead of the clock counts as new and stays at the left edge.
            age = std::max<qint64>(age, 0);
            if (age > window) {
                // The bar that set the scale is leaving, so the others may have to grow.
                if (it->size >= largestSize)
                    rescaleNeeded = true;
                it = arrivals.erase(it);
                continue;
            }
            it->x = std::max(0, int(double(age) * PIXELS_PER_MS));
            ++it;
        }

        if (!rescaleNeeded)
            return;
        const int h = int(widget->height());
        largestSize = 0;
        for (const Level2Arrival &arrival : qAsConst(arrivals))
            largestSize = std::max(largestSize, arrival.size);
        if (arrivals.isEmpty()) {
            // The next arrival is drawn one pixel tall until a tick rescales it.
            scale = std::numeric_limits<float>::infinity();
        } else {
            // At height 100 and a largest size of 500 the scale is 0.2, and a size of 250 stands
            // 50 pixels tall. If all sizes are 0 the scale is not finite and barHeight() returns
            // 1.
            scale = float(h) / float(largestSize);
            for (Level2Arrival &arrival : arrivals)
                arrival.height = barHeight(scale, arrival.size);
        }
        rescale = false;
    }

    QTimer timer;
    Level2DisplayWidget *widget;
    QList<Level2Arrival> arrivals; // oldest first
    int largestSize = 0;
    float scale = 0.01f; // pixels of bar height per unit of size
    bool rescale = false;
};

Level2DisplayWidget::Level2DisplayWidget(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , d(std::make_unique<Impl>(this))
{
}

Level2DisplayWidget::~Level2DisplayWidget() = default;

void Level2DisplayWidget::bidDataArrived(int s, int timestamp)
{
    d->record(s, timestamp, 1);
}

void Level2DisplayWidget::askDataArrived(int s, int timestamp)
{
    d->record(s, timestamp, 0);
}

void Level2DisplayWidget::onTimer()
{
    d->updateEntries();
    // A null rectangle repaints the whole item.
    update(QRect());
}

void Level2DisplayWidget::paint(QPainter *painter)
{
    const qreal w = width();
    const qreal h = height();

    QFont font = painter->font();
    const int pixelSize = int(font.pixelSize() * StyleManager::getFontFactor());
    // A font set in points reports a pixel size of -1 and is left as it is.
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    painter->setFont(font);

    // Second marks: the label at 50 k pixels marks a bar k seconds old.
    painter->setPen(solidPen(axisColor));
    // Keeps 15 pixels free after the last mark for its label: a width of 600 gives 11 marks, the
    // last at 550, and below 65 there are none.
    const int marks = int((w - 15) / 50);
    for (int k = 1; k <= marks; ++k) {
        const int x = 50 * k;
        painter->drawLine(QPoint(x, int(h)), QPoint(x, int(h - 7)));
        painter->drawText(QPoint(x, int(h - 13)), QStringLiteral("%1s").arg(k));
    }

    // Bid bars lie over ask bars where they meet.
    auto drawBars = [this, painter, h](const QColor &color, int skippedSide) {
        painter->setPen(solidPen(color));
        painter->setBrush(QBrush(color, Qt::SolidPattern));
        for (const Level2Arrival &arrival : qAsConst(d->arrivals)) {
            if (arrival.side != skippedSide)
                painter->drawRect(QRect(arrival.x, int(h - arrival.height), BAR_WIDTH, arrival.height));
        }
    };
    drawBars(askColor, 1);
    drawBars(bidColor, 0);
}
