/*
 * Builds small QML views in a test engine, tears them down and relies on the shared check
 * installed in initTestCase to turn logged QML warnings into test failures. makeFrame() gives the
 * guarded or unguarded frame, and the deferred deletes are then delivered by hand so that teardown
 * happens inside the test. The two cases that provoke unexpected warnings skip themselves unless
 * the environment asks for them.
 */
#include "../common/qmlwarningcheck.h"

#include <qmlobjects.h>

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>

// The shared QML warning check, and the teardown that views go through when a
// sub-window closes. The cases that must fail run only in their own CTest
// entry (QUORVANE_QML_CHECK_FAILING=1), which passes when the check reports
// them.
class TestQmlWarningCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QmlWarningCheck::install(); }

    // A sub-window frame with a view whose bindings read their parents, as
    // the views do: closed the way the tab closes it, nothing is logged.
    void closedSubWindowLogsNothing_data();
    void closedSubWindowLogsNothing();
    void expectedWarningPasses();

    // Must fail: the same view without guards, and a binding on a gone object.
    void unguardedTeardownIsCaught();
    void bindingOnAGoneObjectIsCaught();

private:
    // Returns null when the QML does not load; otherwise m_area owns the frame, as its visual and
    // its QObject parent.
    QQuickItem *makeFrame(bool guarded);
    QQmlEngine m_engine;
    // Declared after the engine, so the area and its remaining frames are destroyed before it.
    QScopedPointer<QQuickItem> m_area;
};

namespace {

// arg() fills the lowest marker left, at each place it stands: the first call sets the three
// widths at %1, the next %2, the last %3.
const char *const kFrame = R"(
import QtQuick 2.15
Item {
    width: %1
    height: 100
    Rectangle {
        id: header
        width: %1
        height: 20
        Text { text: "Basics"; anchors.verticalCenter: %2 }
    }
    Column {
        anchors.top: header.bottom
        width: %1
        Repeater {
            model: 3
            delegate: Item { width: %3; height: 10 }
        }
    }
}
)";

bool failingCasesRequested()
{
    return qEnvironmentVariableIntValue("QUORVANE_QML_CHECK_FAILING") == 1;
}

} // namespace

QQuickItem *TestQmlWarningCheck::makeFrame(bool guarded)
{
    if (!m_area)
        m_area.reset(new QQuickItem);
    const QString source = QString::fromLatin1(kFrame)
                               .arg(guarded ? QStringLiteral("parent ? parent.width : 0") : QStringLiteral("parent.width"))
                               .arg(guarded ? QStringLiteral("parent ? parent.verticalCenter : undefined")
                                            : QStringLiteral("parent.verticalCenter"))
                               .arg(guarded ? QStringLiteral("parent ? parent.width / 3 : 0")
                                            : QStringLiteral("parent.width / 3"));
    QQmlComponent component(&m_engine);
    component.setData(source.toUtf8(), QUrl(QStringLiteral("file:///checked/Frame.qml")));
    auto *frame = qobject_cast<QQuickItem *>(component.create());
    if (!frame)
        return nullptr;
    // The parent item is what the QML reads as parent; the QObject parent is what owns the frame.
    frame->setParentItem(m_area.data());
    frame->setParent(m_area.data());
    return frame;
}

void TestQmlWarningCheck::closedSubWindowLogsNothing_data()
{
    QTest::addColumn<bool>("qmlDestroy");
    QTest::newRow("destroyed as QML destroys") << true;
    QTest::newRow("deleted later") << false;
}

void TestQmlWarningCheck::closedSubWindowLogsNothing()
{
    QFETCH(bool, qmlDestroy);
    QPointer<QQuickItem> frame = makeFrame(true);
    QVERIFY(frame);
    if (qmlDestroy)
        QmlObjects::destroy(frame);
    else
        frame->deleteLater();
    // No event loop runs inside the test function, so deleteLater() would stay pending without
    // this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(frame.isNull());
}

void TestQmlWarningCheck::expectedWarningPasses()
{
    // create() evaluates the width binding at once, so the expectation has to be registered first.
    QmlWarningCheck::expect(QStringLiteral("TypeError: Cannot read property 'width' of null"));
    QQmlComponent component(&m_engine);
    component.setData("import QtQuick 2.15\nItem { property var gone: null; width: gone.width }",
                      QUrl(QStringLiteral("file:///checked/Expected.qml")));
    QScopedPointer<QObject> item(component.create());
    // A binding that throws does not stop creation, so the item still exists.
    QVERIFY(item);
}

void TestQmlWarningCheck::unguardedTeardownIsCaught()
{
    if (!failingCasesRequested())
        QSKIP("runs in tst_qmlwarningcheck_catches");
    QPointer<QQuickItem> frame = makeFrame(false);
    QVERIFY(frame);
    frame->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestQmlWarningCheck::bindingOnAGoneObjectIsCaught()
{
    if (!failingCasesRequested())
        QSKIP("runs in tst_qmlwarningcheck_catches");
    QQmlComponent component(&m_engine);
    component.setData("import QtQuick 2.15\nItem { property var gone: null; width: gone.width }",
                      QUrl(QStringLiteral("file:///checked/Unexpected.qml")));
    QScopedPointer<QObject> item(component.create());
}

// Text and other Quick items need a GUI application, so the guiless main would not do.
QTEST_MAIN(TestQmlWarningCheck)
#include "tst_qmlwarningcheck.moc"
