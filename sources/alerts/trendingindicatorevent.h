#pragma once

#include <QList>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "indicatorevent.h"

// Follows one price move from the trade that began it and reports each whole
// step of TrendingStep percent it reaches. A minute timer samples the last
// price: three samples in a row on the far side of the move's start turn the
// move round, and a move that has not turned for an hour is dropped. The
// level set by the processor plays no part.
class TrendingIndicatorEvent : public IndicatorEvent
{
    Q_OBJECT
public:
    enum Direction { NoMove = 0, Up = 1, Down = 2 };

    static constexpr int TrendingStep = 5;
    static constexpr int TickMs = 60000;
    static constexpr int LifeTicks = 60;
    static constexpr int TurnSamples = 3;
    // A reference price at or below this counts as not set.
    static constexpr double ReferenceEpsilon = 1e-8;

    TrendingIndicatorEvent(const QString &name, EventType type);

    QString checkTriggered(const QDateTime &time, float price) override;
    // The same with the trade's time in ms since the epoch: all this detector
    // needs of it, and the processor has it without making a date-time.
    QString checkTriggeredAt(qint64 msecsSinceEpoch, float price);

    Direction getDirection() const { return m_direction; }
    float getReferencePrice() const { return m_referencePrice; }
    int getNextStep() const { return m_nextStep; }
    qint64 getMoveStart() const { return m_moveStart; }
    int getMinuteTicks() const { return m_minuteTicks; }
    bool isTimerActive() const { return m_minuteTimer.isActive(); }
    // Past the last member every trade reads or writes (hints only).
    const void *tradeStateEnd() const { return &m_minuteTicks + 1; }

private slots:
    void onTimer();

private:
    // Whole percent of the move, truncated toward zero; out-of-range results
    // (a reference near zero, a broken price) are held inside int.
    static int movePercent(float moved, float reference)
    {
        const float percent = moved / reference * 100.0f;
        if (std::isnan(percent))
            return 0;
        // Converting a float beyond int's range is undefined; a billion
        // percent is as good as any larger move for whole steps.
        constexpr float bound = 1e9f;
        return static_cast<int>(std::max(-bound, std::min(bound, percent)));
    }
    // The elapsed time as the minutes field of a clock face: 75 minutes read
    // as 15. Empty for a negative span or one of a day or more.
    static QString minutesText(qint64 elapsedMs);
    // The message of a move of `percent`, which has reached the next step.
    QString stepMessage(const QString &format, int percent, qint64 now);

    // What every trade reads and writes comes first, next to the base's
    // track; the timer and its samples, which only the minute ticks use,
    // after it.
    float m_referencePrice = 0.0f;
    Direction m_direction = NoMove;
    qint64 m_moveStart = 0;
    qint64 m_lastTradeTime = 0;
    int m_nextStep = TrendingStep;
    int m_minuteTicks = 0;
    QTimer m_minuteTimer;
    QList<float> m_minuteSamples;
};
