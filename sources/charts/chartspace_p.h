#pragma once

// The state and painting steps of one chart pane. Internal to the charts library.

#include "chartspace.h"
#include "charttimeaxis.h"
#include "transforminfo.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QMap>
#include <QStaticText>

class QPainter;

// Computed once at the start of every paint and handed to the painting steps.
struct SRenderData
{
    QRectF rect;
    qint64 majorTimeSpacing = 0; // ms between major time-grid lines
    float majorValueSpacing = 0; // value between major value-grid lines
    float minorValueSpacing = 0; // majorValueSpacing / 5
};

struct ChartSpace::Impl
{
    struct ValueTick
    {
        float value = 0;
        float y = 0;
    };

    Impl();

    void updateVBounds();
    void clearLabelCaches();
    // The marker list of a type; null for a type the pane keeps no list of.
    QList<QSharedPointer<ChartIndicator>> *markerList(int type);

    void prepareRendering(const QRectF &rect, SRenderData &data);
    void paintSpecialHours(QPainter *painter, const SRenderData &data, Timeline *timeline);
    void paintVAxisAndGrid(QPainter *painter, const SRenderData &data);
    void paintHAxisAndGrid(QPainter *painter, const SRenderData &data, Timeline *timeline);
    void paintYValueCursor(QPainter *painter, const SRenderData &data);

    // Major value-grid lines from the bottom of the range up, not below the pane.
    QVector<ValueTick> majorValueTicks(const SRenderData &data) const;
    // The thinned time ticks of the x range, with the smallest kind shown.
    QVector<ChartTimeAxis::Tick> timeTicks(const SRenderData &data, Timeline *timeline, int &minKind) const;
    const QStaticText &timeLabel(const ChartTimeAxis::Tick &tick, const QFont &font, int &dayFirst);
    const QStaticText &valueLabel(float value, const QFont &font);
    bool valueLabelFits(const ValueTick &tick, const QStaticText &label, const QRectF &rect) const;
    QFont scaledFont(const QFont &base) const;

    QFont nameFont;
    QFont axisFont;
    float nameOffsetX = 7;
    float nameOffsetY = 10;
    unsigned int flags = 0;
    bool visible = true;
    QList<Renderer *> renderers;
    TransformInfo transform;
    float cursorValue = 0;
    QColor cursorColor;
    QColor majorGridColor;
    QColor minorGridColor;
    QColor labelColor;
    QColor majorTickColor;
    QColor minorTickColor;
    QColor borderColor;
    QColor lineDefaultColor;
    QBrush preMarketBrush;
    QBrush afterHoursBrush;
    float rangeMarginLow = 0;
    float rangeMarginHigh = 0;
    float minLabelSpacing = 100;
    float cursorGap = 4;
    float majorTickLength = 5;
    float minorTickLength = 3;
    float timeTickLength = 16;
    float labelGap = 7;
    float timeLabelGap = 4;
    qint64 barInterval = 0;
    GridMode horizontalGridMode = GridMajorMinor;
    GridMode verticalGridMode = GridMajorMinor;
    QString name;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    QList<ChartExtensionInterface *> extensions;
    QList<QSharedPointer<ChartIndicator>> newsMarkers;
    QList<QSharedPointer<ChartIndicator>> eventMarkers;
    QMap<qint64, QStaticText> timeLabelCache;
    QMap<float, QStaticText> valueLabelCache;
    float gridlineOpacity = 0;
    // Stored for callers; no painting reads them.
    int majorGridThickness = 2;
    int minorGridThickness = 1;
};
