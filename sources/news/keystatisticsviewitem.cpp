/*
 * Turns the raw value of a statistics row into display text, guided by a value type settled once
 * at construction. The value stays unformatted beside the row's own copy of the date pattern, and
 * getValue() builds the text anew on each call, so a later setValue() or checkDayTimeFormat()
 * shows at the next read.
 */
#include "keystatisticsviewitem.h"

#include <datetimeformat.h>
#include <formatnumeric.h>

#include <QDate>

KeyStatisticsViewItem::KeyStatisticsViewItem(const QString &name, const QVariant &value, const QString &decoration,
                                             int kind, const QString &type, int fieldId)
    : KeyStatisticsViewItem(name, value, decoration, kind, type, fieldId, DateTimeFormat::current().date)
{
}

KeyStatisticsViewItem::KeyStatisticsViewItem(const QString &name, const QVariant &value, const QString &decoration,
                                             int kind, const QString &type, int fieldId, const QString &dateFormat)
    : m_name(name)
    , m_value(value)
    , m_decoration(decoration)
    , m_kind(kind)
    , m_fieldId(fieldId)
    , m_dateFormat(dateFormat)
{
    // A type name matching none of the three leaves NoType, and such a value row reads N/A
    // whatever value it holds.
    if (type == QLatin1String("double"))
        m_valueType = Decimal;
    else if (type == QLatin1String("long"))
        m_valueType = WholeNumber;
    else if (type == QLatin1String("date"))
        m_valueType = Date;
}

void KeyStatisticsViewItem::checkDayTimeFormat()
{
    m_dateFormat = DateTimeFormat::current().date;
}

QString KeyStatisticsViewItem::getValue() const
{
    if (!isRowData())
        return QString();
    const QString notAvailable = QStringLiteral("N/A");
    switch (m_valueType) {
    case WholeNumber:
    case Decimal: {
        // A value that is not there at all (a field the listing lacks, a code
        // nobody knows) is not a zero.
        if (!m_value.isValid())
            return notAvailable;
        const float number = m_value.toFloat();
        return m_valueType == WholeNumber ? FormatNumeric::movingDecimals(number, 0, 0, true, true)
                                          : FormatNumeric::movingDecimals(number, 0, 2, true, true);
    }
    case Date: {
        // A string has to match the pattern exactly, or the date is invalid and reads N/A; a value
        // of another type relies on QVariant's own conversion.
        const QDate date = m_value.type() == QVariant::String
            ? QDate::fromString(m_value.toString(), QStringLiteral("yyyy-MM-dd"))
            : m_value.toDate();
        return date.isValid() ? date.toString(m_dateFormat) : notAvailable;
    }
    default:
        return notAvailable;
    }
}
