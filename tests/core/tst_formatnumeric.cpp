/*
 * Fixes the exact text that the number formatters give, and the date format chosen for a span of
 * time. Most tests are tables: a _data function lists inputs and expected texts, and the function
 * of the same name runs once for each row. The rows sit mainly at the limits where a unit, a
 * number of decimals or a format changes. Grouped texts depend on the default locale, which
 * initTestCase sets for the whole run and the German test swaps for a moment. The formatters
 * differ in their limits and rounding, so a row for one says nothing about another.
 */
#include <QtTest>

#include <formatnumeric.h>
#include <utilities.h>

#include <cmath>
#include <limits>

class TestFormatNumeric : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before the first test.
    void initTestCase()
    {
        // Locale-dependent cases assume thousands grouped by commas.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void movingDecimals_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("minDecimals");
        QTest::addColumn<int>("maxDecimals");
        QTest::addColumn<bool>("useLocale");
        QTest::addColumn<bool>("abbreviate");
        QTest::addColumn<QString>("expected");

        QTest::newRow("12.5") << 12.5f << 0 << 2 << false << false << "12.5";
        QTest::newRow("12.0 to whole") << 12.0f << 0 << 2 << false << false << "12";
        // Stripping stops at the minimum: 12.000 loses two zeros and keeps the third.
        QTest::newRow("12.0 keeps minimum") << 12.0f << 1 << 3 << false << false << "12.0";
        // Rounding to four decimals comes before stripping: 0.00012 becomes 0.0001.
        QTest::newRow("rounded first") << 0.00012f << 2 << 4 << false << false << "0.0001";
        // From about a thousand up a float lies further from its cents than
        // the fourth decimal: the cents it stands for are shown.
        QTest::newRow("price over a thousand") << 1234.56f << 2 << 4 << false << false << "1234.56";
        // The nearest float is about 2345.66992, which four decimals would show as 2,345.6699.
        QTest::newRow("price over a thousand, grouped") << 2345.67f << 2 << 4 << true << false << "2,345.67";
        QTest::newRow("negative price over a thousand") << -1234.56f << 2 << 4 << false << false << "-1234.56";
        QTest::newRow("price with one decimal") << 1500.5f << 2 << 4 << false << false << "1500.50";
        // Floats of this size are 1/128 apart: the value held is 99999.9921875, which still has to
        // read as 99999.99.
        QTest::newRow("high price") << 99999.99f << 2 << 4 << false << false << "99999.99";
        // The counterpart to the rows above: these four decimals are no rounding error of a cent
        // value, so they stay.
        QTest::newRow("four decimals over a thousand") << 1024.1234f << 2 << 4 << false << false << "1024.1234";
        // Only zeros after the decimal sign may go; stripping on past it would leave 1.
        QTest::newRow("100 keeps integer zeros") << 100.0f << 0 << 2 << false << false << "100";
        QTest::newRow("no stripping when min = max") << 1.5f << 2 << 2 << false << false << "1.50";
        QTest::newRow("zero decimals") << 42.4f << 0 << 0 << false << false << "42";
        QTest::newRow("negative") << -3.25f << 0 << 4 << false << false << "-3.25";
        QTest::newRow("9999 not shortened") << 9999.0f << 0 << 2 << false << true << "9999";
        QTest::newRow("10000 is 10 K") << 10000.0f << 0 << 2 << false << true << "10 K";
        QTest::newRow("1234567 is 1.23 M") << 1234567.0f << 0 << 2 << false << true << "1.23 M";
        // The unit is chosen before rounding: 999999 is below a million, so it becomes 999.999 K,
        // which two decimals round to 1000.
        QTest::newRow("999999 rounds to 1000 K") << 999999.0f << 0 << 2 << false << true << "1000 K";
        QTest::newRow("2.5 B") << 2500000000.0f << 0 << 2 << false << true << "2.5 B";
        QTest::newRow("negatives never shortened") << -50000.0f << 0 << 2 << false << true << "-50000";
        QTest::newRow("abbreviate off") << 1234567.0f << 0 << 2 << false << false << "1234567";
        QTest::newRow("locale grouping") << 12345.6f << 0 << 1 << true << false << "12,345.6";
        QTest::newRow("locale shortened") << 1234567.0f << 0 << 2 << true << true << "1.23 M";
        // Billions are the largest unit, so 5000 of them stay in B and the count itself is
        // grouped.
        QTest::newRow("locale billions grouped") << 5.0e12f << 0 << 1 << true << true << "5,000 B";
        QTest::newRow("infinity not shortened") << std::numeric_limits<float>::infinity() << 0 << 2 << false << true << "inf";
    }

    void movingDecimals()
    {
        QFETCH(float, value);
        QFETCH(int, minDecimals);
        QFETCH(int, maxDecimals);
        QFETCH(bool, useLocale);
        QFETCH(bool, abbreviate);
        QFETCH(QString, expected);
        QCOMPARE(FormatNumeric::movingDecimals(value, minDecimals, maxDecimals, useLocale, abbreviate), expected);
    }

    // Every ordered comparison with NaN is false, so a limit check written the other way round
    // could let it through to a unit.
    void nanIsNeverShortened()
    {
        const QString text = FormatNumeric::movingDecimals(std::nanf(""), 0, 2, false, true);
        QCOMPARE(text, QStringLiteral("nan"));
    }

    void eliminateZerosWithCommaDecimalSign()
    {
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // Both texts are made before the old locale returns and compared only after: a failing
        // QCOMPARE leaves the function at once and would otherwise leave German set for the tests
        // that follow. In German the dot groups and the comma marks decimals, so 1.234,50 must
        // lose its last zero and keep its dot.
        const QString whole = FormatNumeric::eliminateZeros(12.0f, 0, 2, true);
        const QString fraction = FormatNumeric::eliminateZeros(1234.5f, 0, 2, true);
        QLocale::setDefault(previous);
        QCOMPARE(whole, QStringLiteral("12"));
        QCOMPARE(fraction, QStringLiteral("1.234,5"));
    }

    void formatValue_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("expected");
        // The limits are exclusive here: exactly 1000 stays in full, and 1000000 and 1e9 keep the
        // smaller unit.
        QTest::newRow("1000 in full") << 1000.0f << "1,000.00";
        QTest::newRow("1500 is 1.5 K") << 1500.0f << "1.5 K";
        // The float lies just above 0.12345, so the fourth decimal rounds up.
        QTest::newRow("small keeps four decimals") << 0.12345f << "0.1235";
        QTest::newRow("small two decimals minimum") << 3.0f << "3.00";
        QTest::newRow("1000000 is K") << 1000000.0f << "1000.0 K";
        QTest::newRow("M") << 2345678.0f << "2.3 M";
        QTest::newRow("1e9 is M") << 1.0e9f << "1000.0 M";
        QTest::newRow("B") << 7.26e9f << "7.3 B";
        QTest::newRow("negative in full") << -2500.0f << "-2,500.00";
    }

    void formatValue()
    {
        QFETCH(float, value);
        QFETCH(QString, expected);
        QCOMPARE(Utilities::formatValue(value), expected);
    }

    void stringFromNumber_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("expected");
        // This row, the next and 15K are ties at the first decimal, and the expected texts take
        // the even neighbour: 2.05 gives 2.0, 2.15 gives 2.2 and 15.05 gives 15.0. A zero decimal
        // is then dropped.
        QTest::newRow("2M") << 2050000.0f << "2M";
        QTest::newRow("2.2M") << 2150000.0f << "2.2M";
        QTest::newRow("15K") << 15050.0f << "15K";
        QTest::newRow("15.3K") << 15260.0f << "15.3K";
        QTest::newRow("exactly 10000") << 10000.0f << "10K";
        QTest::newRow("below 10000 in full") << 9999.0f << "9,999";
        // As a double, 0.1f is 0.10000000149, and ten decimals make the difference visible.
        QTest::newRow("0.1 widened") << 0.1f << "0.1000000015";
        // This formatter has no unit above M, unlike formatValue.
        QTest::newRow("grouped millions") << 2500000000.0f << "2,500M";
        QTest::newRow("negative in full") << -15000.0f << "-15,000";
    }

    void stringFromNumber()
    {
        QFETCH(float, value);
        QFETCH(QString, expected);
        QCOMPARE(Utilities::stringFromNumber(value), expected);
    }

    // Spans are in milliseconds, but the limits act on whole seconds: 604800999 still counts as
    // 604800 seconds, exactly a week, and keeps the day format. The week limit is inclusive, while
    // a day and 365 days already take the next format.
    void appropriateFormat_data()
    {
        QTest::addColumn<qint64>("span");
        QTest::addColumn<QString>("expected");
        QTest::newRow("negative") << Q_INT64_C(-1) << "hh:mm";
        QTest::newRow("zero") << Q_INT64_C(0) << "hh:mm";
        QTest::newRow("just under a day") << Q_INT64_C(86399999) << "hh:mm";
        QTest::newRow("a day") << Q_INT64_C(86400000) << "dd.MM.yyyy";
        QTest::newRow("last day ms") << Q_INT64_C(604800999) << "dd.MM.yyyy";
        QTest::newRow("week and a second") << Q_INT64_C(604801000) << "MMM yyyy";
        QTest::newRow("under a year") << Q_INT64_C(31535999999) << "MMM yyyy";
        QTest::newRow("365 days") << Q_INT64_C(31536000000) << "yyyy";
        // The 64-bit constant makes the product 64-bit as well; it is far beyond the range of an
        // int.
        QTest::newRow("decades") << Q_INT64_C(31536000000) * 30 << "yyyy";
    }

    void appropriateFormat()
    {
        QFETCH(qint64, span);
        QFETCH(QString, expected);
        QCOMPARE(getAppropriateFormat(span), expected);
    }
};

QTEST_GUILESS_MAIN(TestFormatNumeric)
#include "tst_formatnumeric.moc"
