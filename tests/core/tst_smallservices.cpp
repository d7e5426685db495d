/*
 * Tests a handful of small helpers: an upper-casing validator, a shared signal relay, JSON
 * conversion of rectangles, price level crossings and slider scaling. The slots do not depend on
 * each other. Where a slot has a partner ending in _data, Qt Test builds the table there and calls
 * the slot once per row.
 */
#include <QtTest>

#include <globalevents.h>
#include <uppercasevalidator.h>
#include <utilities.h>

#include <cmath>

class TestSmallServices : public QObject
{
    Q_OBJECT
private slots:
    void validatorUpperCases_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lower") << "aapl" << "AAPL";
        QTest::newRow("mixed with dot") << "brk.b" << "BRK.B";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("already upper") << "MSFT" << "MSFT";
    }

    void validatorUpperCases()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        UpperCaseValidator validator(nullptr);
        int pos = 2;
        // validate() takes both arguments by reference and rewrites input in place, so the text is
        // compared after the call. The cursor stays at 2 even for the empty row, where that lies
        // past the end.
        QCOMPARE(validator.validate(input, pos), QValidator::Acceptable);
        QCOMPARE(input, expected);
        QCOMPARE(pos, 2);
    }

    void globalEventsIsOneObjectRelayingBothRequests()
    {
        GlobalEvents *events = GlobalEvents::instance();
        QCOMPARE(GlobalEvents::instance(), events);
        // The spies must exist before the signals are emitted, as they record nothing earlier. A
        // count of 1 on each shows that neither signal sets off the other.
        QSignalSpy fullView(events, &GlobalEvents::globalEventCreateFullView);
        QSignalSpy openView(events, &GlobalEvents::globalEventOpenView);
        emit events->globalEventCreateFullView(QStringLiteral("AAPL"));
        emit events->globalEventOpenView(QStringLiteral("MSFT"), QStringLiteral("red"));
        QCOMPARE(fullView.count(), 1);
        QCOMPARE(fullView.first().first().toString(), QStringLiteral("AAPL"));
        QCOMPARE(openView.count(), 1);
        QCOMPARE(openView.first().at(1).toString(), QStringLiteral("red"));
    }

    void rectRoundTripsThroughJson()
    {
        const QRectF rect(10.5, -3, 640, 480.25);
        const QJsonObject json = Utilities::toJson(rect);
        QCOMPARE(json.value(QStringLiteral("x")).toDouble(), 10.5);
        QCOMPARE(json.value(QStringLiteral("h")).toDouble(), 480.25);
        QVERIFY(json.value(QStringLiteral("w")).isDouble());
        // The fallback shares no value with rect, so a missing or misnamed key would show up as 1,
        // 2, 3 or 4.
        QCOMPARE(Utilities::toRectF(json, QRectF(1, 2, 3, 4)), rect);
    }

    void toRectFFallsBackPerKey_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<QRectF>("expected");
        const QRectF fallback(1, 2, 3, 4);
        // Each key is judged alone: x becomes 5, the text in w is ignored, and y, w and h keep 2,
        // 3 and 4.
        QTest::newRow("x number, w text")
            << QJsonObject{{"x", 5}, {"w", "wide"}} << QRectF(5, 2, 3, 4);
        QTest::newRow("empty") << QJsonObject{} << fallback;
        QTest::newRow("null and bool") << QJsonObject{{"y", QJsonValue::Null}, {"h", true}} << fallback;
        QTest::newRow("numeric text is not a number") << QJsonObject{{"x", "7"}} << fallback;
        // Zero counts as a given value, so it must not trigger the fallback.
        QTest::newRow("all given") << QJsonObject{{"x", 0}, {"y", 0}, {"w", 0}, {"h", 0}} << QRectF(0, 0, 0, 0);
    }

    void toRectFFallsBackPerKey()
    {
        QFETCH(QJsonObject, object);
        QFETCH(QRectF, expected);
        QCOMPARE(Utilities::toRectF(object, QRectF(1, 2, 3, 4)), expected);
    }

    void levelCrossings_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<float>("previous");
        QTest::addColumn<float>("price");
        QTest::addColumn<bool>("support");
        QTest::addColumn<bool>("resistance");
        // A hit needs a previous price strictly on one side and a new price on the level or beyond
        // it. With level 10, a fall of 11, 10, 9 counts once: 11 to 10 is a hit, 10 to 9 is not.
        QTest::newRow("down to the level") << 10.f << 11.f << 10.f << true << false;
        QTest::newRow("down, not reached") << 10.f << 11.f << 10.5f << false << false;
        QTest::newRow("down through") << 10.f << 11.f << 9.f << true << false;
        QTest::newRow("started at the level") << 10.f << 10.f << 9.f << false << false;
        QTest::newRow("up to the level") << 10.f << 9.f << 10.f << false << true;
        QTest::newRow("up through") << 10.f << 9.f << 12.f << false << true;
        QTest::newRow("up, not reached") << 10.f << 9.f << 9.5f << false << false;
        QTest::newRow("previous at level going up") << 10.f << 10.f << 11.f << false << false;
        QTest::newRow("unchanged") << 10.f << 9.f << 9.f << false << false;
    }

    void levelCrossings()
    {
        QFETCH(float, level);
        QFETCH(float, previous);
        QFETCH(float, price);
        QFETCH(bool, support);
        QFETCH(bool, resistance);
        QCOMPARE(Utilities::atOrCrossedSupport(level, previous, price), support);
        QCOMPARE(Utilities::atOrCrossedRessistance(level, previous, price), resistance);
    }

    void sliderMapping_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<float>("fraction");
        QTest::newRow("quarter") << 50 << 0 << 200 << 0.25f;
        QTest::newRow("start") << 10 << 10 << 20 << 0.0f;
        QTest::newRow("end") << 20 << 10 << 20 << 1.0f;
        // (-50 + 100) / 200 = 0.25, and back again -100 + 0.25 * 200 = -50.
        QTest::newRow("negative range") << -50 << -100 << 100 << 0.25f;
    }

    void sliderMapping()
    {
        QFETCH(int, value);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(float, fraction);
        QCOMPARE(Utilities::normalize(value, min, max), fraction);
        QCOMPARE(Utilities::denormalize(fraction, min, max), value);
    }

    void denormalizeTruncatesTowardZero()
    {
        QCOMPARE(Utilities::denormalize(0.999f, 0, 10), 9);
        // The offset is added before the conversion to int. Rounding down would give -8, and so
        // would truncating 2.6 to 2 before adding -10.
        QCOMPARE(Utilities::denormalize(0.26f, -10, 0), -7); // -7.4
    }

    void degenerateInputs()
    {
        // An empty range divides 2 by 0. The result is not finite, so callers must rule out equal
        // bounds.
        QVERIFY(!std::isfinite(Utilities::normalize(5, 3, 3)));
        // NaN gives min; converting it to int directly would be undefined in C++.
        QCOMPARE(Utilities::denormalize(std::nanf(""), 4, 8), 4);
    }
};

QTEST_GUILESS_MAIN(TestSmallServices)
#include "tst_smallservices.moc"
