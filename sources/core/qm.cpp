#include "qm.h"

#include "marketdata.h"
#include "timezone.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>

#include <limits>

namespace {
int piece(const QString &text, int position, int length)
{
    // Plain digits are read directly; anything else gets QString's rules. A
    // short text reads its missing pieces as 0.
    const QStringRef ref = text.midRef(position, length);
    int value = 0;
    for (const QChar c : ref) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return ref.toInt();
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}
} // namespace

qint64 QM::dateTimeToMSecFromEpoch(const QString &text)
{
    const QDate date(piece(text, 0, 4), piece(text, 5, 2), piece(text, 8, 2));
    if (!date.isValid())
        return 0;
    QTime time(piece(text, 11, 2), piece(text, 14, 2), piece(text, 17, 2));
    if (!time.isValid())
        time = QTime(0, 0); // as QDateTime itself does with an unreadable time

    // Replies carry thousands of these; a time-zone lookup for each would
    // dominate their parsing. Each thread remembers a stretch of UTC time with
    // one New York offset, kept clear of its transitions by more than any
    // daylight-saving shift, so a wall time that lands inside maps to exactly
    // one instant. Everything else takes the full conversion.
    struct OffsetSpan
    {
        qint64 from = 1;
        qint64 to = 0;
        qint64 offsetMs = 0;
    };
    thread_local OffsetSpan span;
    constexpr qint64 unixEpochJulianDay = 2440588;
    constexpr qint64 msPerDay = 86400000;
    constexpr qint64 margin = 3 * 3600 * 1000;

    const qint64 wallMs = (date.toJulianDay() - unixEpochJulianDay) * msPerDay + time.msecsSinceStartOfDay();
    const qint64 candidate = wallMs - span.offsetMs;
    if (candidate >= span.from && candidate < span.to)
        return candidate;

    const QTimeZone zone = MarketData::marketTimeZone();
    const QDateTime dateTime(date, time, zone);
    const qint64 result = dateTime.toMSecsSinceEpoch();
    // A wall time skipped by the spring-forward switch is not a valid
    // date-time; it still gets the library's answer, but teaches the cache nothing.
    if (!dateTime.isValid())
        return result;

    const QTimeZone::OffsetData previous = zone.previousTransition(dateTime.addMSecs(1));
    const QTimeZone::OffsetData next = zone.nextTransition(dateTime);
    span.offsetMs = qint64(zone.offsetFromUtc(dateTime)) * 1000;
    span.from = previous.atUtc.isValid() ? previous.atUtc.toMSecsSinceEpoch() + margin
                                         : std::numeric_limits<qint64>::min();
    span.to = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch() - margin : std::numeric_limits<qint64>::max();
    return result;
}

QString QM::generateSecretToken()
{
    return generateSecretToken(TimeZone::currentMarketWallTime().date());
}

QString QM::generateSecretToken(const QDate &newYorkDate)
{
    // English names whatever the user's locale, so every machine and every
    // server derives the same text for the same day.
    const QString dayText = QLocale::c().toString(newYorkDate, QStringLiteral("dddd, d MMMM yyyy"));
    return QString::fromLatin1(QCryptographicHash::hash(dayText.toUtf8(), QCryptographicHash::Md5).toHex());
}
