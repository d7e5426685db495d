#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QStaticText>
#include <QString>

class ChartSpace;
class QPainter;
class Timeline;

// What a chart view paints itself around and between its panes: the
// symbol watermark, the separators between panes, the halt overlay, the
// crosshair with its value and time labels, and the zoom selection. It holds
// the fonts and theme colours of these; the chart view hands it one Scene
// per paint. GUI thread only.
class ChartViewPainter
{
public:
    // What one paint shows; filled by the chart view from its own state.
    struct Scene
    {
        QList<ChartSpace *> laidOut; // top to bottom
        QRectF panesRect;            // the union of the laid-out panes
        QRectF chartArea;            // the panes' area from the last layout
        qreal itemWidth = 0;
        QString symbol;
        QString companyName;
        bool halted = false;
        QPointF cursor;                // (0, 0): no crosshair
        ChartSpace *cursorPane = nullptr; // the laid-out pane under the cursor
        bool cursorOnVolume = false;   // that pane is the volume pane
        bool crossLines = true;
        bool labels = false;           // bars are shown: the crosshair has labels
        Timeline *timeline = nullptr;  // the chart's, shared by its panes
        QString timeFormat;            // of the crosshair's time labels
        QPointF selectionStart;        // either (0, 0): no selection
        QPointF selectionEnd;
    };

    ChartViewPainter();

    // The light or dark colours of the watermark, separators and selection.
    void setTheme(bool light);

    // The whole chart item: every laid-out pane's background, the watermark,
    // every pane's content, then the separators, the halt overlay, the
    // crosshair and the zoom selection on top.
    void paint(QPainter *painter, const Scene &scene) const;

    void paintWatermark(QPainter *painter, const Scene &scene) const;
    void paintSeparators(QPainter *painter, const Scene &scene) const;
    void paintHaltOverlay(QPainter *painter, const Scene &scene) const;
    void paintCursor(QPainter *painter, const Scene &scene) const;
    void paintSelection(QPainter *painter, const Scene &scene) const;

    // font shrunk (never grown) so that text fits rect with these flags.
    static QFont adjustedToFit(QFont font, const QString &text, const QRectF &rect, int flags);

private:
    void paintLayers(QPainter *painter, const Scene &scene) const;

    // A watermark font fitted to its half of the panes. Measuring wrapped
    // text lays it out; the fit is redone only when the font, the text or
    // the rectangle changes.
    struct FittedFont
    {
        bool valid = false;
        QFont base;
        QString text;
        QRectF rect;
        QFont fitted;
    };
    static QFont fittedFont(FittedFont &cache, const QFont &base, const QString &text, const QRectF &rect);

    // A watermark line laid out once per change of its text, font or room:
    // laying it out on every paint costs more than drawing it. Used only
    // where it gives drawText()'s very pixels (it fits its room, has no line
    // break of its own and the painter is at most moved); drawn with
    // drawText() otherwise.
    struct LaidOutText
    {
        bool valid = false;
        QFont font;
        QString text;
        QRect rect;
        int flags = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool usable = false;
        QPointF topLeft;
        QStaticText layout;
    };
    static void drawLaidOut(QPainter *painter, LaidOutText &cache, const QRect &rect, int flags, const QString &text);

    QFont m_labelFont;
    QFont m_companyFont;
    QFont m_symbolFont;
    float m_labelGapX = 3;
    float m_labelGapY = 3;
    float m_markerSize = 5;
    QColor m_splitterColor;
    QColor m_watermarkColor;
    QColor m_selectionColor;
    mutable FittedFont m_symbolFit;
    mutable FittedFont m_companyFit;
    mutable LaidOutText m_symbolText;
    mutable LaidOutText m_companyText;
};
