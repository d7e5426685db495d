// Where a new sub-window goes when nothing fixes its place, as a pure
// function of the area in sight and the windows open.
#include <subwindowplacement.h>

#include <QtTest>

class TestSubWindowPlacement : public QObject
{
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void neverExactlyOnAnother();
    void placeAndSize_data();
    void placeAndSize();
};

namespace {
qint64 covered(const QRect &placed, const QVector<QRect> &windows)
{
    qint64 area = 0;
    for (const QRect &window : windows) {
        const QRect common = placed.intersected(window);
        if (!common.isEmpty())
            area += qint64(common.width()) * common.height();
    }
    return area;
}
}

void TestSubWindowPlacement::placement_data()
{
    QTest::addColumn<QRect>("visible");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QVector<QRect>>("windows");
    QTest::addColumn<QPoint>("preferred");
    QTest::addColumn<QPoint>("expected");
    QTest::addColumn<qint64>("expectedCovered");

    const QRect area(0, 0, 1500, 850);
    QTest::newRow("empty area: the preferred place") << area << QSize(670, 400) << QVector<QRect>{}
                                                      << QPoint(463, 22) << QPoint(463, 22) << qint64(0);
    QTest::newRow("preferred place taken: the nearest free one")
        << area << QSize(670, 400) << QVector<QRect>{QRect(379, 42, 360, 400)} << QPoint(463, 22)
        << QPoint(740, 22) << qint64(0);
    // Nothing in sight is free: a window that fits in sight opens there,
    // over the least, rather than out of sight where the user would have to
    // scroll to find it at all.
    QTest::newRow("nothing free in sight: in sight, over the least")
        << QRect(0, 0, 1000, 600) << QSize(500, 300)
        << QVector<QRect>{QRect(0, 0, 1000, 300), QRect(0, 300, 600, 300)} << QPoint(0, 0) << QPoint(500, 300)
        << qint64(100 * 300);
    QTest::newRow("free only partly in sight: wholly in sight, over the least")
        << QRect(0, 0, 1000, 600) << QSize(500, 300) << QVector<QRect>{QRect(0, 0, 1000, 400)} << QPoint(0, 0)
        << QPoint(0, 300) << qint64(500 * 100);
    QTest::newRow("scrolled surface: inside what is in sight")
        << QRect(200, 100, 800, 500) << QSize(300, 200) << QVector<QRect>{} << QPoint(0, 0) << QPoint(200, 100)
        << qint64(0);
    QTest::newRow("larger than the view: beside the window")
        << QRect(0, 0, 400, 300) << QSize(670, 400) << QVector<QRect>{QRect(50, 50, 100, 100)} << QPoint(463, 22)
        << QPoint(150, 0) << qint64(0);
}

void TestSubWindowPlacement::placement()
{
    QFETCH(QRect, visible);
    QFETCH(QSize, size);
    QFETCH(QVector<QRect>, windows);
    QFETCH(QPoint, preferred);
    QFETCH(QPoint, expected);
    QFETCH(qint64, expectedCovered);
    const QPoint placed = SubWindowPlacement::leastCovering(visible, size, windows, preferred);
    QCOMPARE(placed, expected);
    QCOMPARE(covered(QRect(placed, size), windows), expectedCovered);
    if (size.width() <= visible.width() && size.height() <= visible.height())
        QVERIFY(visible.contains(QRect(placed, size)));
}

void TestSubWindowPlacement::placeAndSize_data()
{
    QTest::addColumn<QRect>("visible");
    QTest::addColumn<QVector<QRect>>("windows");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<qint64>("expectedCovered");

    // Chat: 670 x 400, down to 400 x 300, preferably at 463, 22.
    QTest::newRow("room at full size") << QRect(0, 0, 1500, 850) << QVector<QRect>{} << QRect(463, 22, 670, 400)
                                       << qint64(0);
    // Level II, time and sales and news from the tab's buttons: no free
    // place in sight holds the full size, the strip above them holds it
    // 50 px lower.
    const QVector<QRect> row{QRect(184, 350, 360, 300), QRect(547, 350, 170, 300), QRect(720, 350, 320, 300)};
    QTest::newRow("a row of windows: smaller, above them") << QRect(0, 0, 1300, 850) << row
                                                            << QRect(463, 0, 670, 350) << qint64(0);
    QTest::newRow("a row of windows, scrolled: smaller, beside them")
        << QRect(300, 100, 1200, 700) << row << QRect(1040, 100, 460, 400) << qint64(0);
    // Not even the minimum size is free: the full size, wholly in sight as
    // near the preferred place as it gets.
    QTest::newRow("no room at all") << QRect(0, 0, 800, 500) << QVector<QRect>{QRect(0, 0, 800, 500)}
                                    << QRect(130, 22, 670, 400) << qint64(670 * 400);
}

void TestSubWindowPlacement::placeAndSize()
{
    QFETCH(QRect, visible);
    QFETCH(QVector<QRect>, windows);
    QFETCH(QRect, expected);
    QFETCH(qint64, expectedCovered);
    const QRect placed = SubWindowPlacement::place(visible, QSize(670, 400), QSize(400, 300), windows, QPoint(463, 22));
    QCOMPARE(placed, expected);
    QCOMPARE(covered(placed, windows), expectedCovered);
    QVERIFY(visible.contains(placed));
}

void TestSubWindowPlacement::neverExactlyOnAnother()
{
    // Windows filling the area: every place covers as much, and the one
    // kept must not sit exactly on a window's corner.
    const QVector<QRect> windows{QRect(0, 0, 500, 500), QRect(500, 0, 500, 500)};
    const QPoint placed =
        SubWindowPlacement::leastCovering(QRect(0, 0, 1000, 500), QSize(500, 500), windows, QPoint(0, 0));
    QVERIFY(placed != QPoint(0, 0));
    QVERIFY(placed != QPoint(500, 0));
}

QTEST_APPLESS_MAIN(TestSubWindowPlacement)
#include "tst_subwindowplacement.moc"
