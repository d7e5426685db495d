#include <QtTest>

#include <fieldinfo.h>

using F = SimpleListingFieldEnum;

class TestFieldInfo : public QObject
{
    Q_OBJECT

private slots:
    void wholeMap()
    {
        const QHash<int, FieldInfo> map = FieldInfo::levelOneTranslationMap();
        // Codes 1 to 106 without 90, 91 and 92 make 103, so with the loop over the codes below no
        // unexpected code can hide in the map.
        QCOMPARE(map.size(), 103);
        QSet<int> fields;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // Checked before the insert, or a code would trip over its own field.
            QVERIFY2(!fields.contains(it.value().field), qPrintable(QString::number(it.key())));
            fields.insert(it.value().field);
        }
        for (int absent : {0, 90, 91, 92, 107, 200, 65535})
            QVERIFY(!map.contains(absent));
        for (int code = 1; code <= 106; ++code)
            QCOMPARE(map.contains(code), code < 90 || code > 92);
        // The fields the feed never fills.
        for (int field : {21, 58, 59, 60, 61, 62, 63, 64, 69, 76, 93, 107, 108, 112, 131, 135, 136, 154, 155, 167})
            QVERIFY2(!fields.contains(field), qPrintable(QString::number(field)));
    }

    // One row per range of the table: first and last code, first field, kind.
    void ranges_data()
    {
        QTest::addColumn<int>("firstCode");
        QTest::addColumn<int>("lastCode");
        QTest::addColumn<int>("firstField");
        QTest::addColumn<int>("kind");
        const struct { int a, b, f, k; } rows[] = {
            {1, 2, 152, 3}, {3, 5, 163, 0}, {6, 8, 157, 3}, {9, 10, 132, 1}, {11, 11, 151, 0}, {12, 14, 0, 1},
            {15, 15, 160, 3}, {16, 16, 5, 2}, {17, 17, 6, 1}, {18, 18, 8, 1}, {19, 19, 14, 1}, {20, 20, 30, 1},
            {21, 21, 22, 1}, {22, 23, 3, 1}, {24, 24, 7, 1}, {25, 26, 19, 1}, {27, 32, 24, 1}, {33, 38, 32, 1},
            {39, 43, 9, 1}, {44, 47, 15, 1}, {48, 53, 38, 1}, {54, 59, 45, 1}, {60, 65, 52, 1}, {66, 69, 65, 1},
            {70, 75, 70, 1}, {76, 77, 109, 2}, {78, 78, 31, 1}, {79, 79, 23, 1}, {80, 80, 44, 1}, {81, 81, 51, 1},
            {82, 82, 111, 2}, {83, 83, 139, 1}, {84, 84, 137, 2}, {85, 85, 140, 1}, {86, 86, 138, 2},
            {87, 87, 166, 0}, {88, 88, 156, 3}, {89, 89, 141, 3}, {93, 93, 142, 1}, {94, 95, 168, 0},
            {96, 97, 143, 4}, {98, 98, 134, 2}, {99, 101, 148, 2}, {102, 104, 145, 2}, {105, 106, 161, 3},
        };
        for (const auto &r : rows)
            QTest::addRow("%d-%d", r.a, r.b) << r.a << r.b << r.f << r.k;
    }

    void ranges()
    {
        QFETCH(int, firstCode);
        QFETCH(int, lastCode);
        QFETCH(int, firstField);
        QFETCH(int, kind);
        const QHash<int, FieldInfo> map = FieldInfo::levelOneTranslationMap();
        for (int code = firstCode; code <= lastCode; ++code) {
            // Fields run in step with codes inside a row: in 27-32, which starts at field 24, code
            // 30 must give 24 + 30 - 27 = 27.
            QCOMPARE(int(map.value(code).field), firstField + code - firstCode);
            QCOMPARE(map.value(code).type, kind);
        }
    }
};

QTEST_GUILESS_MAIN(TestFieldInfo)
#include "tst_fieldinfo.moc"
