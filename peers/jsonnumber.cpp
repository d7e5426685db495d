#include "jsonnumber.h"

#include <QLocale>

#include <cmath>

namespace {

// Whole doubles below 2^53 are exact integers; the document writes them so.
constexpr double maxExactInteger = 9007199254740992.0;

// A value of whole ten-thousandths n with |n| < 10^15 is a decimal of at
// most 15 significant digits. Doubles tell all such decimals apart, so
// that decimal, trailing zeros dropped, is the one shortest text that reads
// back as the double; and with a fraction at or above 0.0001 the shortest
// form is never put as an exponent. Anything else goes the general way.
constexpr double maxTenThousandths = 1e15;

// Writes the digits of `value` ending just before `end`; returns where they
// begin.
char *digitsBefore(char *end, quint64 value)
{
    do {
        *--end = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return end;
}

} // namespace

void JsonNumber::append(QByteArray &json, double value)
{
    char buffer[32];
    char *const end = buffer + sizeof buffer;
    if (std::floor(value) == value && std::abs(value) < maxExactInteger) {
        const qint64 whole = qint64(value);
        char *begin = digitsBefore(end, whole < 0 ? quint64(-whole) : quint64(whole));
        if (whole < 0)
            *--begin = '-';
        json.append(begin, int(end - begin));
        return;
    }
    const double scaled = value * 10000.0;
    if (std::abs(scaled) < maxTenThousandths) {
        const qint64 n = std::llround(scaled);
        if (double(n) / 10000.0 == value) {
            const quint64 magnitude = n < 0 ? quint64(-n) : quint64(n);
            quint64 fraction = magnitude % 10000;
            int places = 4;
            while (fraction != 0 && fraction % 10 == 0) {
                fraction /= 10;
                --places;
            }
            char *begin = end - places;
            for (char *out = end; out != begin; fraction /= 10)
                *--out = char('0' + fraction % 10);
            *--begin = '.';
            begin = digitsBefore(begin, magnitude / 10000);
            if (n < 0)
                *--begin = '-';
            json.append(begin, int(end - begin));
            return;
        }
    }
    json += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}
