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
    void reach_data();
    void reach();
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

void TestMdiFitting::reach_data()
{
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("surface");
    QTest::addColumn<QVector<QRect>>("windows");
    QTest::addColumn<QRect>("content");
    QTest::addColumn<bool>("horizontalBar");
    QTest::addColumn<bool>("verticalBar");

    const QSize view(800, 600);
    const QSize surface(780, 580);
    QTest::newRow("no window") << view << surface << QVector<QRect>() << QRect(0, 0, 780, 580) << false << false;
    QTest::newRow("no window, a surface wider than the view")
        << view << QSize(1000, 580) << QVector<QRect>() << QRect(0, 0, 1000, 580) << true << false;
    QTest::newRow("windows in sight") << view << surface << QVector<QRect>{QRect(100, 50, 600, 400)}
                                      << QRect(0, 0, 780, 580) << false << false;
    // The Full View sets the surface 15 short of its windows.
    QTest::newRow("past the right edge")
        << view << surface << QVector<QRect>{QRect(0, 0, 1005, 330), QRect(720, 334, 285, 230)}
        << QRect(0, 0, 1005, 580) << true << false;
    QTest::newRow("past the right edge, a window's foot under the bar")
        << view << surface << QVector<QRect>{QRect(720, 300, 285, 295)} << QRect(0, 0, 1015, 605) << true << true;
    QTest::newRow("past the bottom edge")
        << view << surface << QVector<QRect>{QRect(10, 500, 300, 400)} << QRect(0, 0, 780, 900) << false << true;
    QTest::newRow("past the bottom edge, a window's side under the bar")
        << view << surface << QVector<QRect>{QRect(500, 500, 295, 400)} << QRect(0, 0, 805, 910) << true << true;
    QTest::newRow("past both edges")
        << view << surface << QVector<QRect>{QRect(700, 400, 400, 400)} << QRect(0, 0, 1110, 810) << true << true;
    QTest::newRow("left of and above the surface")
        << view << surface << QVector<QRect>{QRect(-50, -30, 300, 200)} << QRect(-50, -30, 840, 620) << true << true;
    QTest::newRow("left of the surface only")
        << view << surface << QVector<QRect>{QRect(-50, 40, 300, 200)} << QRect(-50, 0, 830, 580) << true << false;
    QTest::newRow("a window without an area counts for nothing")
        << view << surface << QVector<QRect>{QRect(2000, 2000, 0, 0)} << QRect(0, 0, 780, 580) << false << false;
}

void TestMdiFitting::reach()
{
    QFETCH(QSize, view);
    QFETCH(QSize, surface);
    QFETCH(QVector<QRect>, windows);
    QFETCH(QRect, content);
    QFETCH(bool, horizontalBar);
    QFETCH(bool, verticalBar);

    const MdiFitting::Reach result = MdiFitting::reach(view, surface, windows, QSize(10, 10));
    QCOMPARE(result.content, content);
    QCOMPARE(result.horizontalBar, horizontalBar);
    QCOMPARE(result.verticalBar, verticalBar);
    // Whatever the case, every window lies in what scrolling reaches.
    for (const QRect &window : qAsConst(windows)) {
        if (!window.isEmpty())
            QVERIFY(result.content.contains(window));
    }
}

QTEST_APPLESS_MAIN(TestMdiFitting)

#include "tst_mdifitting.moc"
