#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include "eventtype.h"

// One watcher of one market event kind for one listing. The event processor
// sets the level before every trade and then hands the trade over; the answer
// is the finished message, or an empty text when nothing happened. Each
// detector keeps only its own state, which carries over from day to day.
// GUI thread only.
class IndicatorEvent : public QObject
{
public:
    // Every comparison of a price with a level allows for this much float
    // noise; a level below it counts as not known.
    static constexpr float Epsilon = 1e-6f;
    // Width of the nearing zone below a high or above a low, in price units.
    static constexpr float NearingBand = 0.05f;
    // Least time between two messages of one nearing detector.
    static constexpr int NearingHoldOffSecs = 6;
    // A start value for the "low" kinds' last price that any real trade is
    // below, so the first trade below a known low counts as a crossing.
    static constexpr float LowStartPrice = 1e8f;

    IndicatorEvent(const QString &name, EventType type);
    ~IndicatorEvent() override;

    void setPrice(float level) { m_level = level; }
    float getPrice() const { return m_level; }
    EventType getType() const { return m_type; }
    const QString &getName() const { return m_name; }
    float getLastPrice() const { return m_lastPrice; }

    // Called once per trade of the listing, in arrival order. Updates the
    // detector's state whether or not a message results.
    virtual QString checkTriggered(const QDateTime &time, float price) = 0;

protected:
    // The trade price as the messages show it: up to two decimals, trailing
    // zeros dropped.
    static QString priceText(float price);
    // Writes one debug line about a level event; the time in local wall time.
    void logLevelEvent(const char *what, const QDateTime &time, float price) const;

    float m_lastPrice = 0.0f;
    float m_level = 0.0f;
    EventType m_type;
    QString m_name;
};
