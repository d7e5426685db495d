#pragma once

#include "augurpredictionlevels.h"

#include <QFont>
#include <QPoint>
#include <QQuickPaintedItem>
#include <QTimer>

class QFontMetrics;

// Draws one listing's ladder as a horizontal strip: supports left of the yellow
// pivot column, resistances right of it, and the last price marked by two
// triangles that stay at the item's centre. The strip can be dragged sideways
// and slides back once the mouse has left.
class AugurPredictionLevelsWidget : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(AugurPredictionLevelsPtr levels READ getPredictionLevels WRITE setPredictionLevels NOTIFY
                   predictionLevelsChanged)
public:
    explicit AugurPredictionLevelsWidget(QQuickItem *parent = nullptr);

    AugurPredictionLevelsPtr getPredictionLevels() const;
    void setPredictionLevels(const AugurPredictionLevelsPtr &levels);

    void paint(QPainter *painter) override;

    QRectF calcLastPriceRect() const;
    QSizeF levelsSize() const;
    int calcMaxNumberWidth(const QFontMetrics &metrics) const;
    float supportSize() const;
    float resistanceSize() const;

    QFont font() const { return m_font; }
    int dragOffset() const { return m_dragOffset; }
    bool isStartTimerActive() const { return m_startTimer.isActive(); }
    bool isAnimationTimerActive() const { return m_animationTimer.isActive(); }

signals:
    void predictionLevelsChanged();

public slots:
    void onUpdate();
    void onStartAnimation();
    void onAnimationTimer();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;

private:
    int cellWidth() const;
    void stopTimers();

    AugurPredictionLevelsPtr m_levels;
    int m_dragOffset = 0;
    QPoint m_lastMousePos;
    QTimer m_startTimer;
    QTimer m_animationTimer;
    float m_animationStep = 0;
    int m_stepsLeft = 0;
    QFont m_font;
};
