#pragma once

#include "chartindicator.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSharedPointer>
#include <QVector>

#include <memory>

class ChartExtensionInterface;
class QPainter;
class Renderer;
class Timeline;
class TransformInfo;

// One pane of a chart view: the price pane, the volume pane or an indicator
// pane. It owns the pane's transform, fits its value range to the renderers
// registered in it, and paints itself in two passes: the background
// (extended-hours shading, value grid and axis, time grid and axis) and the
// content (drawings, renderers, news and event markers, name, border, value
// cursor). Renderers and drawings are borrowed, never deleted here; markers
// are shared with the marker manager. GUI thread only.
class ChartSpace : public QObject
{
    Q_OBJECT
public:
    enum RenderLayer {
        LayerBackground = 0,
        LayerContent = 1,
    };

    enum GridMode {
        GridMajor = 1,
        GridMajorMinor = 2, // four minor value-grid lines between major ones
    };

    // Pane flags; bit 0x04 is not used.
    enum Flag : unsigned int {
        LeftValueAxis = 0x01,
        RightValueAxis = 0x02,
        TimeAxis = 0x08,            // time ticks and labels below the pane
        ExtendedHours = 0x10,       // shade pre-market and after hours; every drawing visible
        ValueCursor = 0x20,         // paint the last-value cursor
        FixedValueRange = 0x40,     // no automatic value range (set by fixYBounds)
        KeepDrawingsVisible = 0x80, // every drawing visible (daily and longer bars)
    };

    explicit ChartSpace(QObject *parent = nullptr);
    ~ChartSpace() override;

    // Geometry, in the chart item's pixels.
    void setPos(float x, float y);
    void setSize(float width, float height);
    float x() const;
    float y() const;
    float width() const;
    float height() const;
    QRectF boundingRect() const;
    void setName(const QString &name);
    QString name() const;
    TransformInfo *getTransformInfo();
    void getXBounds(float &min, float &max);
    // Sets the model x range shared by the chart's panes and the bar interval
    // (ms), then refits the value range. start is not used by the pane.
    void setXBounds(QDateTime start, qint64 barInterval, float xMin, float xMax);
    void setVisible(bool visible);
    bool visible() const;
    float getMinLabelSpacing() const;

    // Value range.
    void update();
    void fixYBounds(float min, float max);
    // Shares of the value span added below and above; used from the next fit.
    void setRangeMargins(float low, float high);
    void setFlags(unsigned int bits);
    void resetFlags(unsigned int bits);
    unsigned int flags() const;

    // Registries.
    void registerRenderer(Renderer *renderer);
    void unregisterRenderer(Renderer *renderer);
    void registerExtension(ChartExtensionInterface *extension);
    void unregisterExtension(ChartExtensionInterface *extension);
    void addIndicator(QSharedPointer<ChartIndicator> indicator);
    void removeIndicator(QSharedPointer<ChartIndicator> indicator);
    void setIndicators(QList<QSharedPointer<ChartIndicator>> &list, IndicatorType type);
    void getIndicators(QVector<QSharedPointer<ChartIndicator>> &out, IndicatorType type);
    void clearIndicators(IndicatorType type);

    // Appearance.
    void setGridColors(const QColor &major, const QColor &minor);
    void setGridThickness(int major, int minor);
    void setHorizontalGridMode(GridMode mode);
    void setVerticalGridMode(GridMode mode);
    GridMode horizontalGridMode() const;
    GridMode verticalGridMode() const;
    // Alpha (0-1) of the minor value-grid lines.
    void setGridlineOpacity(float opacity);
    // Shown only while ValueCursor is set.
    void setYValueCursor(QColor color, float value);

    // Painting. The chart paints every pane's background layer first, then
    // every pane's content layer.
    void paint(QPainter *painter, Timeline *timeline, RenderLayer layer);
    // Hides drawings that reach into pre-market or after hours while those
    // are not shown; ExtendedHours or KeepDrawingsVisible shows them all again.
    void updateExtensions();

public slots:
    // Re-reads "userSettings/theme" and applies the light or dark colours.
    void updateTheme();

public:
    // Test hooks: the ticks a paint of the axes would draw, with their label
    // texts, for the current geometry and ranges.
    struct AxisTick
    {
        float pos = 0;   // pixel x of a time tick, pixel y of a value tick
        qint64 time = 0; // time ticks: the bar's open time
        float value = 0; // value ticks: the grid value
        int kind = 0;    // time ticks: 1 time, 2 day, 3 month, 4 year
        QString label;
    };
    QVector<AxisTick> timeTicksForTest(Timeline *timeline);
    QVector<AxisTick> valueTicksForTest();
    QList<Renderer *> renderersForTest() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
