#pragma once

#include <eventtype.h>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSharedPointer>
#include <QSizeF>
#include <QStaticText>
#include <QString>
#include <QStringList>

class ChartSpace;
class ChartWidget;
class Timeline;
class TransformInfo;

// Kinds of chart markers. A pane keeps markers of other values in no list.
enum IndicatorType {
    IndicatorEvents = 1, // market events
    IndicatorNews = 2,   // news stories
};

// The painting layers of a marker: the badge over its bar, and the box
// listing its items while it is selected.
enum IndicatorLayer {
    IndicatorBadge = 0,
    IndicatorDetails = 1,
};

// One item of a marker: a headline or a market event.
struct ChartIndicatorEvent
{
    int id = 0;       // the item's number, shown in a box of several items
    QString text;     // headline or event text
    EventType type{}; // the market event kind; 0 for a headline
};

// One news or event marker on a chart pane: a small rounded badge above or
// below one bar, pointing at it, standing for the headlines or market events
// of that bar. One item shows its number, several show "+". A selected marker
// also lists its items in a pale box next to the badge.
//
// Shared by QSharedPointer between the marker manager and the pane, which
// paints it in its content pass. GUI thread only.
class ChartIndicator : public QObject
{
    Q_OBJECT
public:
    // The space between the bar's body and the pointer's tip, and between the
    // tip and the badge.
    static constexpr int kStemLength = 10;
    static constexpr int kPointerLength = 5;

    // space is never null: markers are only made for an existing pane.
    ChartIndicator(IndicatorType type, ChartSpace *space, ChartWidget *widget, qint64 time, float open, float close,
                   const QString &text, int id, EventType eventType);
    ~ChartIndicator() override;

    // Adds an item at the front or the back, then renumbers the items.
    void addEvent(int id, const QString &text, EventType type, bool prepend);
    // Lists a new item in the details box; an event replaces the listed event
    // of its own kind.
    void updateVisibleEvents(QSharedPointer<ChartIndicatorEvent> event, bool prepend);
    // Re-reads the font factor; the pane calls it on a theme change.
    virtual void updateFontSize();
    void setOpenClose(float open, float close);
    // Moves every item's number by the change of the marker's number.
    void setId(int id);
    // Numbers the items downward from the first one's number.
    void sort();
    void setIndex(int index);
    int getIndex() const;
    // Items listed in the details box.
    int getEventCount() const;
    ChartSpace *getOwner() const;
    qint64 getTime() const;
    IndicatorType getType() const;
    Timeline *getTimeline() const;
    bool isUpOrientation() const;
    // Whether the point lies in the badge, edges included; the pointer and
    // the details box do not count.
    bool containsPoint(const QPointF &point) const;
    // (centre x of the marker's bar, pixel y of value).
    void mapPointToScreenCoord(QPointF &out, float value) const;
    void setSelected(bool selected);
    bool isSelected() const;
    // Paints the badge (IndicatorBadge) or, while selected, the details box
    // (IndicatorDetails). The pane brackets it with save and restore.
    virtual void paint(QPainter *painter, const TransformInfo &transform, IndicatorLayer layer);

protected:
    // For markers that paint themselves (no pane, no chart).
    explicit ChartIndicator(IndicatorType type, QObject *parent = nullptr);

    TransformInfo *info = nullptr;
    ChartWidget *widget = nullptr;
    ChartSpace *owner = nullptr;
    qint64 time = 0;
    float low = 0.0f;
    float high = 0.0f;
    IndicatorType type;
    bool selected = false;
    double badgeWidth = 0.0;
    double badgeHeight = 0.0;
    QColor color;
    QFont font;
    int id = 0;
    int index = -1;
    QList<QSharedPointer<ChartIndicatorEvent>> events;
    QList<QSharedPointer<ChartIndicatorEvent>> visibleEvents;

private:
    // The font's metrics, kept with it: measuring is the costly part of
    // building and painting many markers.
    QFontMetricsF metrics{QFont()};
    // What painting a badge needs that only changes with the marker's text,
    // size or side: its laid-out text and its outline around the pointer's
    // tip.
    QStaticText badgeStaticText;
    QFont badgeTextFont; // the font badgeStaticText was measured in
    double badgeTextAdvance = 0.0;
    QPainterPath badgeShape;
    QSizeF badgeShapeSize;
    bool badgeShapeUp = false;
    // The painted badge - outline, fill and text - kept as an image with the
    // pixel phase of its tip and the text's place it was painted for. Badges
    // stand still between most repaints (a moving crosshair, a live trade),
    // and blitting one image is far cheaper than smoothing its outline again.
    struct BadgeImage
    {
        QImage image;
        QPoint origin;     // the image's top left, from the pixel holding the tip
        QPointF tipPhase;  // the tip's place within its pixel
        QPointF textPlace; // the text's top left, from that pixel
        QColor color;
        QFont font;
        QString text;
        QSizeF size;
        bool up = false;
        QPainter::RenderHints hints;
    };
    BadgeImage badgeImage;
    // The details box's widest line, measured once per change of its lines
    // or font: the open box is painted with every chart paint.
    mutable QStringList measuredLines;
    mutable QFont measuredFont;
    mutable double measuredWidth = -1.0;
    void paintBadgeShape(QPainter *painter, const QPointF &tip, const QPointF &textTopLeft);

    struct Geometry
    {
        float cx = 0.0f;
        bool up = false;
        float stemEnd = 0.0f;
        QRectF badge;
    };
    Geometry geometry() const;
    bool shown() const;
    QString badgeText() const;
    // The details box's lines, already cut, and how many fit.
    QStringList detailLines(const Geometry &g, const QRectF &pane) const;
    QRectF detailsRect(const Geometry &g, const QStringList &lines) const;

    // Test hooks: what a paint would draw.
public:
    QRectF badgeRectForTest() const { return geometry().badge; }
    float stemEndForTest() const { return geometry().stemEnd; }
    QString badgeTextForTest() const { return badgeText(); }
    double badgeWidthForTest() const { return badgeWidth; }
    QStringList detailLinesForTest() const;
    QRectF detailsRectForTest() const;
    QColor colorForTest() const { return color; }
    QFont fontForTest() const { return font; }
    QList<ChartIndicatorEvent> eventsForTest() const;
    QList<ChartIndicatorEvent> visibleEventsForTest() const;
    float lowForTest() const { return low; }
    float highForTest() const { return high; }
};
