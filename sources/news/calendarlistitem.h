/*
 * Plain value record for one row of the strip. The constructor sets every member, and afterwards
 * only the five counts change, through setCounts. It announces nothing itself, so whoever holds
 * the row must notify the view after a change.
 */
#pragma once

#include <QString>

// One weekday of a calendar's week strip with its event counts; a count of
// -1 is not known (not yet answered, or its request failed).
class CalendarListItem
{
public:
    CalendarListItem(int earnings, int guidance, int revisions, int dividends, int splits, int webcasts, int date,
                     const QString &day, bool selected)
        : m_earnings(earnings)
        , m_guidance(guidance)
        , m_revisions(revisions)
        , m_dividends(dividends)
        , m_splits(splits)
        , m_webcasts(webcasts)
        , m_date(date)
        , m_day(day)
        , m_selected(selected)
    {
    }

    int getEarnings() const { return m_earnings; }
    int getGuidance() const { return m_guidance; }
    int getRevisions() const { return m_revisions; }
    int getDividends() const { return m_dividends; }
    int getSplits() const { return m_splits; }
    int getWebcasts() const { return m_webcasts; }
    int getDate() const { return m_date; }
    QString getDay() const { return m_day; }
    bool isSelected() const { return m_selected; }

    // Replaces the five counts together. The webcast count is not a parameter and keeps the value
    // given at construction.
    void setCounts(int earnings, int guidance, int revisions, int dividends, int splits)
    {
        m_earnings = earnings;
        m_guidance = guidance;
        m_revisions = revisions;
        m_dividends = dividends;
        m_splits = splits;
    }

private:
    int m_earnings;
    int m_guidance;
    int m_revisions;
    int m_dividends;
    int m_splits;
    int m_webcasts;
    // Day of the month only, such as 14. Month and year are not held here, so a row cannot be
    // traced back to its full date from this class alone.
    int m_date;
    QString m_day;
    bool m_selected;
};
