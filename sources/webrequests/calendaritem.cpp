/*
 * Holds five event counts and turns them into one line of text and back. The parts are told apart
 * by position alone, so serialize and deserialize must keep the same order. Reading sets all five
 * parts or none.
 */
#include "calendaritem.h"

#include <QStringList>

CalendarItem::CalendarItem()
    : m_earnings(0)
    , m_dividends(0)
    , m_guidance(0)
    , m_revisions(0)
    , m_splits(0)
{
}

CalendarItem::CalendarItem(const QString &serialized)
{
    // The parts are still invalid here and stay so if the text does not split into five.
    deserialize(serialized);
}

CalendarItem::CalendarItem(const QVariant &earnings, const QVariant &dividends, const QVariant &guidance,
                           const QVariant &revisions, const QVariant &splits)
    : m_earnings(earnings)
    , m_dividends(dividends)
    , m_guidance(guidance)
    , m_revisions(revisions)
    , m_splits(splits)
{
}

QString CalendarItem::serialize() const
{
    // Counts of 2, 0, 1, 0 and 3 give "2|0|1|0|3"; an invalid part becomes empty text but keeps
    // its place.
    return QStringList{m_earnings.toString(), m_dividends.toString(), m_guidance.toString(), m_revisions.toString(),
                       m_splits.toString()}
        .join(QLatin1Char('|'));
}

void CalendarItem::deserialize(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    if (parts.size() != 5)
        return;
    m_earnings = parts.at(0);
    m_dividends = parts.at(1);
    m_guidance = parts.at(2);
    m_revisions = parts.at(3);
    m_splits = parts.at(4);
}

bool CalendarItem::operator==(const CalendarItem &other) const
{
    return m_earnings == other.m_earnings && m_dividends == other.m_dividends && m_guidance == other.m_guidance
        && m_revisions == other.m_revisions && m_splits == other.m_splits;
}

CalendarItem CalendarItem::unavailable()
{
    return CalendarItem(QVariant(), QVariant(), QVariant(), QVariant(), QVariant());
}
