/*
 * Draws a text label and connects it to the one editor that QML sees as textEditor. The pointer
 * places only the start point; paint measures the text and stores the end point, which hit testing
 * and the editor's size then read. updateInfo fills the editor and makes this label its owner, and
 * typed text comes back through setText, which stores it and hands the chart an undo command.
 */
#include "charttextextension.h"

#include "charttextextensioneditor.h"
#include "charttoolmanager.h"
#include "drawinggeometry.h"
#include "editextensioncommand.h"

#include <chartwidget.h>
#include <transforminfo.h>

#include <QMouseEvent>
#include <QPainter>
#include <QQmlContext>

using DrawingGeometry::rounded;

const QString ChartTextExtension::M_TEXT = QStringLiteral("ChartTextExtension::text");

namespace {
const QString kEditorProperty = QStringLiteral("textEditor");
const QString kFamily = QStringLiteral("Helvetica Neue");
constexpr int kPixelSize = 16;
} // namespace

ChartTextExtension::ChartTextExtension(QObject *parent)
    : ChartRectangleExtension(parent)
{
}

ChartTextExtension::ChartTextExtension(ChartToolManager *manager, ChartSpace *pane, ChartWidget *chart,
                                       const QPointF &point)
    : ChartRectangleExtension(manager, pane, point, point)
    , m_chart(chart)
{
    m_font.setFamily(kFamily);
    m_font.setPixelSize(kPixelSize);
    fetchEditor();
}

ChartTextExtension::~ChartTextExtension() = default;

void ChartTextExtension::fetchEditor()
{
    QQmlContext *context = m_toolManager ? m_toolManager->getQmlContext() : nullptr;
    if (!context)
        return;
    ChartTextExtensionEditor *editor = ChartTextExtensionEditor::fromContext(context, m_font.family(), kPixelSize);
    context->setContextProperty(kEditorProperty, editor);
}

void ChartTextExtension::init(ChartToolManager *manager, ChartSpace *pane)
{
    ChartRectangleExtension::init(manager, pane);
    m_chart = manager ? manager->getChart() : nullptr;
    m_font = QFont(kFamily);
    m_font.setPixelSize(kPixelSize);
    fetchEditor();
}

ChartExtension *ChartTextExtension::clone() const
{
    auto *copy = new ChartTextExtension;
    copy->copyFrom(*this);
    // The font and the chart are members of this class, so a member added here needs a line both
    // here and in swap.
    copy->m_font = m_font;
    copy->m_chart = m_chart;
    return copy;
}

void ChartTextExtension::swap(ChartExtension *other)
{
    // Copies one way, from the other label into this one; null or another kind of drawing is
    // ignored.
    auto *label = qobject_cast<ChartTextExtension *>(other);
    if (!label)
        return;
    copyFrom(*label);
    m_font = label->m_font;
    m_chart = label->m_chart;
}

QString ChartTextExtension::text() const
{
    return m_dataStorage ? m_dataStorage->get(M_TEXT).toString() : QString();
}

void ChartTextExtension::setText(const QString &text)
{
    if (!m_dataStorage)
        return;
    // The old state must be cloned before the new text goes in, or the command would get the new
    // text twice.
    m_editStart = m_dataStorage->clone();
    m_dataStorage->set(M_TEXT, text);
    if (m_chart) {
        m_chart->executeCommand(new EditExtensionCommand(m_dataStorage, m_dataStorage->clone(), m_editStart));
        m_chart->update();
    }
}

void ChartTextExtension::paint(QPainter *painter, const TransformInfo &info)
{
    QPointF s;
    QPointF e;
    mapVerticesToScreenCoord(s, e);
    painter->setClipRect(ownClip(info), Qt::ReplaceClip);
    painter->setFont(m_font);
    painter->setPen(drawingPen());
    const QString label = text();
    // The large area is only room to measure in. The text stands on a baseline at s, so its height
    // is taken upwards: with s at (100, 200) and a box of 80 by 20, the end is at pixel (180,
    // 180).
    const QRectF box = painter->boundingRect(QRectF(s, QSizeF(10000, 10000)), label, QTextOption());
    const Point end = toPoint(QPointF(box.left() + box.width(), s.y() - box.height()));
    // The start point is kept as stored: it is what s was mapped from, and a
    // round trip through pixels could creep it by float rounding. An
    // unchanged end is not stored again, or each paint would start the next.
    if (m_dataStorage && end != endPoint()) {
        PaintStoreScope duringPaint;
        m_dataStorage->set(M_END_POINT, QVariant::fromValue(end));
    }
    painter->drawText(s, label);
}

bool ChartTextExtension::isUnderCursor(int x, int y)
{
    QPointF s;
    QPointF e;
    mapVerticesToScreenCoord(s, e);
    // The height is negative when the end lies above the start, which contains accepts: points
    // (100, 200) and (180, 180) cover y from 180 to 200. Equal points give an empty box that is
    // never hit.
    return QRectF(s, QSizeF(e.x() - s.x(), e.y() - s.y())).contains(QPointF(x, y));
}

void ChartTextExtension::updateEndPoints(QMouseEvent *event)
{
    if (!m_dataStorage || !event)
        return;
    // The end point is not moved here; it catches up when the next paint measures the text.
    m_dataStorage->set(M_START_POINT, QVariant::fromValue(toPoint(QPointF(rounded(event->localPos())))));
}

QVector<qint64> ChartTextExtension::anchorTimes() const
{
    return {startPoint().first};
}

void ChartTextExtension::updateInfo(QMouseEvent *event, ChartSpace *pane)
{
    if (QQmlContext *context = m_toolManager ? m_toolManager->getQmlContext() : nullptr) {
        ChartTextExtensionEditor *editor = ChartTextExtensionEditor::fromContext(context, m_font.family(),
                                                                                 m_font.pixelSize());
        if (event && pane && selectionState() != NotSelected) {
            QPointF s;
            QPointF e;
            mapVerticesToScreenCoord(s, e);
            // One label is edited at a time: the previous one lets go.
            editor->deselectOwner();
            // Has to follow deselectOwner, which clears this label's own state when it is already
            // the owner.
            setSelectionState(Selected);
            editor->setX(float(s.x()));
            editor->setY(float(s.y()) + 3);
            editor->setSelectAll(!m_constructed);
            editor->setText(text());
            // For a label box from (100, 200) to (180, 180) the editor gets y 203, width 90 and
            // height 25.
            editor->setWidth(float(e.x() - s.x()) + 10);
            editor->setHeight(float(s.y() - e.y()) + 5);
            editor->setTextFont(m_font.family());
            editor->setFontSize(m_font.pixelSize());
            editor->setOwner(this);
            editor->setVisible(true);
        } else {
            // Any label can close the shared editor: its owner is deselected too, even when that
            // is another label.
            editor->setVisible(false);
            editor->deselectOwner();
            setSelectionState(NotSelected);
        }
        context->setContextProperty(kEditorProperty, editor);
    }
    // Set only after the editor is filled, so the release that finishes a new label still opens it
    // with the whole text selected.
    if (event && event->type() == QEvent::MouseButtonRelease)
        m_constructed = true;
}

bool ChartTextExtension::eventFilter(QObject *watched, QEvent *event)
{
    return filterMouse(watched, event, true);
}

void ChartTextExtension::takeHoldAt(const QPoint &pos)
{
    if (isUnderCursor(pos.x(), pos.y())) {
        m_grab = GrabWhole; // a label has no corners to pull
        m_lastPos = pos;
        // Keeps the state from before the drag, cloned so that the moves do not change it.
        m_editStart = m_dataStorage ? m_dataStorage->clone() : ChartExtensionDataPtr();
    } else {
        m_grab = GrabNone;
        setSelectionState(NotSelected);
        updateInfo(nullptr, nullptr);
    }
}
