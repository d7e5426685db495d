// The fitting of a tab's sub-window surface, as a pure function of the MDI
// area's size, the surface's and the sub-windows' rectangles.
#include <mdifitting.h>

#include <QtTest>

Q_DECLARE_METATYPE(QVector<QRect>)

class TestMdiFitting : public QObject
{
    Q_OBJECT
private slots:
    void fit_data();
    void fit();
};

void TestMdiFitting::fit_data()
{
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("surface");
    QTest::addColumn<QVector<QRect>>("windows");
    // -1: the surface keeps that size.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("shiftX");
    QTest::addColumn<int>("shiftY");

    QTest::newRow("no window, a smaller surface")
        << QSize(1200, 700) << QSize(500, 300) << QVector<QRect>() << 1180 << 680 << 0 << 0;
    QTest::newRow("no window, a larger surface")
        << QSize(1200, 700) << QSize(3000, 2000) << QVector<QRect>() << 1180 << 680 << 0 << 0;
    // A surface smaller than the area is set to the area less the margin
    // whatever the windows.
    QTest::newRow("fits already")
        << QSize(1200, 700) << QSize(1180, 680) << QVector<QRect>{QRect(100, 50, 600, 400)} << 1180 << 680 << 0 << 0;
    QTest::newRow("space in front taken out, the height back to the area")
        << QSize(1000, 600) << QSize(1500, 900) << QVector<QRect>{QRect(200, 0, 700, 500)} << 1300 << 580 << 200
        << 0;
    QTest::newRow("grows to a window past the right edge")
        << QSize(1000, 600) << QSize(980, 580) << QVector<QRect>{QRect(0, 10, 1400, 300)} << 1420 << 580 << 0 << 0;
    QTest::newRow("no growth with space at the left")
        << QSize(1000, 600) << QSize(980, 580) << QVector<QRect>{QRect(50, 10, 1350, 300)} << 980 << 580 << 0 << 0;
    QTest::newRow("grows to a window past the bottom edge")
        << QSize(1000, 600) << QSize(980, 580) << QVector<QRect>{QRect(10, 0, 400, 900)} << 980 << 920 << 0 << 0;
    QTest::newRow("space above taken out")
        << QSize(1000, 600) << QSize(980, 1200) << QVector<QRect>{QRect(0, 300, 400, 500)} << 980 << 800 << 0 << 300;
    // More room behind the windows than in front: no move, only a trim.
    QTest::newRow("space below trimmed")
        << QSize(1000, 600) << QSize(980, 1200) << QVector<QRect>{QRect(0, 300, 400, 700)} << 980 << 1000 << 0 << 0;
    QTest::newRow("space at the right trimmed to the area")
        << QSize(1000, 600) << QSize(2000, 580) << QVector<QRect>{QRect(0, 0, 400, 300)} << 980 << 580 << 0 << 0;
    QTest::newRow("space at the right trimmed to the windows")
        << QSize(1000, 600) << QSize(2000, 580) << QVector<QRect>{QRect(0, 0, 1500, 300)} << 1500 << 580 << 0 << 0;
    QTest::newRow("windows touching every edge: nothing is set")
        << QSize(1000, 600) << QSize(1500, 900) << QVector<QRect>{QRect(0, 0, 1500, 900)} << -1 << -1 << 0 << 0;
    // The nearest edge over several windows, and the farthest.
    QTest::newRow("bounds over several windows")
        << QSize(1000, 600) << QSize(1500, 900)
        << QVector<QRect>{QRect(300, 0, 300, 200), QRect(200, 100, 500, 400)} << 1300 << 580 << 200 << 0;
}

void TestMdiFitting::fit()
{
    QFETCH(QSize, area);
    QFETCH(QSize, surface);
    QFETCH(QVector<QRect>, windows);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, shiftX);
    QFETCH(int, shiftY);

    const MdiFitting::Result result = MdiFitting::fit(area, surface, windows);
    QCOMPARE(result.widthSet ? result.width : -1, width);
    QCOMPARE(result.heightSet ? result.height : -1, height);
    QCOMPARE(result.shiftX, shiftX);
    QCOMPARE(result.shiftY, shiftY);
}

QTEST_APPLESS_MAIN(TestMdiFitting)

#include "tst_mdifitting.moc"
