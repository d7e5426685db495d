/*
 * Turns millisecond times into zone-local text through two caches: the UTC offset for the stretch
 * from m_from up to m_until, and the text of one local day. The public calls go through
 * secondOfDay, which refreshes whichever cache the time falls outside and leaves the date in
 * m_date, so m_date may be read only after that call. Calls change these members, so an object
 * shared between threads needs a lock.
 */
#include "walltext.h"

#include <QDate>
#include <QDateTime>

#include <cstdio>
#include <limits>

namespace {

constexpr qint64 msPerSecond = 1000;
constexpr qint64 msPerDay = 24 * 3600 * msPerSecond;
constexpr qint64 unixEpochJulianDay = 2440588;

char *twoDigits(char *out, int value)
{
    out[0] = char('0' + value / 10);
    out[1] = char('0' + value % 10);
    return out + 2;
}

} // namespace

WallText::WallText(const QTimeZone &zone)
    : m_zone(zone)
{
}

QString WallText::operator()(qint64 ms)
{
    QByteArray text;
    append(text, ms);
    return QString::fromLatin1(text);
}

void WallText::append(QByteArray &text, qint64 ms)
{
    const int second = secondOfDay(ms);
    // Nine characters, "T" and "hh:mm:ss", with no terminating null: the text is appended by its
    // length.
    char time[9];
    char *out = time;
    *out++ = 'T';
    out = twoDigits(out, second / 3600);
    *out++ = ':';
    out = twoDigits(out, second / 60 % 60);
    *out++ = ':';
    twoDigits(out, second % 60);
    text += m_date;
    text.append(time, int(sizeof time));
}

void WallText::appendDate(QByteArray &text, qint64 ms)
{
    secondOfDay(ms);
    text += m_date;
}

int WallText::secondOfDay(qint64 ms)
{
    // The initial range, from 1 until 0, holds no time, so the first call looks up.
    if (ms < m_from || ms >= m_until)
        lookUp(ms);
    const qint64 local = ms + m_offsetMs;
    // Division rounds toward zero, so times before 1970 are shifted to round down: local -1 gives
    // day -1 and second 86399.
    const qint64 day = local >= 0 ? local / msPerDay : (local - msPerDay + 1) / msPerDay;
    if (!m_hasDay || day != m_day) {
        // Times come mostly in order: the calendar is asked once per day.
        const QDate date = QDate::fromJulianDay(unixEpochJulianDay + day);
        char buffer[40];
        const int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year(), date.month(), date.day());
        m_date = QByteArray(buffer, length);
        m_day = day;
        m_hasDay = true;
    }
    return int((local - day * msPerDay) / msPerSecond);
}

void WallText::lookUp(qint64 ms)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    m_offsetMs = qint64(m_zone.offsetFromUtc(at)) * msPerSecond;
    const QTimeZone::OffsetData before = m_zone.previousTransition(at);
    const QTimeZone::OffsetData after = m_zone.nextTransition(at);
    // The stretch began at the transition before, unless one falls on
    // this very instant.
    m_from = !before.atUtc.isValid()                              ? std::numeric_limits<qint64>::min()
        : qint64(before.offsetFromUtc) * msPerSecond == m_offsetMs ? before.atUtc.toMSecsSinceEpoch()
                                                                   : ms;
    m_until = after.atUtc.isValid() ? after.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
}
