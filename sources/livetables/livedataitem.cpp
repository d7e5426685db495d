#include "livedataitem.h"

#include <formatnumeric.h>
#include <listingdata.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>

#include <charconv>
#include <cmath>
#include <limits>

using F = SimpleListingFieldEnum;

namespace {

// Which fields hold percentages and which integers whose first cell is the
// value's own text, by field id: one table for every row.
struct FieldKinds
{
    bool percentage[F::eCount] = {};
    bool integer[F::eCount] = {};

    FieldKinds()
    {
        for (int field : {F::ePercChange, F::ePercChg5Mins, F::ePercChg10Mins, F::ePercChg20Mins, F::ePercChg30Mins,
                          F::ePercChg5Days, F::ePercOffHigh, F::ePercOffLow, F::ePercOff52H, F::ePercOff52L,
                          F::ePercOffOpen, F::ePercAbsChg})
            percentage[field] = true;
        for (int field : {F::eTrades, F::eNewsCount, F::eNewsCount2Days, F::eNewsCount3Days, F::eStockType,
                          F::eEarningsCount, F::eEarningsCount2Days, F::eEarningsCount3Days, F::eFilingsCount,
                          F::eFilingsCount2Days, F::eFilingsCount3Days, F::eSector, F::eVolume})
            integer[field] = true;
    }
};

const FieldKinds &fieldKinds()
{
    static const FieldKinds kinds;
    return kinds;
}

const QString &zeroPriceCell()
{
    static const QString cell = QStringLiteral("b0.00");
    return cell;
}

const QString &missingText()
{
    static const QString cell = QStringLiteral("-");
    return cell;
}

// Writes a finite value with 2 to 4 decimals, as movingDecimals(value, 2,
// 4) does (the float's shortest decimal where it has at most four), and
// returns the end; nullptr for NaN and the infinities. The
// fixed notation of a float fits in 48 characters. Negative zero is written
// as zero, as QString::number writes it.
char *writeDecimals(char *begin, char *end, float value)
{
    if (!std::isfinite(value))
        return nullptr;
    if (value != 0.0f) {
        // The decimal the float stands for, when it has at most four
        // decimals (as movingDecimals shows it), with at least two.
        int decimals = 0;
        if (char *last = FormatNumeric::shortestDecimal(begin, end, value, &decimals); last && decimals <= 4) {
            if (end - last < 3)
                return nullptr;
            if (decimals == 0)
                *last++ = '.';
            for (; decimals < 2; ++decimals)
                *last++ = '0';
            return last;
        }
    }
    const double number = value == 0.0f ? 0.0 : double(value);
    std::to_chars_result written;
    // A float times 10^4 is exact in a double. Where it ends in exactly .5,
    // QString::number rounds away from zero and to_chars to even.
    const double scaled = number * 10000.0;
    if (scaled - std::floor(scaled) == 0.5) {
        const qint64 away = qint64(number > 0 ? std::floor(scaled) + 1 : std::ceil(scaled) - 1);
        const quint64 magnitude = quint64(away < 0 ? -away : away);
        char *at = begin;
        if (away < 0)
            *at++ = '-';
        written = std::to_chars(at, end, magnitude / 10000);
        if (written.ec != std::errc() || end - written.ptr < 5)
            return nullptr;
        char *point = written.ptr;
        *point = '.';
        quint64 fraction = magnitude % 10000;
        for (int digit = 4; digit >= 1; --digit) {
            point[digit] = char('0' + fraction % 10);
            fraction /= 10;
        }
        written.ptr = point + 5;
    } else {
        written = std::to_chars(begin, end, number, std::chars_format::fixed, 4);
        if (written.ec != std::errc())
            return nullptr;
    }
    char *last = written.ptr;
    for (int i = 0; i < 2 && last[-1] == '0'; ++i)
        --last;
    return last;
}

// What QString::toFloat reads from such a text.
float readBack(const char *begin, const char *end)
{
    double number = 0;
    std::from_chars(begin, end, number);
    return float(number);
}

bool isNaN(const QVariant &value)
{
    if (value.userType() == QMetaType::Float)
        return std::isnan(value.toFloat());
    if (value.userType() == QMetaType::Double)
        return std::isnan(value.toDouble());
    return false;
}

} // namespace

LiveDataItem::LiveDataItem() = default;

LiveDataItem::LiveDataItem(ListingDatastore *datastore, ListingId listingId)
    : m_listingId(listingId)
    , m_datastore(datastore)
{
}

LiveDataItem::LiveDataItem(ListingDatastore *datastore, ListingId listingId, const ListingData *todayRecord)
    : m_listingId(listingId)
    , m_datastore(datastore)
    , m_todayRecord(todayRecord)
{
}

bool LiveDataItem::isPercentageField(int field)
{
    return field >= 0 && field < F::eCount && fieldKinds().percentage[field];
}

bool LiveDataItem::isTimeField(int field)
{
    return field == F::eTime || field == F::eLastTradeTime || field == F::eLastHighTime || field == F::eLastLowTime;
}

bool LiveDataItem::isIntField(int field)
{
    return field >= 0 && field < F::eCount && fieldKinds().integer[field];
}

int LiveDataItem::fieldNum(const QString &role)
{
    return role.toInt() - FIELD_ROLE_BASE;
}

bool LiveDataItem::percentageItem(const QString &role) const
{
    return isPercentageField(fieldNum(role));
}

bool LiveDataItem::intItem(const QString &role) const
{
    return isIntField(fieldNum(role));
}

QVariant LiveDataItem::getValue(const QString &role, ListingDatastore::Day day)
{
    return getValue(role.toInt(), day);
}

void LiveDataItem::setValue(const QString &role, QVariant value)
{
    setValue(role.toInt(), std::move(value));
}

LiveDataItem::Cell &LiveDataItem::cell(int role, ListingDatastore::Day day)
{
    auto it = m_values.find(role);
    if (it == m_values.end())
        it = m_values.insert(role, buildCell(role - FIELD_ROLE_BASE, day));
    return it.value();
}

const QVariant &LiveDataItem::text(Cell &cell)
{
    if (cell.textPending) {
        cell.value = cell.significant ? QString(cell.pendingLetter + QString::number(double(cell.pendingValue), 'g', 6))
                                      : numberText(cell.pendingLetter, cell.pendingValue);
        cell.textPending = false;
        cell.significant = false;
    }
    return cell.value;
}

float LiveDataItem::number(int role, ListingDatastore::Day day)
{
    Cell &found = cell(role, day);
    if (!found.numberKnown) {
        // A text in significant digits has no shortcut: it is made and read.
        found.number = found.textPending && !found.significant ? roundTrip(found.pendingValue)
                                                               : numberOf(text(found));
        found.numberKnown = true;
    }
    return found.number;
}

void LiveDataItem::setValue(int role, QVariant value)
{
    Cell &target = m_values[role];
    target.value = std::move(value);
    target.numberKnown = false;
    target.textPending = false;
    target.significant = false;
    target.missing = false;
}

void LiveDataItem::setValue(int role, QVariant value, float number)
{
    Cell &target = m_values[role];
    target.value = std::move(value);
    target.number = number;
    target.numberKnown = true;
    target.textPending = false;
    target.significant = false;
    target.missing = false;
}

void LiveDataItem::setNumber(int role, QChar letter, float value)
{
    Cell &target = m_values[role];
    target.value.clear();
    target.pendingValue = value;
    target.pendingLetter = letter;
    target.numberKnown = false;
    target.textPending = true;
    target.significant = false;
    target.missing = false;
}

void LiveDataItem::setSignificantNumber(int role, QChar letter, float value)
{
    setNumber(role, letter, value);
    m_values[role].significant = true;
}

float LiveDataItem::roundTrip(float value)
{
    if (!std::isfinite(value)) {
        float parsed = 0.0f;
        numberText(QLatin1Char('b'), value, &parsed);
        return parsed;
    }
    // The text holds value * 10^4 rounded half away from zero (exact in a
    // double), over 10^4; reading it back is that quotient, correctly
    // rounded, which is what dividing the two doubles gives. A float too
    // large for that is a whole number and reads back as itself.
    const double scaled = double(value) * 10000.0;
    if (std::fabs(scaled) >= 4503599627370496.0) // 2^52
        return value;
    return float(std::round(scaled) / 10000.0);
}

float LiveDataItem::numberOf(const QVariant &cell)
{
    if (cell.userType() != QMetaType::QString)
        return cell.toFloat();
    const QString text = cell.toString();
    return text.isEmpty() ? 0.0f : text.midRef(1).toFloat();
}

QString LiveDataItem::numberText(QChar letter, float value, float *parsed)
{
    char buffer[64];
    char *end = letter.unicode() < 0x80 ? writeDecimals(buffer + 1, buffer + sizeof buffer, value) : nullptr;
    if (!end) {
        const QString text = letter + FormatNumeric::movingDecimals(value, 2, 4, false, false);
        if (parsed)
            *parsed = text.midRef(1).toFloat();
        return text;
    }
    buffer[0] = char(letter.unicode());
    if (parsed)
        *parsed = readBack(buffer + 1, end);
    return QString::fromLatin1(buffer, int(end - buffer));
}

QChar LiveDataItem::symbolLetter() const
{
    // The state letter is today's, whatever day the row shows.
    if (storeValue(F::eHalted, ListingDatastore::Today).toBool())
        return QLatin1Char('h');
    if (storeValue(F::eSSR, ListingDatastore::Today).toBool())
        return QLatin1Char('s');
    return QLatin1Char('r');
}

QVariant LiveDataItem::storeValue(int field, ListingDatastore::Day day) const
{
    if (!m_datastore || field < 0)
        return QVariant();
    if (day != ListingDatastore::Today)
        return m_datastore->getValue(m_listingId, field, day);
    if (!m_todayRecord)
        m_todayRecord = m_datastore->todayRecordForReading(m_listingId);
    if (!m_todayRecord)
        return QVariant();
    StoreReadLocker locker(m_todayRecord->getLock());
    return field >= F::eCount ? m_todayRecord->getTIField(field) : m_todayRecord->getSimpleField(field);
}

LiveDataItem::Cell LiveDataItem::missingCell(int field, float number)
{
    Cell made;
    made.value = field == F::eBid || field == F::eAsk || field == F::eSpread ? zeroPriceCell() : missingText();
    made.number = number;
    made.numberKnown = true;
    made.missing = true;
    return made;
}

bool LiveDataItem::isMissing(int role, ListingDatastore::Day day)
{
    const Cell &found = cell(role, day);
    if (found.missing)
        return true;
    const int field = role - FIELD_ROLE_BASE;
    // A time cell holds the store's instant; the store's times start at 0.
    if (isTimeField(field))
        return !found.value.isValid() || found.value.toLongLong() == 0;
    return !found.textPending && isNaN(found.value);
}

void LiveDataItem::setNoNumber(int role)
{
    m_values[role] = missingCell(role - FIELD_ROLE_BASE, std::numeric_limits<float>::quiet_NaN());
}

LiveDataItem::Cell LiveDataItem::buildCell(int field, ListingDatastore::Day day) const
{
    const QVariant value = storeValue(field, day);
    // No value reads as NaN, as a NaN does: after every number in both
    // directions, whatever the number would have been.
    if (value.isNull())
        return missingCell(field, std::numeric_limits<float>::quiet_NaN());

    Cell made;
    if (field == F::eSymbol) {
        made.value = QString(symbolLetter() + value.toString());
        return made;
    }
    // Shown as a missing value, sorted as a NaN: after every number, as a
    // row whose value turns NaN later is (setNoNumber).
    if (isNaN(value))
        return missingCell(field, std::numeric_limits<float>::quiet_NaN());
    if (isTimeField(field) && value.toLongLong() == 0) {
        // No instant yet: the cell keeps the store's 0, which the time
        // sort reads, and shows as missing.
        made.value = value;
        made.missing = true;
        return made;
    }

    switch (field) {
    case F::eTime:
    case F::eLastTradeTime:
    case F::eLastHighTime:
    case F::eLastLowTime:
    case F::eCompanyName:
    case F::eMarket:
    case F::eSectorName:
    case F::eIndustry:
    case F::eSubIndustry:
        made.value = value;
        return made;
    default:
        break;
    }
    if (isPercentageField(field)) {
        made.value = value;
        return made;
    }
    if (isIntField(field)) {
        made.value = QString(QLatin1Char('b') + value.toString());
        return made;
    }
    // Made into text when first read: a sort reads only the number.
    made.pendingValue = value.toFloat();
    made.pendingLetter = field != F::eNetChange ? QLatin1Char('b')
        : made.pendingValue > 0                 ? QLatin1Char('g')
                                                : QLatin1Char('r');
    made.textPending = true;
    return made;
}
