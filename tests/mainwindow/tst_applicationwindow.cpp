// The main window's first stage: the frame, the user menu's update entries,
// and the three ways it ends a run (logout, a lost connection, the day
// change) without leaving an application-state file behind.
#include <applicationwindow.h>
#include <level2displaywidget.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <utilities.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "usermenu.h"

#include <memory>

namespace {
class RecordingPresenter : public MessagePresenter
{
public:
    QStringList boxes;
    QMessageBox::StandardButton show(Kind, QWidget *, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        boxes << title + QLatin1Char('|') + text;
        return QMessageBox::Ok;
    }
};
}

class TestApplicationWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void frameHasOnlyTheAddTabTab();
    void registersTheViewTypes();
    void updateEntriesSwap_data();
    void updateEntriesSwap();
    void userMenuEntriesReachTheController_data();
    void userMenuEntriesReachTheController();
    void connectionProblemShowsItsBoxOnceAndLogsOut();
    void dayChangeFromTheFooterRemovesThePreviousDayFileAndLogsOut();
    void closeEmitsCloseNewsBoxesBeforeAppClosing();
    void tradingDayBeginsAtFourInNewYork_data();
    void tradingDayBeginsAtFourInNewYork();

private:
    QAction *menuAction(const QString &text) const;
    QStringList stateFiles() const;

    RecordingPresenter *m_presenter = nullptr;
    std::unique_ptr<MarketDataProvider> m_provider;
    std::unique_ptr<ApplicationWindow> m_window;
};

void TestApplicationWindow::initTestCase()
{
    // The window's "Resources/" paths are relative to the bundle's MacOS folder.
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
    auto presenter = std::make_unique<RecordingPresenter>();
    m_presenter = presenter.get();
    MessagePresenter::install(std::move(presenter));
}

void TestApplicationWindow::init()
{
    m_presenter->boxes.clear();
    m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
    m_window = std::make_unique<ApplicationWindow>(m_provider.get(), nullptr);
    m_window->loadApp();
    m_window->show();
}

void TestApplicationWindow::cleanup()
{
    m_window.reset();
    m_provider.reset();
    // The first stage never writes the application-state file.
    QCOMPARE(stateFiles(), QStringList());
}

QAction *TestApplicationWindow::menuAction(const QString &text) const
{
    return userMenuAction(m_window.get(), text);
}

QStringList TestApplicationWindow::stateFiles() const
{
    return QDir(Utilities::getSaveLocation()).entryList({QStringLiteral("*.xml")}, QDir::Files);
}

void TestApplicationWindow::frameHasOnlyTheAddTabTab()
{
    auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("rightSideTabWidget"));
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 1);
    QVERIFY(!tabs->isTabEnabled(0));
    QCOMPARE(tabs->tabBar()->tabButton(0, QTabBar::RightSide)->objectName(), QStringLiteral("addTabButton"));
    QCOMPARE(m_window->getCentragWidgetsCount(), 0);
    // The menu entries the first stage offers, with the release shown last.
    QVERIFY(menuAction(QStringLiteral("Logout")));
    QVERIFY(menuAction(QStringLiteral("Reset")));
    QAction *version = menuAction(QStringLiteral("Version: 2.1.5588"));
    QVERIFY(version);
    QVERIFY(!version->isEnabled());
}

void TestApplicationWindow::registersTheViewTypes()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nimport Level2DisplayWidget 1.0\nLevel2Display { width: 120; height: 41 }\n",
                      QUrl());
    std::unique_ptr<QObject> created(component.create());
    QVERIFY2(created, qPrintable(component.errorString()));
    QVERIFY(qobject_cast<Level2DisplayWidget *>(created.get()));
}

void TestApplicationWindow::updateEntriesSwap_data()
{
    QTest::addColumn<bool>("available");
    QTest::newRow("update known") << true;
    QTest::newRow("no update") << false;
}

void TestApplicationWindow::updateEntriesSwap()
{
    QFETCH(bool, available);
    m_window->setUpdateAvailable(available);
    QCOMPARE(menuAction(QStringLiteral("Update Now"))->isVisible(), available);
    QCOMPARE(menuAction(QStringLiteral("Check for updates"))->isVisible(), !available);
}

void TestApplicationWindow::userMenuEntriesReachTheController_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("signal");
    QTest::newRow("check") << "Check for updates" << QByteArray(SIGNAL(checkUpdatesTriggered()));
    QTest::newRow("update now") << "Update Now" << QByteArray(SIGNAL(updateNowTriggered()));
    QTest::newRow("logout") << "Logout" << QByteArray(SIGNAL(logout()));
}

void TestApplicationWindow::userMenuEntriesReachTheController()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, signal);
    QSignalSpy spy(m_window.get(), signal.constData());
    QAction *action = menuAction(entry);
    QVERIFY(action);
    action->trigger();
    QCOMPARE(spy.count(), 1);
}

void TestApplicationWindow::connectionProblemShowsItsBoxOnceAndLogsOut()
{
    QSignalSpy logout(m_window.get(), &ApplicationWindow::logout);
    emit m_provider->connectionProblem();
    emit m_provider->connectionProblem();
    // (The profile reload may add a box of its own: no account server here.)
    QCOMPARE(m_presenter->boxes.filter(QStringLiteral("Connection problem|")),
             QStringList{QStringLiteral("Connection problem|Connection problem detected. Please check your "
                                        "connection and start application again.")});
    QCOMPARE(logout.count(), 1);
}

void TestApplicationWindow::dayChangeFromTheFooterRemovesThePreviousDayFileAndLogsOut()
{
    const QString previousDay = Utilities::getPrevDayDataFilePath();
    QDir().mkpath(QFileInfo(previousDay).absolutePath());
    {
        QFile file(previousDay);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("yesterday");
    }
    auto *bar = m_window->findChild<QQuickWidget *>(QStringLiteral("bottomBar"));
    QVERIFY(bar);
    QQuickItem *root = bar->rootObject();
    QVERIFY(root);
    QSignalSpy logout(m_window.get(), &ApplicationWindow::logout);
    QVERIFY(logout.isEmpty());

    // The bar believes its session began on another day: its next tick is a
    // day change, and only the first one counts.
    root->setProperty("sessionDay", 19700101);
    QTRY_COMPARE_WITH_TIMEOUT(logout.count(), 1, 10000);
    QVERIFY(!QFile::exists(previousDay));
    root->setProperty("sessionDay", 19700102);
    QTest::qWait(2500);
    QCOMPARE(logout.count(), 1);
}

void TestApplicationWindow::closeEmitsCloseNewsBoxesBeforeAppClosing()
{
    QStringList order;
    connect(m_window.get(), &ApplicationWindow::closeNewsBoxes, this, [&] { order << QStringLiteral("closeNewsBoxes"); });
    connect(m_window.get(), &ApplicationWindow::appClosing, this, [&] { order << QStringLiteral("appClosing"); });
    QVERIFY(m_window->close());
    QCOMPARE(order, (QStringList{QStringLiteral("closeNewsBoxes"), QStringLiteral("appClosing")}));
}

void TestApplicationWindow::tradingDayBeginsAtFourInNewYork_data()
{
    QTest::addColumn<QDateTime>("newYork");
    QTest::addColumn<int>("tradingDay");
    QTest::newRow("just before four") << QDateTime(QDate(2026, 12, 15), QTime(3, 59, 59)) << 20261214;
    QTest::newRow("four") << QDateTime(QDate(2026, 12, 15), QTime(4, 0)) << 20261215;
    QTest::newRow("late evening") << QDateTime(QDate(2026, 12, 15), QTime(23, 30)) << 20261215;
    QTest::newRow("after midnight") << QDateTime(QDate(2027, 1, 1), QTime(0, 30)) << 20261231;
}

void TestApplicationWindow::tradingDayBeginsAtFourInNewYork()
{
    QFETCH(QDateTime, newYork);
    QFETCH(int, tradingDay);
    auto *bar = m_window->findChild<QQuickWidget *>(QStringLiteral("bottomBar"));
    QVERIFY(bar && bar->rootObject());
    QVariant day;
    QVERIFY(QMetaObject::invokeMethod(bar->rootObject(), "sessionDayOf", Q_RETURN_ARG(QVariant, day),
                                      Q_ARG(QVariant, QVariant(newYork))));
    QCOMPARE(day.toInt(), tradingDay);
}

QTEST_MAIN(TestApplicationWindow)
#include "tst_applicationwindow.moc"
