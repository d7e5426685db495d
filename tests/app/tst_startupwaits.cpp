// What the start-up does when its first answers are slow: a silent server
// list or update repository never holds it up for good, and answers that
// come later never start it a second time.
#include "startupfixture.h"

#include <applicationcontroller.h>
#include <serverconfiguration.h>
#include <settings.h>
#include <updaterepositorypeer.h>
#include <utilities.h>

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace UpdateTestSupport;
using namespace StartupFixture;

class TestStartupWaits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void silentServerListKeepsTheBuiltInValues();
    void silentUpdateRepositoryCountsAsNoUpdate();

private:
    void startRepository(const QString &contents, const QString &offerVersion);

    QTcpServer m_silentServer;
    QList<QTcpSocket *> m_heldConnections;
    std::unique_ptr<UpdateRepositoryPeer> m_repository;
    ScriptedPresenter *m_presenter = nullptr;
};

void TestStartupWaits::initTestCase()
{
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
    auto presenter = std::make_unique<ScriptedPresenter>();
    m_presenter = presenter.get();
    MessagePresenter::install(std::move(presenter));

    // Accepts the server-list request and never answers it.
    QVERIFY(m_silentServer.listen(QHostAddress::LocalHost, 0));
    connect(&m_silentServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_silentServer.nextPendingConnection())
            m_heldConnections << socket;
    });
    Settings(Utilities::getMainSettingsFilePath())
        .setValue(QStringLiteral("serverListAddress"),
                  QStringLiteral("http://127.0.0.1:%1/servers_2.1.json").arg(m_silentServer.serverPort()));
    // The program waits 10 s; a little longer here, so the update answer
    // surely comes first on a busy machine.
    ServerConfiguration::instance()->setServerListTimeout(12000);
}

void TestStartupWaits::cleanup()
{
    m_presenter->boxes.clear();
    m_presenter->answer = QMessageBox::Yes;
    m_repository.reset();
}

void TestStartupWaits::startRepository(const QString &contents, const QString &offerVersion)
{
    m_repository = std::make_unique<UpdateRepositoryPeer>();
    QString error;
    QVERIFY2(m_repository->start(contents, buildSigningKey(), offerVersion, 0, &error), qPrintable(error));
    setUpdateUrl(m_repository->server()->updateUrl());
}

void TestStartupWaits::silentServerListKeepsTheBuiltInValues()
{
    startRepository(qEnvironmentVariable("QUORVANE_MACOS_DIR") + QStringLiteral("/.."), QString());
    const QString builtInAccountServer = ServerConfiguration::instance()->getSubscriptionServerAddress();

    ApplicationController controller({QStringLiteral("Quorvane")});
    // While the start-up waits for the server list, another update answer
    // arrives; it must not start a second start-up.
    bool answeredWhileWaiting = false;
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] {
        if (!answeredWhileWaiting && controller.startupStarted() && !controller.signInView()) {
            answeredWhileWaiting = true;
            QMetaObject::invokeMethod(&controller, "onUpdateChecked", Q_ARG(bool, false));
        }
    });
    probe.start(50);

    QTRY_VERIFY_WITH_TIMEOUT(controller.signInView(), 30000);
    QVERIFY(answeredWhileWaiting);
    QVERIFY(!m_heldConnections.isEmpty());
    QCOMPARE(ServerConfiguration::instance()->getSubscriptionServerAddress(), builtInAccountServer);
    QTest::qWait(300);
    QCOMPARE(controller.startupCount(), 1);
}

void TestStartupWaits::silentUpdateRepositoryCountsAsNoUpdate()
{
    QTemporaryDir root;
    InstalledBundle bundle;
    bundle.create(root.path());
    startRepository(bundle.contents, QStringLiteral("2.1.5589"));
    m_repository->server()->setFault(QStringLiteral("/update.xml"), UpdateRepositoryServer::Fault::Stall);

    ApplicationController controller({QStringLiteral("Quorvane")});
    controller.setInstallationDirectory(bundle.macos);
    controller.setFirstUpdateAnswerTimeout(1000);
    QTRY_VERIFY_WITH_TIMEOUT(controller.signInView(), 30000);
    QVERIFY(bundle.runs().isEmpty());
    QVERIFY(!m_presenter->has(QStringLiteral("Update")));

    // The stalled check ends after all; its answer starts nothing.
    m_repository->server()->clearFaults();
    m_repository->server()->releaseStalls();
    QTest::qWait(500);
    QCOMPARE(controller.startupCount(), 1);

    // A late answer that reports an update asks instead of installing.
    m_presenter->answer = QMessageBox::No;
    QMetaObject::invokeMethod(&controller, "onUpdateChecked", Q_ARG(bool, true));
    QCOMPARE(m_presenter->boxes.count(QStringLiteral("Update|An update is available for Quorvane")), 1);
    QVERIFY(bundle.runs().isEmpty());
    // Declined once, later periodic answers do not ask again.
    QMetaObject::invokeMethod(&controller, "onUpdateChecked", Q_ARG(bool, true));
    QCOMPARE(m_presenter->boxes.count(QStringLiteral("Update|An update is available for Quorvane")), 1);
    QVERIFY(bundle.runs().isEmpty());
    QCOMPARE(controller.startupCount(), 1);
    QVERIFY(controller.signInView());
}

QTEST_MAIN(TestStartupWaits)
#include "tst_startupwaits.moc"
