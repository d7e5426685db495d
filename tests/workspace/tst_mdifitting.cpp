// The fitting of a tab's sub-window surface, as a pure function of the MDI
// area's size, the surface's and the sub-windows' rectangles. It only sizes
// the surface: the windows stay where they are.
#include <mdifitting.h>

#include <QRandomGenerator>
#include <QtTest>

Q_DECLARE_METATYPE(QVector<QRect>)

class TestMdiFitting : public QObject
{
    Q_OBJECT
private slots:
    void fit_data();
    void fit();
    void repeatedFittingSettles();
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

    QTest::newRow("no window, a smaller surface")
        << QSize(1200, 700) << QSize(500, 300) << QVector<QRect>() << 1180 << 680;
    QTest::newRow("no window, a larger surface")
        << QSize(1200, 700) << QSize(3000, 2000) << QVector<QRect>() << 1180 << 680;
    // A surface smaller than the area is set to the area less the margin
    // whatever the windows.
    QTest::newRow("fits already") << QSize(1200, 700) << QSize(1180, 680) << QVector<QRect>{QRect(100, 50, 600, 400)}
                                  << 1180 << 680;
    // The room in front of the windows stays: it cannot go without moving
    // them. Below them there is more room than above: the height is trimmed.
    QTest::newRow("room in front kept, the height back to the area")
        << QSize(1000, 600) << QSize(1500, 900) << QVector<QRect>{QRect(200, 0, 700, 500)} << -1 << 580;
    QTest::newRow("grows to a window past the right edge")
        << QSize(1000, 600) << QSize(980, 580) << QVector<QRect>{QRect(0, 10, 1400, 300)} << 1420 << 580;
    QTest::newRow("no growth with space at the left")
        << QSize(1000, 600) << QSize(980, 580) << QVector<QRect>{QRect(50, 10, 1350, 300)} << 980 << 580;
    QTest::newRow("grows to a window past the bottom edge")
        << QSize(1000, 600) << QSize(980, 580) << QVector<QRect>{QRect(10, 0, 400, 900)} << 980 << 920;
    QTest::newRow("room above kept")
        << QSize(1000, 600) << QSize(980, 1200) << QVector<QRect>{QRect(0, 300, 400, 500)} << 980 << -1;
    QTest::newRow("space below trimmed")
        << QSize(1000, 600) << QSize(980, 1200) << QVector<QRect>{QRect(0, 300, 400, 700)} << 980 << 1000;
    QTest::newRow("space at the right trimmed to the area")
        << QSize(1000, 600) << QSize(2000, 580) << QVector<QRect>{QRect(0, 0, 400, 300)} << 980 << 580;
    QTest::newRow("space at the right trimmed to the windows")
        << QSize(1000, 600) << QSize(2000, 580) << QVector<QRect>{QRect(0, 0, 1500, 300)} << 1500 << 580;
    QTest::newRow("windows touching every edge: nothing is set")
        << QSize(1000, 600) << QSize(1500, 900) << QVector<QRect>{QRect(0, 0, 1500, 900)} << -1 << -1;
    // The nearest edge over several windows, and the farthest.
    QTest::newRow("bounds over several windows")
        << QSize(1000, 600) << QSize(1500, 900)
        << QVector<QRect>{QRect(300, 0, 300, 200), QRect(200, 100, 500, 400)} << -1 << 580;
    // Trimmed to the windows' right edge, the surface ends where they do: the
    // next fitting must not take that edge for "no window".
    QTest::newRow("a surface that ends at the windows' right edge")
        << QSize(1000, 600) << QSize(1500, 580) << QVector<QRect>{QRect(100, 200, 1400, 300)} << -1 << 580;
}

void TestMdiFitting::fit()
{
    QFETCH(QSize, area);
    QFETCH(QSize, surface);
    QFETCH(QVector<QRect>, windows);
    QFETCH(int, width);
    QFETCH(int, height);

    const MdiFitting::Result result = MdiFitting::fit(area, surface, windows);
    QCOMPARE(result.widthSet ? result.width : -1, width);
    QCOMPARE(result.heightSet ? result.height : -1, height);
}

// Every save fits the surface again. A grown surface may be trimmed back to
// the windows' edge by the next fitting, but from then on it stays: saves
// with nothing changed in between settle on one size, for any windows.
void TestMdiFitting::repeatedFittingSettles()
{
    const auto fitted = [](const QSize &area, const QSize &surface, const QVector<QRect> &windows) {
        const MdiFitting::Result result = MdiFitting::fit(area, surface, windows);
        return QSize(result.widthSet ? result.width : surface.width(),
                     result.heightSet ? result.height : surface.height());
    };
    QRandomGenerator random(97);
    for (int run = 0; run < 20000; ++run) {
        const QSize area(int(random.bounded(1600)) + 1, int(random.bounded(1000)) + 1);
        QSize surface(int(random.bounded(3000)), int(random.bounded(2000)));
        QVector<QRect> windows;
        const int count = int(random.bounded(4));
        for (int i = 0; i < count; ++i)
            windows << QRect(int(random.bounded(2000)), int(random.bounded(1500)), int(random.bounded(1500)) + 1,
                             int(random.bounded(900)) + 1);
        // Now and then a surface that ends where the windows do, as a trim
        // leaves it.
        if (count > 0 && random.bounded(4) == 0) {
            QRect all;
            for (const QRect &window : qAsConst(windows))
                all |= window;
            surface = QSize(all.right() + 1, all.bottom() + 1);
        }
        const QSize once = fitted(area, surface, windows);
        const QSize twice = fitted(area, once, windows);
        const QSize thrice = fitted(area, twice, windows);
        if (thrice != twice) {
            QString text;
            QDebug(&text) << "area" << area << "surface" << surface << "windows" << windows << "fitted" << once
                          << twice << thrice;
            QFAIL(qPrintable(text));
        }
    }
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
