/*
 * Holds the state of one alert and answers whether a value meets its condition. The constructor
 * turns the stored texts into a date and a Comparison once, so checkValue only switches on the
 * result for each value. checkValue does not look at the triggered flag, which only trigger and
 * rearm change after construction; the caller has to combine the two. The static creation time
 * functions convert to and from the text kept in the alerts file.
 */
#include "alertitem.h"

#include <QLocale>

namespace {

// Qt's text date form for a local time, spelled out.
const QString kCreationTimeFormat = QStringLiteral("ddd MMM d hh:mm:ss yyyy");

// The form and the file write ASCII digits; a file written under a locale
// with digits of its own holds those.
QDateTime deleteDateFromText(const QString &text)
{
    const QDateTime date = QLocale::c().toDateTime(text, AlertItem::DeleteDateFormat);
    return date.isValid() ? date : QDateTime::fromString(text, AlertItem::DeleteDateFormat);
}

} // namespace

// No padding: 5 March 2024, 09:07 reads "2024 - 3 - 5 9:7".
const QString AlertItem::DeleteDateFormat = QStringLiteral("yyyy - M - d H:m");

AlertItem::AlertItem(const ListingId &listingId, const QString &typeName, const QString &compare,
                     const QString &symbol, float target, int rearmMinutes, const QString &deleteDate,
                     const QString &message, bool showPopup, bool playSound, bool triggered,
                     const QDateTime &creationTime)
    : m_creationTime(creationTime),
      m_typeName(typeName),
      m_compare(compare),
      m_symbol(symbol),
      m_message(message),
      m_target(target),
      m_rearmMinutes(rearmMinutes),
      m_listingId(listingId),
      m_deleteDate(deleteDateFromText(deleteDate)),
      m_showPopup(showPopup),
      m_playSound(playSound),
      m_triggered(triggered),
      m_comparison(comparisonFor(compare))
{
}

QString AlertItem::creationTimeText(const QDateTime &time)
{
    // The C locale keeps day and month names English whatever the system language, and the text
    // carries no zone, hence local time.
    return time.isValid() ? QLocale::c().toString(time.toLocalTime(), kCreationTimeFormat) : QString();
}

QDateTime AlertItem::creationTimeFromText(const QString &text)
{
    // Tries the form written above first, then the same form with the system's own names, then
    // Qt's text date. The result may still be invalid, which the caller must check.
    QDateTime time = QLocale::c().toDateTime(text, kCreationTimeFormat);
    if (!time.isValid())
        time = QLocale::system().toDateTime(text, kCreationTimeFormat);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::TextDate);
    return time;
}

AlertItem::Comparison AlertItem::comparisonFor(const QString &compare)
{
    if (compare == QLatin1String("="))
        return Comparison::Equal;
    if (compare == QLatin1String("<="))
        return Comparison::LessOrEqual;
    if (compare == QLatin1String("<"))
        return Comparison::Less;
    if (compare == QLatin1String(">="))
        return Comparison::GreaterOrEqual;
    if (compare == QLatin1String(">"))
        return Comparison::Greater;
    // Unknown text is accepted but gives an alert whose checkValue is false for every value.
    return Comparison::None;
}

bool AlertItem::checkValue(float value) const
{
    // Plain float comparisons: every one of them is false for a NaN operand.
    switch (m_comparison) {
    case Comparison::Equal:
        // Exact match: a price going from 10.0 straight to 10.2 does not meet a target of 10.1.
        return value == m_target;
    case Comparison::LessOrEqual:
        return value <= m_target;
    case Comparison::Less:
        return value < m_target;
    case Comparison::GreaterOrEqual:
        return value >= m_target;
    case Comparison::Greater:
        return value > m_target;
    case Comparison::None:
        break;
    }
    return false;
}

void AlertItem::trigger()
{
    m_triggered = true;
}

void AlertItem::rearm()
{
    rearm(QDateTime::currentDateTime());
}

void AlertItem::rearm(const QDateTime &now)
{
    m_triggered = false;
    // The re-arm period counts from this time, so the next one starts now.
    m_creationTime = now;
}
