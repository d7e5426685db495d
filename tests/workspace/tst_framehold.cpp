#include <QtTest>

#include <framehold.h>

#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>

// The hold keeps a surface's frames back until its views are ready (or its
// time is up), lets the first frame after that through, and lets go of a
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

    // The surface destroyed while the hold is on, with the hold outliving
    // it (as a tab's parts go one after the other): nothing of the dead
    // surface is touched, and the hold ends quietly.
    void surfaceDestroyedWhileHeld()
    {
        FrameHold hold(m_surface.get());
        hold.hold([] { return false; });
        recolour(Qt::yellow);
        m_surface.reset();
        QVERIFY(hold.isHolding());
        hold.release();
        QVERIFY(!hold.isHolding());
        hold.hold([] { return true; });
        QVERIFY(!hold.isHolding());
    }

private:
    void recolour(Qt::GlobalColor colour) { m_surface->rootObject()->setProperty("color", QColor(colour)); }

    QTemporaryDir m_dir;
    std::unique_ptr<QQuickWidget> m_surface;
    int m_frames = 0;
};

QTEST_MAIN(TestFrameHold)
#include "tst_framehold.moc"
