#include <QtTest>

#include <framehold.h>

#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QWidget>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>

// The hold keeps a surface's frames back until its views are ready (or its
// run's time is up), lets the first frame after that through with the
// widgets held beside it, holds nothing out of sight, and lets go of a
// surface that is destroyed while it holds.
class TestFrameHold : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("surface.qml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick 2.0\nRectangle { width: 200; height: 120; color: \"red\" }\n");
        file.close();
        m_surface = std::make_unique<QQuickWidget>();
        m_surface->setResizeMode(QQuickWidget::SizeRootObjectToView);
        m_surface->setSource(QUrl::fromLocalFile(path));
        QCOMPARE(m_surface->status(), QQuickWidget::Ready);
        m_frames = 0;
        connect(m_surface->quickWindow(), &QQuickWindow::afterRendering, this, [this] { ++m_frames; },
                Qt::DirectConnection);
        m_surface->resize(200, 120);
        m_surface->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_surface.get()));
        QVERIFY(QTest::qWaitFor([this] { return m_frames > 0; }, 5000));
    }

    void cleanup() { m_surface.reset(); }

    // A change while the views are not ready draws nothing; the first tick
    // after they are draws it.
    void framesWaitUntilTheViewsAreReady()
    {
        FrameHold hold(m_surface.get());
        bool ready = false;
        QElapsedTimer held;
        held.start();
        hold.hold([&ready] { return ready; });
        const int before = m_frames;
        recolour(Qt::blue);
        QTest::qWait(FrameHold::HOLD_MS / 2);
        // Only while the hold's time lasts (a loaded machine can oversleep).
        if (held.elapsed() < FrameHold::HOLD_MS)
            QCOMPARE(m_frames, before);
        ready = true;
        QVERIFY(QTest::qWaitFor([&] { return m_frames > before; }, 5000));
        QVERIFY(!hold.isHolding());
    }

    // Views that never get ready hold the surface no longer than its time.
    void theHoldEndsAfterItsTime()
    {
        FrameHold hold(m_surface.get());
        hold.hold([] { return false; });
        const int before = m_frames;
        recolour(Qt::green);
        QVERIFY(QTest::qWaitFor([&] { return m_frames > before; }, 5000));
        QVERIFY(!hold.isHolding());
    }

    // A run of holds, each before the surface has drawn again (a trader
    // stepping through a list): the surface draws once the run's first hold
    // is HOLD_MS old, however many came after it, and the widgets held with
    // it paint with that frame, never before.
    void aRunDrawsWithinTheBoundOfItsFirstHold()
    {
        FrameHold hold(m_surface.get());
        qint64 now = 0;
        hold.setClock([&now] { return now; });
        QWidget header;
        header.resize(50, 20);
        header.show();
        const int before = m_frames;
        const QColor colours[] = {Qt::blue, Qt::green, Qt::yellow, Qt::cyan};
        for (const QColor &colour : colours) {
            hold.hold([] { return false; }, {&header});
            recolour(colour);
            // Ticks come and are held back.
            QTest::qWait(30);
            QCOMPARE(m_frames, before);
            QVERIFY(!header.updatesEnabled());
            now += FrameHold::HOLD_MS / 4 + 10;
        }
        QVERIFY(now >= FrameHold::HOLD_MS);
        QVERIFY(QTest::qWaitFor([&] { return m_frames > before; }, 5000));
        QVERIFY(header.updatesEnabled());
        QVERIFY(!hold.isHolding());
        QVERIFY(!hold.holdsCompanions());
    }

    // A surface that goes out of sight during a hold holds nothing (the tab
    // bar beside it paints on); back in sight, it draws before it is
    // painted, not with the frame the hold kept back.
    void surfaceOutOfSightHoldsNothing()
    {
        FrameHold hold(m_surface.get());
        hold.setClock([] { return qint64(0); });
        QWidget bar;
        bar.show();
        hold.hold([] { return false; }, {&bar});
        recolour(Qt::blue);
        QTest::qWait(20);
        const int before = m_frames;
        m_surface->hide();
        QVERIFY(bar.updatesEnabled());
        QVERIFY(!hold.isHolding());
        // Shown, it has drawn its frame before any paint.
        m_surface->show();
        QCOMPARE(m_frames, before + 1);
        QCOMPARE(m_surface->grabFramebuffer().pixelColor(5, 5), QColor(Qt::blue));
    }

    // The surface destroyed while the hold is on, with the hold outliving
    // it (as a tab's parts go one after the other): nothing of the dead
    // surface is touched, the hold ends quietly and the widgets held with
    // it paint again.
    void surfaceDestroyedWhileHeld()
    {
        FrameHold hold(m_surface.get());
        QWidget bar;
        bar.show();
        hold.hold([] { return false; }, {&bar});
        recolour(Qt::yellow);
        m_surface.reset();
        QVERIFY(!hold.isHolding());
        QVERIFY(bar.updatesEnabled());
        hold.release();
        QVERIFY(!hold.isHolding());
        hold.hold([] { return true; }, {&bar});
        QVERIFY(!hold.isHolding());
        QVERIFY(bar.updatesEnabled());
    }

private:
    void recolour(const QColor &colour) { m_surface->rootObject()->setProperty("color", colour); }

    QTemporaryDir m_dir;
    std::unique_ptr<QQuickWidget> m_surface;
    int m_frames = 0;
};

QTEST_MAIN(TestFrameHold)
#include "tst_framehold.moc"
