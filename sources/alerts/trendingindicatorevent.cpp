/*
 * Trades and a one-minute timer drive one state machine. checkTriggeredAt stores the last price
 * and time, starts a move at the first price that differs from the reference, and returns a
 * message when the move reaches its next step. onTimer works from that stored price to turn the
 * move round or drop it, and reports nothing itself.
 */
#include "trendingindicatorevent.h"

#include <QTime>

#include <algorithm>
#include <cmath>

TrendingIndicatorEvent::TrendingIndicatorEvent(const QString &name, EventType type)
    : IndicatorEvent(name, type)
{
    connect(&m_minuteTimer, &QTimer::timeout, this, &TrendingIndicatorEvent::onTimer);
}

QString TrendingIndicatorEvent::minutesText(qint64 elapsedMs)
{
    // A clock face reads a 32-bit count of milliseconds; spans it cannot show
    // (negative, or a day and more) give no minutes at all.
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(elapsedMs)).toString(QStringLiteral("m"));
}

QString TrendingIndicatorEvent::stepMessage(const QString &format, int percent, qint64 now)
{
    // The message names the step reached, not the exact move; the next
    // message needs the step above the move itself.
    const QString message = format.arg(QString::number(m_nextStep), minutesText(now - m_moveStart));
    // A 12% move with step 5 due reports 5% and adds ((12 - 5) / 5 + 1) * 5 = 10, so 15 is due
    // next and 10 is skipped.
    m_nextStep += ((percent - m_nextStep) / TrendingStep + 1) * TrendingStep;
    return message;
}

QString TrendingIndicatorEvent::checkTriggered(const QDateTime &time, float price)
{
    return checkTriggeredAt(time.toMSecsSinceEpoch(), price);
}

QString TrendingIndicatorEvent::checkTriggeredAt(qint64 now, float price)
{
    // Stored whatever the direction, because onTimer samples this price and dates a turned move by
    // this time.
    setLastPrice(price);
    m_lastTradeTime = now;

    if (double(m_referencePrice) <= ReferenceEpsilon)
        m_referencePrice = price;

    // Most trades reach no new step: the message is made only for one that
    // does.
    QString message;
    if (m_direction == Up) {
        const int percent = movePercent(price - m_referencePrice, m_referencePrice);
        if (percent >= m_nextStep)
            message = stepMessage(QStringLiteral("Trending up - %1% move in %2 mins"), percent, now);
    } else if (m_direction == Down) {
        const int percent = movePercent(m_referencePrice - price, m_referencePrice);
        if (percent >= m_nextStep)
            message = stepMessage(QStringLiteral("Trending down - %1% move in %2 mins"), percent, now);
    }

    // The move is measured from the trade that starts it: after 100 and then 101, the 5% step lies
    // near 106.05, not 105.
    if (m_direction == NoMove && price != m_referencePrice) {
        m_direction = price > m_referencePrice ? Up : Down;
        m_referencePrice = price;
        m_moveStart = now;
        m_minuteTimer.start(TickMs);
    }
    return message;
}

void TrendingIndicatorEvent::onTimer()
{
    if (m_direction == NoMove)
        return;

    // Ticks restart when a move turns, so the hour counts from the last turn. The zeroed reference
    // makes the next trade set a new one.
    if (++m_minuteTicks == LifeTicks) {
        m_direction = NoMove;
        m_moveStart = 0;
        m_referencePrice = 0.0f;
        m_nextStep = TrendingStep;
        m_minuteSamples.clear();
        m_minuteTicks = 0;
        m_minuteTimer.stop();
        return;
    }

    m_minuteSamples.append(lastPrice());
    // The first check comes at the fourth tick, on samples two to four; a sample equal to the
    // reference blocks a turn.
    if (m_minuteSamples.size() <= TurnSamples)
        return;
    m_minuteSamples.removeFirst();

    const float reference = m_referencePrice;
    const auto below = [reference](float sample) { return sample < reference; };
    const auto above = [reference](float sample) { return sample > reference; };
    if (m_direction == Up && std::all_of(m_minuteSamples.cbegin(), m_minuteSamples.cend(), below))
        m_direction = Down;
    else if (m_direction == Down && std::all_of(m_minuteSamples.cbegin(), m_minuteSamples.cend(), above))
        m_direction = Up;
    else
        return;

    m_moveStart = m_lastTradeTime;
    m_referencePrice = lastPrice();
    m_nextStep = TrendingStep;
    m_minuteSamples.clear();
    m_minuteTicks = 0;
    m_minuteTimer.start(TickMs);
}
