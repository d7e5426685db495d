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

    // The processor asks this first, for every trade: true when the trade
    // certainly gives no message, and then the detector has already taken
    // the trade in as checkTriggered would have, so that is not called. Most
    // trades cross nothing, and this way they need neither the trade's
    // date-time nor a virtual call. False: call checkTriggered.
    bool passesQuietly(float price)
    {
        switch (m_rule) {
        case Rule::Other:
            return false;
        case Rule::High:
            if (m_level < Epsilon)
                return true;
            if (crossesAbove(price))
                return false;
            break;
        case Rule::NearingHigh:
            if (m_level < Epsilon)
                return true;
            if (nearsFromBelow(price))
                return false;
            break;
        case Rule::Low:
            if (m_level < Epsilon)
                return true;
            if (crossesBelow(price))
                return false;
            break;
        case Rule::NearingLow:
            if (m_level < Epsilon)
                return true;
            if (nearsFromAbove(price))
                return false;
            break;
        }
        m_lastPrice = price;
        return true;
    }

    // The high and low kinds read the trade's time only for their log line,
    // which shows it in local time: they may be handed the trade's time in
    // local time, which then needs no second conversion. The others compare
    // instants across trades and get it in UTC.
    bool readsTimeOnlyToLog() const { return m_rule == Rule::High || m_rule == Rule::Low; }

protected:
    // Which of the conditions below decides whether a trade may fire; Other
    // for a detector that must see every trade itself.
    enum class Rule { Other, High, NearingHigh, Low, NearingLow };
    void setRule(Rule rule) { m_rule = rule; }

    // The firing conditions, shared by checkTriggered and passesQuietly so
    // that the two cannot drift apart. The level is known (at least Epsilon).
    bool crossesAbove(float price) const { return price > m_level + Epsilon && m_level > m_lastPrice + Epsilon; }
    bool crossesBelow(float price) const { return m_level > price + Epsilon && m_lastPrice > m_level + Epsilon; }
    bool nearsFromBelow(float price) const
    {
        return price + NearingBand + Epsilon > m_level && m_level + Epsilon >= price
            && m_level > m_lastPrice + NearingBand + Epsilon;
    }
    bool nearsFromAbove(float price) const
    {
        return m_level + NearingBand + Epsilon >= price && price + Epsilon >= m_level
            && m_lastPrice > m_level + NearingBand + Epsilon;
    }

    // The trade price as the messages show it: up to two decimals, trailing
    // zeros dropped.
    static QString priceText(float price);
    // Writes one debug line about a level event; the time in local wall time.
    void logLevelEvent(const char *what, const QDateTime &time, float price) const;

    float m_lastPrice = 0.0f;
    float m_level = 0.0f;
    EventType m_type;
    QString m_name;

private:
    Rule m_rule = Rule::Other;
};
