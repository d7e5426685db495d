/*
 * Shows an alert as an icon centred on a stored point, with its message below while the mouse is
 * over it. Point and message live in the data storage; the two mapping methods convert the point
 * to and from screen coordinates through the timeline and the transform. Painting and hover
 * detection both start from the same mapped position, so the sensitive area follows the icon.
 */
#include "chartalertextension.h"

#include "charttoolmanager.h"

#include <chartwidget.h>
#include <timeline.h>
#include <transforminfo.h>

#include <QHoverEvent>
#include <QPainter>

#include <cmath>

const QString ChartAlertExtension::M_POS = QStringLiteral("ChartAlertExtension::pos");
const QString ChartAlertExtension::M_END_POS = QStringLiteral("ChartAlertExtension::endPos");
const QString ChartAlertExtension::M_MSG = QStringLiteral("ChartAlertExtension::msg");

// One icon shared by all markers, loaded when the first is constructed.
QImage ChartAlertExtension::sImage;

ChartAlertExtension::ChartAlertExtension(QObject *parent)
    : ChartExtension(parent)
{
    initIcon();
}

ChartAlertExtension::ChartAlertExtension(ChartToolManager *manager, ChartSpace *pane, const QPointF &,
                                         const QString &)
    : ChartExtension(manager, pane)
{
    initIcon();
    m_constructed = false;
}

ChartAlertExtension::~ChartAlertExtension() = default;

QImage ChartAlertExtension::initIcon()
{
    // A failed load leaves the image null, so the next marker constructed tries again. The path is
    // relative to the working directory.
    if (sImage.isNull())
        sImage = QImage(QStringLiteral("Resources/Icons/lightning_blue.png"));
    return sImage;
}

void ChartAlertExtension::init(ChartToolManager *manager, ChartSpace *pane)
{
    ChartExtension::init(manager, pane);
    m_constructed = false;
}

ChartExtension *ChartAlertExtension::clone() const
{
    auto *copy = new ChartAlertExtension;
    copy->m_toolManager = m_toolManager;
    copy->m_owner = m_owner;
    copy->m_transformInfo = m_transformInfo;
    copy->setDataStorage(m_dataStorage);
    return copy;
}

// Works one way: this marker takes on the other's transform and storage, and the other keeps its
// own. A null or different kind of extension changes nothing.
void ChartAlertExtension::swap(ChartExtension *other)
{
    auto *marker = qobject_cast<ChartAlertExtension *>(other);
    if (!marker)
        return;
    m_transformInfo = marker->m_transformInfo;
    setDataStorage(marker->m_dataStorage);
}

void ChartAlertExtension::mapPointToScreenCoord(QPointF &out)
{
    Timeline *timeline = getTimeline();
    if (!timeline || !m_transformInfo || !m_dataStorage) {
        out = QPointF();
        return;
    }
    const Point p = m_dataStorage->get(M_POS).value<Point>();
    const TransformInfo &t = *m_transformInfo;
    // With offsetX 10, scaleX 2 and a model position of 50, x is 10 + 2 * 50 = 110.
    out = QPointF(t.offsetX + t.scaleX * timeline->timeToModel(p.first), t.offsetY + t.scaleY * p.second);
}

void ChartAlertExtension::mapScreenCoordsToPoint(const QPointF &p)
{
    Timeline *timeline = getTimeline();
    if (!timeline || !m_transformInfo || !m_dataStorage)
        return;
    const TransformInfo &t = *m_transformInfo;
    // The inverse of mapPointToScreenCoord(): with invOffsetX -5 and invScaleX 0.5, x 110 gives -5
    // + 55 = 50, which the timeline turns back into a time.
    const Point point(timeline->modelToTime(t.invOffsetX + t.invScaleX * float(p.x())),
                      t.invOffsetY + t.invScaleY * float(p.y()));
    m_dataStorage->set(M_POS, QVariant::fromValue(point));
}

// Never reports a hit; the mouse is followed in eventFilter() instead.
bool ChartAlertExtension::isUnderCursor(int, int)
{
    return false;
}

// Together with getMaxX() a fixed, very wide range that does not depend on the stored point.
float ChartAlertExtension::getMinX()
{
    return -200000.0f;
}

float ChartAlertExtension::getMaxX()
{
    return 200000.0f;
}

QVector<qint64> ChartAlertExtension::anchorTimes() const
{
    return {};
}

void ChartAlertExtension::paint(QPainter *painter, const TransformInfo &info)
{
    ChartWidget *chart = m_toolManager ? m_toolManager->getChart() : nullptr;
    // A chart on which the property was never set yields false, so nothing is drawn.
    if (!chart || !chart->property("showAlerts").toBool())
        return;
    QPointF at;
    mapPointToScreenCoord(at);
    // ReplaceClip discards whatever clip the painter had, confining icon and text to this
    // rectangle.
    painter->setClipRect(info.getBoundingRect(), Qt::ReplaceClip);
    painter->setPen(QPen(QBrush(Qt::black), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const int x = int(at.x());
    const int y = int(at.y());
    if (m_hovered)
        painter->drawText(QPoint(x, y + 20), m_dataStorage ? m_dataStorage->get(M_MSG).toString() : QString());
    // drawImage() takes the top-left corner, so half the size is subtracted: a 32 pixel wide icon
    // at x 100 starts at 84.
    painter->drawImage(QPoint(x - sImage.width() / 2, y - sImage.height() / 2), sImage);
}

// Returns false on every path, so the watched object still receives its events.
bool ChartAlertExtension::eventFilter(QObject *, QEvent *event)
{
    if (!event || event->type() != QEvent::HoverMove)
        return false;
    QPointF at;
    mapPointToScreenCoord(at);
    // Integer halves make the area even-sized: a 33 pixel wide icon gives 16, hence a width of 32.
    const int halfW = sImage.width() / 2;
    const int halfH = sImage.height() / 2;
    const QRect icon(int(at.x()) - halfW, int(at.y()) - halfH, 2 * halfW, 2 * halfH);
    const QPointF p = static_cast<QHoverEvent *>(event)->posF();
    const QPoint pos(int(std::round(p.x())), int(std::round(p.y())));
    const bool inside = icon.contains(pos);
    // Hover moves arrive in quick succession; the chart is repainted only when the mouse enters or
    // leaves the icon.
    if (inside != m_hovered) {
        m_hovered = inside;
        if (ChartWidget *chart = m_toolManager ? m_toolManager->getChart() : nullptr)
            chart->update();
    }
    return false;
}
