#include "formatnumeric.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>

QString getAppropriateFormat(long long spanMs)
{
    constexpr long long day = 86400000LL;
    if (spanMs >= day && spanMs <= 604800999LL)
        return DAY_DATE_TIME_FORMAT;
    if (spanMs >= 604801000LL && spanMs <= 31535999999LL)
        return MONTH_DATE_TIME_FORMAT;
    if (spanMs >= 365 * day)
        return YEAR_DATE_TIME_FORMAT;
    return SHORT_DATE_TIME_FORMAT;
}

namespace {

// Fixed decimals with trailing zeros dropped down to the minimum.
QString fixedDecimals(double value, int minDecimals, int maxDecimals, bool useLocale)
{
    const QLocale locale;
    QString text = useLocale ? locale.toString(value, 'f', maxDecimals) : QString::number(value, 'f', maxDecimals);
    for (int i = minDecimals; i < maxDecimals && text.endsWith(QLatin1Char('0')); ++i)
        text.chop(1);
    // With the locale the decimal sign may be a comma; leaving it dangling
    // would show "12," in such locales.
    const QChar decimalSign = useLocale ? locale.decimalPoint() : QLatin1Char('.');
    if (text.endsWith(decimalSign))
        text.chop(1);
    return text;
}

} // namespace

QString FormatNumeric::eliminateZeros(float value, int minDecimals, int maxDecimals, bool useLocale)
{
    // Prices come in cents and are kept as floats, which from about a
    // thousand up lie further from their cents than a fourth decimal shows:
    // 1234.56 would read 1234.5601. Where the float's shortest decimal fits
    // the decimals shown, that decimal is what the float stands for; a finer
    // one (0.00012 to four decimals) is rounded from the float as it is.
    if (value != 0.0f) {
        char buffer[64];
        int decimals = 0;
        const char *last = shortestDecimal(buffer, buffer + sizeof buffer, value, &decimals);
        if (last && decimals <= maxDecimals) {
            double shown = 0;
            std::from_chars(buffer, last, shown);
            return fixedDecimals(shown, minDecimals, maxDecimals, useLocale);
        }
    }
    return fixedDecimals(double(value), minDecimals, maxDecimals, useLocale);
}

char *FormatNumeric::shortestDecimal(char *begin, char *end, float value, int *decimals)
{
    if (!std::isfinite(value))
        return nullptr;
    const std::to_chars_result written = std::to_chars(begin, end, value, std::chars_format::fixed);
    if (written.ec != std::errc())
        return nullptr;
    const char *point = std::find(begin, written.ptr, '.');
    *decimals = point == written.ptr ? 0 : int(written.ptr - point - 1);
    return written.ptr;
}

QString FormatNumeric::movingDecimals(float value, int minDecimals, int maxDecimals, bool useLocale, bool abbreviate)
{
    // Negative values, NaN and infinities are shown in full; an infinity would
    // never finish the digit count below.
    if (!abbreviate || !(value >= 10000.0f) || std::isinf(value))
        return eliminateZeros(value, minDecimals, maxDecimals, useLocale);

    int digits = -1;
    for (float quotient = value; quotient >= 1.0f; quotient /= 10.0f)
        ++digits;

    if (digits >= 9)
        return eliminateZeros(value / 1e9f, minDecimals, maxDecimals, useLocale) + QStringLiteral(" B");
    if (digits >= 6)
        return eliminateZeros(value / 1e6f, minDecimals, maxDecimals, useLocale) + QStringLiteral(" M");
    return eliminateZeros(value / 1000.0f, minDecimals, maxDecimals, useLocale) + QStringLiteral(" K");
}

QString FormatNumeric::storedFloat(float value)
{
    // Nine significant digits tell every float from its neighbours; fewer
    // do for most stored values and keep the files as people wrote them.
    for (int digits = 6; digits < 9; ++digits) {
        const QString text = QString::number(double(value), 'g', digits);
        if (text.toFloat() == value)
            return text;
    }
    return QString::number(double(value), 'g', 9);
}
