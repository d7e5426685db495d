#include <storywindow.h>
#include <webviewloader.h>

#include <QApplication>
#include <QFile>
#include <QtTest>

#include <memory>

#include "../core/serialmessagehandler.h"
#include "../feeds/logcapture.h"

// The web engine costs memory from the moment its libraries load: they must
// not be part of the program's start, only of its first web view. This test
// does not link the web-view module.
namespace {
bool webEngineLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt5WebEngineCore");
}
}

class TestWebViewLoading : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        LogCapture::install();
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
    }

    void theEngineLoadsWithTheFirstWebView()
    {
        QVERIFY(QFile::exists(QStringLiteral("libquorvane-webview.so")));
        QVERIFY(!webEngineLoaded());
        QVERIFY(!WebViewLoader::isLoaded());

        // Where there is no module, there is no window, and a line says why.
        WebViewLoader::setModuleFolder(QDir::tempPath() + QStringLiteral("/no-such-folder"));
        QVERIFY(!WebViewLoader::createStoryWindow());
        QVERIFY(!LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("The web view module could not be loaded")).isEmpty());
        QVERIFY(!webEngineLoaded());

        // By default, beside the executable; here, the bundle's.
        WebViewLoader::setModuleFolder(qEnvironmentVariable("QUORVANE_MACOS_DIR"));
        std::unique_ptr<StoryWindow> window(WebViewLoader::createStoryWindow());
        QVERIFY(window);
        QVERIFY(WebViewLoader::isLoaded());
        QVERIFY(webEngineLoaded());
        QSignalSpy shown(window.get(), &QObject::objectNameChanged);
        window->setHtml(QStringLiteral("<p>Story</p>"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->metaObject()->className(), "QWebViewEx");
    }
};

QTEST_MAIN(TestWebViewLoading)
#include "tst_webviewloading.moc"
