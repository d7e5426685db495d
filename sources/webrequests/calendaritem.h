#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

// How many earnings, dividend, guidance, revision and split events fall on
// one date. A part holds an integer count; an invalid part is a count that
// could not be had (shown as a dash). The one-line text form joins the five
// parts with "|" in that order, and is how the calendar records file keeps
// them.
class CalendarItem
{
public:
    // Five integer zeros.
    CalendarItem();
    // Five invalid parts, then the text form read into them.
    explicit CalendarItem(const QString &serialized);
    CalendarItem(const QVariant &earnings, const QVariant &dividends, const QVariant &guidance,
                 const QVariant &revisions, const QVariant &splits);

    QVariant getEarnings() const { return m_earnings; }
    QVariant getDividends() const { return m_dividends; }
    QVariant getGuidance() const { return m_guidance; }
    QVariant getRevisions() const { return m_revisions; }
    QVariant getSplits() const { return m_splits; }

    void setEarnings(const QVariant &value) { m_earnings = value; }
    void setDividends(const QVariant &value) { m_dividends = value; }
    void setGuidance(const QVariant &value) { m_guidance = value; }
    void setRevisions(const QVariant &value) { m_revisions = value; }
    void setSplits(const QVariant &value) { m_splits = value; }

    QString serialize() const;
    // Exactly five parts (empty ones kept) replace the five parts, as texts;
    // any other text leaves the item as it was.
    void deserialize(const QString &text);

    bool operator==(const CalendarItem &other) const;
    bool operator!=(const CalendarItem &other) const { return !(*this == other); }

    // Five invalid parts: what a date whose counts could not be had shows.
    static CalendarItem unavailable();

private:
    QVariant m_earnings;
    QVariant m_dividends;
    QVariant m_guidance;
    QVariant m_revisions;
    QVariant m_splits;
};

Q_DECLARE_METATYPE(CalendarItem)
