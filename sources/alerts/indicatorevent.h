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

    // Which of the conditions below decides whether a trade may fire; Other
    // for a detector that must see every trade itself.
    enum class Rule { Other, High, NearingHigh, Low, NearingLow };

    IndicatorEvent(const QString &name, EventType type);
    ~IndicatorEvent() override;

    void setPrice(float level) { *m_level = level; }
    float getPrice() const { return *m_level; }
    EventType getType() const { return m_type; }
    const QString &getName() const { return m_name; }
    float getLastPrice() const { return *m_lastPrice; }
    Rule rule() const { return m_rule; }

    // Keeps the detector's last price and level where the two pointers say
    // from now on, their values carried over; nulls bring them back into the
    // detector. An event processor keeps those of all its level detectors
    // side by side, so that a trade reads and writes a few cache lines
    // rather than one object per detector, and gives them back before it
    // goes.
    void keepStateIn(float *lastPrice, float *level);

    // Called once per trade of the listing, in arrival order. Updates the
    // detector's state whether or not a message results.
    virtual QString checkTriggered(const QDateTime &time, float price) = 0;

    // For a detector of rule R, on its last price and level alone: true when
    // the trade certainly gives no message, and then the trade has been
    // taken in as checkTriggered would have, so that need not be called.
    // Most trades cross nothing, and this way they need neither the trade's
    // date-time nor a virtual call. False: call checkTriggered.
    template<Rule R>
    static bool passesQuietly(float &lastPrice, float level, float price)
    {
        if (level < Epsilon)
            return true;
        if (mayFire<R>(lastPrice, level, price))
            return false;
        lastPrice = price;
        return true;
    }

    // Whether a trade may fire a detector of rule R whose level is known (at
    // least Epsilon): for one detector (floats, giving a truth value), or for
    // several side by side (vectors of floats, giving a mask of set bits for
    // each true lane). Shared by checkTriggered, passesQuietly and the
    // processor's groups, so that they cannot drift apart; every sum is
    // taken in the order written, in single precision.
    template<Rule R, class V>
    static auto mayFire(V lastPrice, V level, V price)
    {
        static_assert(R != Rule::Other, "a detector of its own rule decides for itself");
        if constexpr (R == Rule::High) {
            // Above the level, and the previous trade below it.
            return (price > level + Epsilon) & (level > lastPrice + Epsilon);
        } else if constexpr (R == Rule::Low) {
            return (level > price + Epsilon) & (lastPrice > level + Epsilon);
        } else if constexpr (R == Rule::NearingHigh) {
            // At most the band below the level and not above it, and the
            // previous trade further below.
            return (price + NearingBand + Epsilon > level) & (level + Epsilon >= price)
                & (level > lastPrice + NearingBand + Epsilon);
        } else {
            return (level + NearingBand + Epsilon >= price) & (price + Epsilon >= level)
                & (lastPrice > level + NearingBand + Epsilon);
        }
    }

    // The high and low kinds read the trade's time only for their log line,
    // which shows it in local time: they may be handed the trade's time in
    // local time, which then needs no second conversion. The others compare
    // instants across trades and get it in UTC.
    bool readsTimeOnlyToLog() const { return m_rule == Rule::High || m_rule == Rule::Low; }

protected:
    void setRule(Rule rule) { m_rule = rule; }

    float level() const { return *m_level; }
    float lastPrice() const { return *m_lastPrice; }
    void setLastPrice(float price) { *m_lastPrice = price; }
    template<Rule R>
    bool mayFire(float price) const
    {
        return mayFire<R>(*m_lastPrice, *m_level, price);
    }

    // The trade price as the messages show it: up to two decimals, trailing
    // zeros dropped.
    static QString priceText(float price);
    // Writes one debug line about a level event; the time in local wall time.
    void logLevelEvent(const char *what, const QDateTime &time, float price) const;

private:
    // Where the last price and the level are kept: here, or where the
    // processor keeps them.
    float *m_lastPrice;
    float *m_level;
    float m_ownLastPrice = 0.0f;
    float m_ownLevel = 0.0f;
    EventType m_type;
    Rule m_rule = Rule::Other;
    QString m_name;
};
