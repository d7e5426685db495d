#pragma once

#include <QString>

// Time-axis label formats, chosen by the visible span (getAppropriateFormat).
const QString SHORT_DATE_TIME_FORMAT = QStringLiteral("hh:mm");
const QString DAY_DATE_TIME_FORMAT = QStringLiteral("dd.MM.yyyy");
const QString MONTH_DATE_TIME_FORMAT = QStringLiteral("MMM yyyy");
const QString YEAR_DATE_TIME_FORMAT = QStringLiteral("yyyy");

// The time-axis label format for a span of spanMs milliseconds.
QString getAppropriateFormat(long long spanMs);

// The number formatting every view shares: fixed decimals with trailing zeros
// dropped down to a minimum, optionally shortened to " K", " M" or " B".
// Stateless; any thread.
class FormatNumeric
{
public:
    FormatNumeric() = delete;

    static QString movingDecimals(float value, int minDecimals, int maxDecimals, bool useLocale, bool abbreviate);
    static QString eliminateZeros(float value, int minDecimals, int maxDecimals, bool useLocale);
    // The decimal a finite float stands for: the shortest fixed-notation
    // text that reads back as exactly that float ("1234.56", where the
    // float's own value is 1234.560058...), written to [begin, end) in the C
    // locale. Returns the text's end and sets *decimals to its number of
    // decimals; nullptr when the value is not finite or the text does not fit.
    static char *shortestDecimal(char *begin, char *end, float value, int *decimals);

    // A float as stored in the per-user files: the shortest text of at most
    // nine significant digits (C locale) that QString::toFloat reads back as
    // exactly the same float, so a value survives any number of saves.
    static QString storedFloat(float value);
};
