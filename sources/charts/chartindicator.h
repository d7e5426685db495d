#pragma once

#include <QObject>

class QPainter;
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

// One news or event marker on a chart pane, shared by QSharedPointer between
// the marker manager and the pane. GUI thread only.
class ChartIndicator : public QObject
{
    Q_OBJECT
public:
    explicit ChartIndicator(IndicatorType type, QObject *parent = nullptr);
    ~ChartIndicator() override;

    virtual IndicatorType getType() const;
    // Paints the badge (IndicatorBadge) or, while selected, the details box
    // (IndicatorDetails). The pane brackets it with save and restore.
    virtual void paint(QPainter *painter, const TransformInfo &transform, IndicatorLayer layer) = 0;
    // Re-reads the font factor; the pane calls it on a theme change.
    virtual void updateFontSize() = 0;

protected:
    IndicatorType type;
};
