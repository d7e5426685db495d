/*
 * Drives an Updater through whole updates against a local repository server and checks what is
 * left on disk, which requests were made, what message box appeared and which program was started
 * afterwards. A test publishes a signed repository from the fixture's release tree, may plant a
 * server fault or a changed file, takes a snapshot of the installed tree, runs the Updater and
 * compares. The server and the recording presenter are shared by the whole run, while init() gives
 * each test a fresh folder tree and empties the faults, the request log and the recorded boxes.
 * Publishing has to come before the run, and so does the snapshot, which serves as the expected
 * state wherever an update must change nothing or be undone.
 */
#include "../common/foreignowners.h"

#include <QtTest>
#include <QLabel>
#include <QProgressBar>

#include <bundlebackup.h>
#include <installjournal.h>
#include <installlock.h>
#include <installrecovery.h>
#include <updateconstants.h>
#include <updater.h>
#include <updaterepositorybuilder.h>
#include <updaterepositoryserver.h>
#include <updatetestsupport.h>

#include <sys/stat.h>

using namespace UpdateTestSupport;
using Fault = UpdateRepositoryServer::Fault;

namespace {
// Compared whole with the box text, so a change of wording in the Updater has to be made here too.
// It stands for failures of the transfer itself: a missing file, a stalled one, or a body larger
// than allowed.
const QString downloadFailed = QStringLiteral(
    "One or more requested files failed to be downloaded. Please, check your internet connection.");
// Expected when the new tree cannot be written although the downloads are fine; the
// failureRestoresTree row with a blocked folder leads here.
const QString writeFailed =
    QStringLiteral("One or more files could not be written. The previous version has been restored.");
// Common start of the messages for a refused update. Tests whose rows differ in the reason compare
// just this start. It must stay above the constants below, which are built from it during static
// initialisation.
const QString notInstalled = QStringLiteral("The update was not installed because ");
// Content that does not match what the signed manifest promised: no
// network failure, and the user is not sent to check the connection.
const QString fileRefused = notInstalled + QStringLiteral("one of its files did not pass the checks. "
                                                          "Quorvane has not been changed.");
// Expected whole where the manifest passes at first and fails when it is fetched again before the
// end of the install.
const QString manifestRefused = notInstalled + QStringLiteral("its description did not pass the checks. "
                                                              "Quorvane has not been changed.");
}

// Qt Test calls the private slots in the order they are declared, with init() before each test
// function and again before each data row. A slot named with the suffix _data fills the table for
// the test of the same name.
class TestUpdater : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Holds the paths of the installed bundle, the release to publish, the repository and the
    // staged copy of the Updater. They point into m_dir, so they are valid until the next init()
    // replaces that folder.
    UpdateFixture m_fixture;
    // Listens from initTestCase() to cleanupTestCase(), so its address stays the same while init()
    // changes the folder it serves.
    std::unique_ptr<UpdateRepositoryServer> m_server;
    // Set once by RecordingPresenter::install(). Its list of boxes grows across tests unless
    // init() empties it, and the tests count on an exact number of boxes.
    RecordingPresenter *m_presenter = nullptr;
    // A well-formed key pair that is not the build's own: a manifest signed with it has a
    // signature, but not one the Updater accepts.
    KeyPair m_otherKey;
    // Holds the key files that m_otherKey names by path, so it has to live as long as the tests
    // that sign with them.
    QTemporaryDir m_keyDir;

    // Turns a tree into a repository with a manifest of the given version, signed with the key
    // file given; an empty key is how the unsigned case is made.
    void publish(const QString &contents, const QString &version, const QString &key)
    {
        // A failing QVERIFY2 returns from this helper alone. The test is marked as failed, but its
        // body carries on after the call.
        QString error;
        QVERIFY2(UpdateRepositoryBuilder::buildRepository(contents, m_fixture.repository, version, key, &error),
                 qPrintable(error));
    }

    // Replaces the manifest of a repository already built and signs exactly the bytes it wrote.
    // The signature therefore holds, and a refusal must come from what the manifest says.
    void publishManifest(const QByteArray &xml)
    {
        // Both files have to be replaced together: a new manifest beside the old signature would
        // be refused for the signature, and the test would no longer reach the rule it is about.
        QVERIFY(UpdateRepositoryBuilder::writeFile(m_fixture.repository + QStringLiteral("/update.xml"), xml));
        QVERIFY(UpdateRepositoryBuilder::writeFile(m_fixture.repository + QStringLiteral("/update.xml.sig"),
                                                   UpdateRepositoryBuilder::sign(xml, buildSigningKey())));
    }

    // Settings each run needs before it starts: the folder in which updater.ini is looked for, no
    // delay at the start, and the time a silent download is given. The Updater is not started
    // here, so a test can add its own settings or choose how to run it.
    void prepare(Updater &updater, int stallTimeout = 20000)
    {
        updater.setExecutableFolder(m_fixture.stageMacOS);
        updater.setStartDelay(0);
        updater.setDownloadStallTimeout(stallTimeout);
    }

    // Runs the procedure up to its final step, driving events as the event
    // loop would.
    void runToEnd(Updater &updater, int stallTimeout = 20000)
    {
        // The settings have to be in place before performUpdate(), which begins the work with
        // them.
        prepare(updater, stallTimeout);
        // A true result means that the procedure has begun, not that the update went in. The wait
        // below keeps events running for up to 90 seconds until the last step is done, whether the
        // update succeeded or failed.
        QVERIFY(updater.performUpdate());
        QTRY_VERIFY_WITH_TIMEOUT(updater.isFinished(), 90000);
    }

    // What the stub program records when it is started: its own tag, then its arguments. The tag
    // tells which version's file ran, "v1" for the installed one and "v2" for the release, so one
    // comparison covers both the restart and the version on disk.
    QStringList expectedRestart(const QString &tag) const
    {
        return {tag, QStringLiteral("-up"), QDir(m_fixture.tempFolder).absolutePath()};
    }

    // The two requests made before the Updater decides whether there is anything to fetch.
    // Compared as a list it also fixes their order, manifest first and signature second.
    QStringList manifestRequestsOnly() const
    {
        return {QStringLiteral("/update.xml"), QStringLiteral("/update.xml.sig")};
    }

private slots:
    // Sets up what is costly or global once for the whole run. If a check fails here, Qt Test
    // skips the test functions.
    void initTestCase()
    {
        // Nearly every test signs with this key, so its absence is reported once here and not as a
        // row of unrelated failures.
        QVERIFY(QFileInfo::exists(buildSigningKey()));
        m_otherKey = generateKeyPair(m_keyDir.path());
        // The folder given here is a mere starting value; init() points the server at the
        // repository of each test.
        m_server = std::make_unique<UpdateRepositoryServer>(QDir::tempPath());
        QVERIFY(m_server->listen());
        m_presenter = RecordingPresenter::install();
    }

    // Gives every test and every data row its own tree and a server without memory of the one
    // before, so the order of the tests does not matter.
    void init()
    {
        // Assigning the new folder destroys the former QTemporaryDir, which removes its tree from
        // the disk.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_fixture.create(m_dir->path());
        m_server->setRepositoryPath(m_fixture.repository);
        // A fault left over from an earlier test would break downloads in the next one, and old
        // entries in the request log would upset the exact counts.
        m_server->clearFaults();
        m_server->clearRequestLog();
        clearUpdateSettings();
        // Written anew each time because tests may point the address elsewhere, as
        // immediateNetworkFailureEndsProgram() does.
        setUpdateUrl(m_server->updateUrl());
        m_presenter->boxes.clear();
    }

    void cleanupTestCase()
    {
        // Stops the server and then takes the recording presenter out of use; m_presenter is not
        // touched after this.
        m_server.reset();
        MessagePresenter::install(nullptr);
    }

    // Fixes the look of the window before any work begins. The children are looked up by object
    // name, so renaming one in the Updater makes findChild() return null and fails the check after
    // it.
    void window()
    {
        Updater updater;
        QCOMPARE(updater.objectName(), QStringLiteral("UpdaterClass"));
        QCOMPARE(updater.windowTitle(), QStringLiteral("Quorvane Updater"));
        QCOMPARE(updater.maximumSize(), QSize(400, 200));
        QCOMPARE(updater.minimumSize(), QSize(200, 100));
        QCOMPARE(updater.centralWidget()->objectName(), QStringLiteral("centralWidget"));
        auto *label = updater.findChild<QLabel *>(QStringLiteral("label"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Updating the application, please, don't terminate..."));
        QCOMPARE(label->font().pixelSize(), 15);
        auto *progress = updater.findChild<QProgressBar *>(QStringLiteral("progressBar"));
        QVERIFY(progress);
        QCOMPARE(progress->minimum(), 0);
        // A range of 0 to 1 holds until the amount of work is known; newerVersionInstalled() sees
        // the maximum grow to 7.
        QCOMPARE(progress->maximum(), 1);
        QCOMPARE(progress->value(), 0);
        QVERIFY(progress->styleSheet().contains(QStringLiteral("color: transparent")));
    }

    // The complete successful update: files replaced, added and dropped, links made and replaced,
    // modes, the manifest, the restart, the progress and the exact downloads.
    void newerVersionInstalled()
    {
        publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
        // Read before the run, so the installed manifest can be compared byte for byte with what
        // was published.
        const QByteArray published = readFile(m_fixture.repository + QStringLiteral("/update.xml"));
        const QString contents = m_fixture.contents;

        // Through the program's own entry, event loop included.
        Updater updater;
        prepare(updater);
        QTimer watchdog;
        // If the program never ended its event loop, the test would hang. After 90 seconds the
        // timer ends the loop with 99, which the comparison with 0 then reports.
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(90000);
        QCOMPARE(runUpdater(updater), 0);
        // Stopped at once, so a late timeout cannot end an event loop that a later step runs.
        watchdog.stop();
        QVERIFY(updater.isFinished());
        QVERIFY(updater.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(updater.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // After a finished update the window is gone; missingHandOverFile() expects the opposite
        // when the program ends early.
        QVERIFY(!updater.isVisible());

        QVERIFY(m_presenter->boxes.isEmpty());
        // Changed and new files are written, verified, inflated.
        for (const QString &path : {QStringLiteral("/MacOS/Quorvane"), QStringLiteral("/MacOS/libcore.so"),
                                    QStringLiteral("/MacOS/Resources/qml/Main.qml"),
                                    QStringLiteral("/MacOS/Resources/same.txt"), QStringLiteral("/MacOS/linked.so"),
                                    QStringLiteral("/MacOS/Resources/new/added.txt"),
                                    QStringLiteral("/MacOS/tools/helper"), QStringLiteral("/Frameworks/A/lib")}) {
            // Reading follows links, so equal contents alone would not show that a real file was
            // written. linked.so matters here, being a link before the update and a file after it.
            QVERIFY2(!QFileInfo(contents + path).isSymLink(), qPrintable(path));
            QCOMPARE(readFile(contents + path), readFile(m_fixture.release + path));
        }
        // The dropped file is gone; links are made, a link became a file.
        QVERIFY(!QFileInfo::exists(contents + QStringLiteral("/MacOS/Resources/old.txt")));
        // symLinkTarget() gives an absolute path, hence the expected value begins with the
        // installed Contents folder. A link leading into the release tree or the repository would
        // fail here.
        QCOMPARE(QFileInfo(contents + QStringLiteral("/MacOS/Resources/kind")).symLinkTarget(),
                 contents + QStringLiteral("/MacOS/Resources/same.txt"));
        QCOMPARE(QFileInfo(contents + QStringLiteral("/Frameworks/Current")).symLinkTarget(),
                 contents + QStringLiteral("/Frameworks/A"));
        // The replaced file keeps its mode; a new one gets the executable mark.
        // (installed rwxr-x---, the release's copy rwxr-xr-x)
        QCOMPARE(QFileInfo(contents + QStringLiteral("/MacOS/libcore.so")).permissions() & 0x0777,
                 QFile::Permissions(0x0750));
        // The execute bit for others is looked at, not just the owner's, so the mark must be set
        // for everyone. The text file beside it must not have even the owner's bit.
        QVERIFY(QFileInfo(contents + QStringLiteral("/MacOS/tools/helper")).permission(QFile::ExeOther));
        QVERIFY(!QFileInfo(contents + QStringLiteral("/MacOS/Resources/new/added.txt")).permission(QFile::ExeOwner));
        // The manifest is the verified one.
        QCOMPARE(m_fixture.installedManifest(), published);
        // The new main program is started with the temporary folder.
        QCOMPARE(m_fixture.stubRecord(), expectedRestart(QStringLiteral("v2")));

        auto *progress = updater.findChild<QProgressBar *>(QStringLiteral("progressBar"));
        // Seven agrees with the requests counted below: six files and the second fetch of the
        // manifest. Maximum and value are both compared, so a bar that stops short is noticed.
        QCOMPARE(progress->maximum(), 7);
        QCOMPARE(progress->value(), 7);
        // Only what changed was fetched: 6 files and the manifest again.
        const QStringList requests = m_server->requestedPaths();
        // Once to decide whether there is an update and once more during the install.
        QCOMPARE(requests.count(QStringLiteral("/update.xml")), 2);
        QVERIFY(!requests.contains(QStringLiteral("/MacOS/Resources/same.txt.z")));
        // Manifest and signature at the start, six changed files, and the manifest again make 9
        // requests. An extra download fails the count even if the resulting tree is right.
        QCOMPARE(requests.size(), 2 + 6 + 1);
    }

    // An empty version marks the row that offers the installed manifest itself, so "equal" holds
    // whatever version the fixture installs.
    void notNewerLeavesTreeAlone_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("equal") << QString();
        QTest::newRow("older") << QStringLiteral("2.1.5000");
    }

    // An offer that is not newer ends after the manifest and its signature, without a message, and
    // the installed program is started again.
    void notNewerLeavesTreeAlone()
    {
        QFETCH(QString, version);
        if (version.isEmpty()) {
            QString error;
            // This form of buildRepository() takes the manifest's bytes instead of a version, so
            // the server offers exactly what is installed.
            QVERIFY2(UpdateRepositoryBuilder::buildRepository(m_fixture.contents, m_fixture.installedManifest(),
                                                              m_fixture.repository, buildSigningKey(), &error),
                     qPrintable(error));
        } else {
            // The files offered here do differ from the installed ones, so an install of the older
            // version would show in the snapshot.
            publish(m_fixture.release, version, buildSigningKey());
        }
        const auto before = snapshot(m_fixture.contents);
        Updater updater;
        runToEnd(updater);
        QCOMPARE(snapshot(m_fixture.contents), before);
        QCOMPARE(m_server->requestedPaths(), manifestRequestsOnly());
        QVERIFY(m_presenter->boxes.isEmpty());
        QCOMPARE(m_fixture.stubRecord(), expectedRestart(QStringLiteral("v1")));
    }

    // A newer version whose files are all the same still has to leave its manifest behind, or the
    // next start would find the same update again.
    void sameFilesNewerVersionInstallsManifest()
    {
        // The installed tree itself is published, so the new manifest differs in its version while
        // no file needs fetching.
        publish(m_fixture.contents, QStringLiteral("2.1.5589"), buildSigningKey());
        const QByteArray published = readFile(m_fixture.repository + QStringLiteral("/update.xml"));
        auto expected = snapshot(m_fixture.contents);
        // The manifest is the one file allowed to change. It is taken out of both snapshots and
        // compared on its own with the published bytes.
        expected.remove(QStringLiteral("/MacOS/update.xml"));
        Updater updater;
        runToEnd(updater);
        QCOMPARE(m_fixture.installedManifest(), published);
        auto after = snapshot(m_fixture.contents);
        after.remove(QStringLiteral("/MacOS/update.xml"));
        QCOMPARE(after, expected);
        // With nothing to download the manifest is not fetched a second time either, unlike in
        // newerVersionInstalled(), where it is requested twice.
        QCOMPARE(m_server->requestedPaths(), manifestRequestsOnly());
        QVERIFY(m_presenter->boxes.isEmpty());
        QCOMPARE(m_fixture.stubRecord(), expectedRestart(QStringLiteral("v1")));
    }

    // One row for each way an install can fail once it has begun, with the message the user must
    // see. The paths are those on the server, hence the ending .z on files; an empty path plants
    // no fault.
    void failureRestoresTree_data()
    {
        QTest::addColumn<QString>("path");
        // Kept as an int in the table and turned back into a Fault when it is planted.
        QTest::addColumn<int>("fault");
        // How many requests for the path are answered properly before the fault sets in; 0 spoils
        // the first one.
        QTest::addColumn<int>("afterServed");
        // Puts a plain file where the new release needs a folder, so the failure comes from the
        // disk and not from the server.
        QTest::addColumn<bool>("blockFolder");
        QTest::addColumn<QString>("message");
        // The reason the failure must be logged with, so a refusal for the
        // wrong reason (a checksum after inflating everything) does not pass.
        QTest::addColumn<QString>("logged");
        // An empty last column means that the row does not ask for a particular log entry.
        QTest::newRow("missing file") << "/MacOS/Resources/qml/Main.qml.z" << int(Fault::NotFound) << 0 << false
                                      << downloadFailed << QString();
        QTest::newRow("corrupt file") << "/MacOS/libcore.so.z" << int(Fault::Corrupt) << 0 << false << fileRefused
                                      << QString();
        // A body that ends too early counts as wrong content, not as a network failure, so the
        // user is not told to check the connection.
        QTest::newRow("truncated file") << "/MacOS/Quorvane.z" << int(Fault::Truncated) << 0 << false
                                        << fileRefused << QString();
        // This row runs with a shorter stall timeout, set in the test body, so that it does not
        // wait for the usual one.
        QTest::newRow("stalled file") << "/MacOS/Resources/new/added.txt.z" << int(Fault::Stall) << 0 << false
                                      << downloadFailed << QString();
        // With 1 the first fetch of the manifest succeeds and the install begins; the second fetch
        // then brings different bytes, and everything already changed has to be undone.
        QTest::newRow("manifest changed meanwhile") << "/update.xml" << int(Fault::Corrupt) << 1 << false
                                                    << manifestRefused << QString();
        QTest::newRow("write fails") << QString() << int(Fault::None) << 0 << true << writeFailed << QString();
        // Bodies beyond what the signed size allows, announced or streamed.
        QTest::newRow("oversized body") << "/MacOS/libcore.so.z" << int(Fault::Padded) << 0 << false
                                        << downloadFailed << "Download of .* refused";
        // The body has no end of its own, so the download can be over only if the Updater breaks
        // it off at its allowance.
        QTest::newRow("endless body") << "/MacOS/Resources/qml/Main.qml.z" << int(Fault::Endless) << 0 << false
                                      << downloadFailed << "Download of .* refused";
        // 64 MiB of zeros behind the true length header, or behind one that
        // claims 1 GiB: stopped at the stated length, never inflated whole.
        QTest::newRow("compression bomb") << "/MacOS/Resources/big.bin.z" << int(Fault::Bomb) << 0 << false << fileRefused
                                          << "more than its stated";
        // The header claims 1024 * 1024 * 1024 = 1073741824 bytes, while the manifest gives the
        // 100000 bytes of big.bin. The log must name both numbers, which shows that the two were
        // compared.
        QTest::newRow("bomb claiming its size") << "/MacOS/Resources/big.bin.z" << int(Fault::BombClaimingSize) << 0 << false
                                                << fileRefused << "states 1073741824 bytes, the manifest 100000";
    }

    // Runs one failing install and expects the tree exactly as before, one message, the old
    // program started and no download folder left over.
    void failureRestoresTree()
    {
        QFETCH(QString, path);
        QFETCH(int, fault);
        QFETCH(int, afterServed);
        QFETCH(bool, blockFolder);
        QFETCH(QString, message);
        QFETCH(QString, logged);
        // A file large enough that its allowance admits a bomb's 64 KiB, and
        // that does not compress: the inflater, not the size cap, must stop it.
        QByteArray big(100000, '\0');
        // A fixed seed gives the same bytes on each run, so the compressed size checked below does
        // not vary.
        QRandomGenerator random(42);
        // 100000 bytes are 25000 words of 4 bytes with no remainder, so no zeros are left at the
        // end.
        random.fillRange(reinterpret_cast<quint32 *>(big.data()), big.size() / int(sizeof(quint32)));
        // Has to be in the release before publish(), which puts it into the manifest and
        // compresses it.
        writeFile(m_fixture.release, QStringLiteral("/MacOS/Resources/big.bin"), big);
        publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
        // Checks the condition the bomb rows rest on: big.bin must stay nearly as large when
        // compressed, or the size limit on the download would stop the bomb first.
        QVERIFY(QFileInfo(m_fixture.repository + QStringLiteral("/MacOS/Resources/big.bin.z")).size() > 90000);
        if (!logged.isEmpty()) {
            // Refused downloads are logged as warnings and refused contents as critical messages.
            // The type is read off the pattern: "Download of .* refused" gives a warning, "more
            // than its stated" a critical one.
            const QtMsgType type = logged.startsWith(QLatin1String("Download")) ? QtWarningMsg : QtCriticalMsg;
            // Qt Test fails the test if an announced message never comes, so this line is a check
            // and not just a way to keep the output short.
            QTest::ignoreMessage(type, QRegularExpression(logged));
        }
        if (!path.isEmpty())
            m_server->setFault(path, Fault(fault), afterServed);
        // A file no manifest knows stands where the new release needs a folder.
        if (blockFolder)
            writeFile(m_fixture.contents, QStringLiteral("/MacOS/Resources/new"), "in the way");
        // Taken after the blocking file is written, since that file is part of what must still be
        // there afterwards.
        const auto before = snapshot(m_fixture.contents);

        Updater updater;
        runToEnd(updater, fault == int(Fault::Stall) ? 4000 : 20000);
        // Lets go of requests the server is still holding, so none reaches into the next row. It
        // is called in each row, whether or not a stall was planted.
        m_server->releaseStalls();

        QCOMPARE(snapshot(m_fixture.contents), before);
        QCOMPARE(m_presenter->boxes.size(), 1);
        QCOMPARE(m_presenter->boxes.first().kind, MessagePresenter::Kind::Warning);
        QCOMPARE(m_presenter->boxes.first().title, QStringLiteral("Updater"));
        QCOMPARE(m_presenter->boxes.first().text, message);
        // The tag "v1" shows that the program file itself was put back, and that it is started
        // even though the update failed.
        QCOMPARE(m_fixture.stubRecord(), expectedRestart(QStringLiteral("v1")));
        // Nothing of the downloads is left beside the bundle.
        QVERIFY(!QFileInfo::exists(InstallRecovery::downloadFolder(QFileInfo(m_fixture.contents).absolutePath())));
    }

    // Two downloads fail in different ways in one install. Which of them is noticed first is open,
    // so the text of the box is not compared, just that there is one.
    void twoFailuresOneMessage()
    {
        publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
        m_server->setFault(QStringLiteral("/MacOS/libcore.so.z"), Fault::NotFound);
        m_server->setFault(QStringLiteral("/MacOS/Quorvane.z"), Fault::Corrupt);
        const auto before = snapshot(m_fixture.contents);
        Updater updater;
        runToEnd(updater);
        // Events run on for a moment after the end, so a second message or a late change to the
        // tree would still come to light in the checks below.
        QTest::qWait(300);
        QCOMPARE(m_presenter->boxes.size(), 1);
        QCOMPARE(snapshot(m_fixture.contents), before);
        QCOMPARE(m_fixture.stubRecord(), expectedRestart(QStringLiteral("v1")));
    }

    // Each row names one reason to refuse an offer before any file is fetched; the word in the
    // column selects the preparation in the test body.
    void rejectedManifestChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("signed by another key") << "other key";
        QTest::newRow("unsigned") << "unsigned";
        QTest::newRow("truncated manifest") << "truncated";
        QTest::newRow("file path escapes") << "escaping file";
        QTest::newRow("link target escapes") << "escaping link";
        QTest::newRow("no files") << "no files";
        QTest::newRow("linked folder on disk") << "linked folder";
        QTest::newRow("another channel's release") << "other channel";
        QTest::newRow("lists the installed manifest") << "lists manifest";
    }

    // Prepares one bad offer, then expects no change to the bundle, nothing outside it, no request
    // beyond manifest and signature, one message and the old program started.
    void rejectedManifestChangesNothing()
    {
        QFETCH(QString, kind);
        // The target for the rows that try to leave the bundle. It is created for every row, and
        // it must still be empty at the end.
        const QString outside = m_fixture.root + QStringLiteral("/outside");
        QDir().mkpath(outside);
        if (kind == QLatin1String("other key")) {
            publish(m_fixture.release, QStringLiteral("2.1.5589"), m_otherKey.privateKeyPath);
        } else if (kind == QLatin1String("unsigned")) {
            publish(m_fixture.release, QStringLiteral("2.1.5589"), QString());
        } else if (kind == QLatin1String("truncated")) {
            publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
            // The signature is delivered whole, but it was made over the complete manifest and
            // cannot match the shortened one.
            m_server->setFault(QStringLiteral("/update.xml"), Fault::Truncated);
        } else if (kind == QLatin1String("escaping file")) {
            publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
            QByteArray xml = readFile(m_fixture.repository + QStringLiteral("/update.xml"));
            // From Contents the three steps up pass the bundle and the install folder and end in
            // the test's root, so the entry means outside/evil there. The manifest is signed again
            // below, so the path is what must be refused.
            xml.replace("</files>", "<file path=\"/../../../outside/evil\" checksum=\"00\"/></files>");
            publishManifest(xml);
        } else if (kind == QLatin1String("escaping link")) {
            publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
            QByteArray xml = readFile(m_fixture.repository + QStringLiteral("/update.xml"));
            // A link entry carries a target and an empty checksum. Here the link would lie inside
            // the bundle and lead out to the outside folder.
            xml.replace("</files>", "<file path=\"/MacOS/evil\" checksum=\"\" linktarget=\"/../../../outside\"/></files>");
            publishManifest(xml);
        } else if (kind == QLatin1String("no files")) {
            // Properly signed, but without a single entry. Since an update deletes files the new
            // manifest no longer lists, accepting it would leave nothing of the bundle.
            publishManifest("<files version=\"2.1.5589\"/>");
        } else if (kind == QLatin1String("other channel")) {
            QString error;
            // Signed with the right key and built from the real release; what sets it apart is the
            // channel and platform given at the end.
            QVERIFY2(UpdateRepositoryBuilder::buildRepository(m_fixture.release, m_fixture.repository,
                                                              QStringLiteral("2.1.5589"), buildSigningKey(), &error,
                                                              {QStringLiteral("nightly"), QStringLiteral("mac")}),
                     qPrintable(error));
        } else if (kind == QLatin1String("lists manifest")) {
            publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
            QByteArray xml = readFile(m_fixture.repository + QStringLiteral("/update.xml"));
            // The Updater installs the manifest on its own, as the one it verified, so a file
            // entry for the same place must not be accepted.
            xml.replace("</files>", "<file path=\"/MacOS/update.xml\" checksum=\"00\"/></files>");
            publishManifest(xml);
        } else if (kind == QLatin1String("linked folder")) {
            writeFile(m_fixture.release, QStringLiteral("/MacOS/plugins/evil.so"), "evil");
            publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
            // The release has a file below MacOS/plugins, and on disk that folder is a link to the
            // outside folder. Writing evil.so by its path would put it there, although the
            // manifest's path looks harmless.
            QVERIFY(QFile::link(outside, m_fixture.contents + QStringLiteral("/MacOS/plugins")));
        }
        const auto before = snapshot(m_fixture.contents);
        Updater updater;
        runToEnd(updater);
        QCOMPARE(snapshot(m_fixture.contents), before);
        QVERIFY(QDir(outside).isEmpty());
        // Checked one by one and not as a whole list, so the number and order of the requests are
        // left open; what counts is that no file was fetched.
        for (const QString &request : m_server->requestedPaths())
            QVERIFY2(manifestRequestsOnly().contains(request), qPrintable(request));
        // Not silent: one message says the update was not installed.
        QCOMPARE(m_presenter->boxes.size(), 1);
        QCOMPARE(m_presenter->boxes.first().kind, MessagePresenter::Kind::Warning);
        QCOMPARE(m_presenter->boxes.first().title, QStringLiteral("Updater"));
        // The reason after this start differs from row to row, so the beginning alone is compared.
        QVERIFY2(m_presenter->boxes.first().text.startsWith(notInstalled), qPrintable(m_presenter->boxes.first().text));
        QCOMPARE(m_fixture.stubRecord(), expectedRestart(QStringLiteral("v1")));
    }

    // Without updater.ini the Updater knows neither what to update nor which program to start. The
    // run ends with -1, and the window stays visible.
    void missingHandOverFile()
    {
        // Removed from the staged copy's MacOS folder, which prepare() names as the executable
        // folder.
        QFile::remove(m_fixture.stageMacOS + QStringLiteral("/updater.ini"));
        publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
        const auto before = snapshot(m_fixture.contents);
        Updater updater;
        prepare(updater);
        QCOMPARE(runUpdater(updater), -1);
        QCOMPARE(m_presenter->boxes.size(), 1);
        QCOMPARE(m_presenter->boxes.first().kind, MessagePresenter::Kind::Information);
        QCOMPARE(m_presenter->boxes.first().title, QStringLiteral("Updater"));
        QCOMPARE(m_presenter->boxes.first().text,
                 QStringLiteral("Cant find INI file:") + m_fixture.stageMacOS + QStringLiteral("/updater.ini"));
        QVERIFY(updater.isVisible());
        QVERIFY(m_server->requestedPaths().isEmpty());
        QCOMPARE(snapshot(m_fixture.contents), before);
        // No start is expected, so a short wait is enough; an empty list means that the stub left
        // no record.
        QCOMPARE(m_fixture.stubRecord(500), QStringList());
    }

    // The first line of updater.ini is the path and what follows is ignored: the fixture's bundle
    // is updated although a second path stands below it.
    void handOverFirstLineOnly()
    {
        // encodeName() turns the path into the bytes the file system uses for names, the form in
        // which the other tests write this file too.
        writeFile(m_fixture.stageMacOS, QStringLiteral("/updater.ini"),
                  QFile::encodeName(m_fixture.contents) + "\n/somewhere/else\n");
        publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
        Updater updater;
        runToEnd(updater);
        QCOMPARE(m_fixture.stubRecord(), expectedRestart(QStringLiteral("v2")));
    }

    // The address names a local folder that does not exist, so the very first fetch fails without
    // a server. The program must still end by itself, show one message and start the installed
    // version.
    void immediateNetworkFailureEndsProgram()
    {
        setUpdateUrl(QStringLiteral("file:///nonexistent-quorvane-repository/beta"));
        const auto before = snapshot(m_fixture.contents);
        Updater updater;
        prepare(updater);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // The exit code 99 would tell that the event loop was never ended, as opposed to 0 from a
        // regular end.
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(60000);
        QCOMPARE(runUpdater(updater), 0);
        watchdog.stop();
        QVERIFY(updater.isFinished());
        QCOMPARE(m_presenter->boxes.size(), 1);
        // Failing to get the manifest at all is shown as information, while an update that was
        // begun or refused gives a warning.
        QCOMPARE(m_presenter->boxes.first().kind, MessagePresenter::Kind::Information);
        QCOMPARE(m_presenter->boxes.first().text, QStringLiteral("Cant download update.xml"));
        QCOMPARE(snapshot(m_fixture.contents), before);
        QCOMPARE(m_fixture.stubRecord(), expectedRestart(QStringLiteral("v1")));
    }

    void handOverWithoutAnAbsolutePath_data()
    {
        QTest::addColumn<QByteArray>("firstLine");
        QTest::newRow("empty") << QByteArray();
        // The empty first line decides, even though an absolute path stands on the second.
        QTest::newRow("empty line before the path") << QByteArray("\n/somewhere/Contents");
        QTest::newRow("relative") << QByteArray("install/Quorvane__BETA.app/Contents");
    }

    // Names nothing to update and no program to start: like a missing file.
    void handOverWithoutAnAbsolutePath()
    {
        QFETCH(QByteArray, firstLine);
        writeFile(m_fixture.stageMacOS, QStringLiteral("/updater.ini"), firstLine);
        publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
        const auto before = snapshot(m_fixture.contents);
        Updater updater;
        prepare(updater);
        // The user sees the same box as for a missing file, so the log entry is what tells the two
        // cases apart.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("names no installed bundle")));
        QCOMPARE(runUpdater(updater), -1);
        QCOMPARE(m_presenter->boxes.size(), 1);
        QCOMPARE(m_presenter->boxes.first().text,
                 QStringLiteral("Cant find INI file:") + m_fixture.stageMacOS + QStringLiteral("/updater.ini"));
        QVERIFY(m_server->requestedPaths().isEmpty());
        QCOMPARE(snapshot(m_fixture.contents), before);
        QCOMPARE(m_fixture.stubRecord(1500), QStringList());
    }

    // The hand-over names a bundle other than the one the backup is taken
    // of: neither is backed up, neither is written.
    void mismatchedBundleTouchesNothing()
    {
        // A complete copy beside the installed bundle. Since everything the path needs exists, the
        // refusal must come from the mismatch and not from a missing file.
        const QString other = m_fixture.root + QStringLiteral("/install/Other.app/Contents");
        // QFileInfo::absolutePath() drops the last part of a path: for
        // install/Quorvane__BETA.app/Contents it gives the bundle folder, which is what has to be
        // copied. With -pR cp keeps modes and links.
        QVERIFY(QProcess::execute(QStringLiteral("/bin/cp"),
                                  {QStringLiteral("-pR"), QFileInfo(m_fixture.contents).absolutePath(),
                                   QFileInfo(other).absolutePath()})
                == 0);
        writeFile(m_fixture.stageMacOS, QStringLiteral("/updater.ini"), QFile::encodeName(other));
        publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
        const auto installed = snapshot(m_fixture.contents);
        const auto named = snapshot(other);
        Updater updater;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("is not the Contents of")));
        runToEnd(updater);
        QCOMPARE(snapshot(m_fixture.contents), installed);
        QCOMPARE(snapshot(other), named);
        // Refused before the backup step, so no copy was made of either bundle.
        QVERIFY(!QFileInfo::exists(updater.backupBundle()));
        QVERIFY(m_server->requestedPaths().isEmpty());
        QCOMPARE(m_presenter->boxes.size(), 1);
        QVERIFY(m_presenter->boxes.first().text.startsWith(notInstalled));
        // The program that handed over is started again.
        QCOMPARE(m_fixture.stubRecord(), expectedRestart(QStringLiteral("v1")));
    }

    void untrustedHandOverStartsNothing_data()
    {
        QTest::addColumn<QStringList>("changes"); // below the test's folder
        // Relative to the test's root, as ForeignOwners::apply() takes its entries: a path, a
        // colon, and then either "foreign" or an octal mode.
        const QString handOver = QStringLiteral("stage/Quorvane__BETA.app/Contents/MacOS/updater.ini");
        QTest::newRow("a hand-over of another user") << QStringList{handOver + ":foreign"};
        QTest::newRow("a hand-over others may write") << QStringList{handOver + ":0666"};
        // What another user could rename away and put their own in place of.
        QTest::newRow("the staged copy in a folder of another user") << QStringList{"stage:foreign"};
        QTest::newRow("the staged copy in a folder others may write") << QStringList{"stage:0777"};
        // The dot stands for the test's root, a folder above the stage. In a sticky folder its
        // owner may still rename the entries of others, so the sticky bit does not help when the
        // owner is another user.
        QTest::newRow("a sticky folder of another user further up") << QStringList{".:1777", ".:foreign"};
    }

    // The hand-over names a bundle of another user's making, whose program
    // would run as the user. The Updater reads it only from a place no one
    // else can change; else it installs nothing, starts nothing, and says
    // why.
    void untrustedHandOverStartsNothing()
    {
        QFETCH(QStringList, changes);
        // A second full bundle, which the hand-over will name; it is the one that must be neither
        // updated nor started.
        const QString planted = m_fixture.root + QStringLiteral("/planted/Quorvane__BETA.app/Contents");
        QVERIFY(QDir().mkpath(m_fixture.root + QStringLiteral("/planted")));
        QVERIFY(QProcess::execute(QStringLiteral("/bin/cp"), {QStringLiteral("-pR"), QFileInfo(m_fixture.contents).absolutePath(),
                                                              QFileInfo(planted).absolutePath()})
                == 0);
        // The tag "planted" would appear in the stub's record if this program were started, so an
        // empty record below rules that out.
        writeFile(planted, QStringLiteral("/MacOS/Quorvane"), stubProgram(QStringLiteral("planted")), executableMode());
        writeFile(m_fixture.stageMacOS, QStringLiteral("/updater.ini"), QFile::encodeName(planted));
        publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
        const auto installed = snapshot(m_fixture.contents);
        const auto named = snapshot(planted);
        ForeignOwners foreign;
        foreign.apply(m_fixture.root, changes);
        Updater updater;
        prepare(updater);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("hand-over file .* is not trusted")));
        QCOMPARE(runUpdater(updater), -1);
        QCOMPARE(m_presenter->boxes.size(), 1);
        QCOMPARE(m_presenter->boxes.first().kind, MessagePresenter::Kind::Warning);
        // The text must go on with a place inside the test's root, so the user learns where the
        // trouble lies and not just that there is some.
        QVERIFY2(m_presenter->boxes.first().text.startsWith(
                     notInstalled + QStringLiteral("the file that hands it over lies where other users can change it (")
                     + m_fixture.root),
                 qPrintable(m_presenter->boxes.first().text));
        QVERIFY(m_server->requestedPaths().isEmpty());
        QCOMPARE(m_fixture.stubRecord(1500), QStringList());
        QCOMPARE(snapshot(m_fixture.contents), installed);
        QCOMPARE(snapshot(planted), named);
        // The lock lies beside the bundle it guards. Its absence shows that the Updater gave up
        // before it did anything at the named place.
        QVERIFY(!QFileInfo::exists(InstallLock::lockFilePath(QFileInfo(planted).absolutePath())));
    }

    void bundleWhereOthersCanChangeItIsNotUpdated_data()
    {
        QTest::addColumn<QStringList>("changes"); // below the test's folder
        // Whether the installed program may still be started after the refusal.
        QTest::addColumn<bool>("started");
        QTest::newRow("the bundle in a folder of another user") << QStringList{"install:foreign"} << false;
        QTest::newRow("the bundle in a folder others may write") << QStringList{"install:0777"} << false;
        // The sticky bit keeps other users from renaming the bundle, but not the owner of the
        // folder, who is another user here.
        QTest::newRow("the bundle in a sticky folder of another user")
            << QStringList{"install:1777", "install:foreign"} << false;
        // The bundle's own place is the user's: only the install is refused.
        QTest::newRow("a lock of another user beside the bundle")
            << QStringList{"install:1777", "install/Quorvane__BETA.app.update-lock:foreign"} << true;
        // The folder stays the user's own and is sticky, so nobody else can swap the bundle and it
        // may be started. The work folder would hold the backup, so one of another user must not
        // be used.
        QTest::newRow("a work folder of another user beside the bundle")
            << QStringList{"install:1777", "install/Quorvane__BETA.app.updtemp:foreign-tree"} << true;
    }

    // Another user can change the place the bundle lies in, or has put
    // something where the install keeps its lock or its work: nothing is
    // installed there, and the program is started again only from a place
    // no one else can change. The user hears why and what to do.
    void bundleWhereOthersCanChangeItIsNotUpdated()
    {
        QFETCH(QStringList, changes);
        QFETCH(bool, started);
        const QString bundle = QFileInfo(m_fixture.contents).absolutePath();
        // Both leftovers are made in every row, and the loop below removes those the row does not
        // mention. What remains exists before its owner is changed.
        writeFile(m_fixture.root, QStringLiteral("/install/Quorvane__BETA.app.update-lock"), QByteArray());
        writeFile(m_fixture.root, QStringLiteral("/install/Quorvane__BETA.app.updtemp/install.journal"), "planted");
        for (const QString &leftover : {InstallLock::lockFilePath(bundle), InstallRecovery::workFolder(bundle)}) {
            // The lock is a file and the work folder a directory. QFile::remove() fails on a
            // directory, and then the recursive removal takes over.
            if (!changes.join(QLatin1Char(' ')).contains(QFileInfo(leftover).fileName()))
                QVERIFY(QFile::remove(leftover) || QDir(leftover).removeRecursively());
        }
        publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
        // Covers the whole install folder and not just the bundle, so a lock, backup or journal
        // made beside it would show as a change.
        const auto before = snapshot(m_fixture.root + QStringLiteral("/install"));
        ForeignOwners foreign;
        foreign.apply(m_fixture.root, changes);
        Updater updater;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Update refused: ")));
        // Announced just for the rows in which the program stays off, because an announced message
        // that never comes fails the test.
        if (!started)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Not starting ")));
        runToEnd(updater);
        QCOMPARE(snapshot(m_fixture.root + QStringLiteral("/install")), before);
        QVERIFY(m_server->requestedPaths().isEmpty());
        QCOMPARE(m_presenter->boxes.size(), 1);
        QCOMPARE(m_presenter->boxes.first().kind, MessagePresenter::Kind::Warning);
        const QString text = m_presenter->boxes.first().text;
        QVERIFY2(text.startsWith(notInstalled + QStringLiteral("other users can change the place where Quorvane lies: ")),
                 qPrintable(text));
        QVERIFY2(text.contains(m_fixture.root + QStringLiteral("/install")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("move Quorvane into a folder that only you can change")), qPrintable(text));
        // The sentence must be there exactly when the program was not started, so neither a
        // missing nor a needless notice passes.
        QCOMPARE(text.contains(QStringLiteral("Quorvane was not started again")), !started);
        // A long wait where a start is expected and a short one where it must not happen, since
        // the latter wait is spent in full.
        QCOMPARE(m_fixture.stubRecord(started ? 30000 : 1500),
                 started ? expectedRestart(QStringLiteral("v1")) : QStringList());
    }

    // Another Updater holds the bundle: this one touches nothing, takes no
    // backup, says why, and leaves starting the program to the other.
    void secondInstallerWhileTheLockIsHeld()
    {
        // Held by the test itself, in the role of the other Updater, on the same bundle that the
        // hand-over names.
        InstallLock other(QFileInfo(m_fixture.contents).absolutePath());
        QVERIFY(other.tryLock(0));
        publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
        const auto before = snapshot(m_fixture.contents);
        Updater updater;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("another installer")));
        runToEnd(updater);
        QCOMPARE(snapshot(m_fixture.contents), before);
        QVERIFY(!QFileInfo::exists(updater.backupBundle()));
        QVERIFY(m_server->requestedPaths().isEmpty());
        QCOMPARE(m_presenter->boxes.size(), 1);
        QCOMPARE(m_presenter->boxes.first().text, QStringLiteral("Another update of Quorvane is being installed."));
        QCOMPARE(m_fixture.stubRecord(1500), QStringList());
        // Being turned away must not take the lock from its holder, who is still at work.
        QVERIFY(other.isLocked());
    }

    // Stops the install in the middle by holding back one file, looks at the lock there, and looks
    // again when all is done.
    void lockHeldForTheWholeInstall()
    {
        publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
        const QString bundle = QFileInfo(m_fixture.contents).absolutePath();
        m_server->setFault(QStringLiteral("/MacOS/libcore.so.z"), Fault::Stall);
        Updater updater;
        prepare(updater);
        QVERIFY(updater.performUpdate());
        // The request in the log proves that the install has reached its downloads; checking the
        // lock sooner could look at it before it was taken.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->requestedPaths().contains(QStringLiteral("/MacOS/libcore.so.z")), 30000);
        QVERIFY(InstallLock::isHeld(bundle));
        m_server->releaseStalls();
        QTRY_VERIFY_WITH_TIMEOUT(updater.isFinished(), 60000);
        QVERIFY(!InstallLock::isHeld(bundle));
        // The stalled file does not arrive, so the install fails and is undone, and "v1" is the
        // version started.
        QCOMPARE(m_fixture.stubRecord(), expectedRestart(QStringLiteral("v1")));
    }

    // The restore itself fails (a full disk): the user is told so, with the
    // backup's place, instead of hearing that the previous version is back;
    // the backup and its journal stay for the program to finish the restore.
    void failedRestoreIsReportedAndKeepsTheBackup()
    {
        publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
        // Makes the install fail after it has begun, so a restore becomes necessary.
        m_server->setFault(QStringLiteral("/MacOS/tools/helper.z"), Fault::NotFound);
        Updater updater;
        // Reports no free space to the restore, which stands in for a full disk without having to
        // fill one.
        updater.setRestoreSpaceCheck([](const QString &) -> qint64 { return 0; });
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("could not be fully restored")));
        runToEnd(updater);
        QCOMPARE(m_presenter->boxes.size(), 1);
        const auto box = m_presenter->boxes.first();
        // Critical, unlike the warning for an update that failed but was undone.
        QCOMPARE(box.kind, MessagePresenter::Kind::Critical);
        QVERIFY2(box.text.contains(QStringLiteral("could not be fully restored")), qPrintable(box.text));
        QVERIFY2(box.text.contains(updater.backupBundle()), qPrintable(box.text));
        // The message for a completed restore says this, and it would be wrong here.
        QVERIFY(!box.text.contains(QStringLiteral("has been restored")));
        QVERIFY(QFileInfo(updater.backupBundle() + QStringLiteral("/Contents/MacOS/Quorvane")).isFile());
        InstallJournal journal;
        // The journal lies in the folder that contains the backup bundle. That it loads and still
        // asks for a restore is what lets a later start finish the job.
        QVERIFY(journal.load(QFileInfo(updater.backupBundle()).absolutePath() + QStringLiteral("/install.journal")));
        QVERIFY(journal.needsRestore());
        // Still started (whichever version its file holds now), so that the
        // program can finish the restore.
        QCOMPARE(m_fixture.stubRecord().mid(1), expectedRestart(QString()).mid(1));
    }

    void earlierUnfinishedInstallComesFirst_data()
    {
        QTest::addColumn<bool>("ours");
        QTest::newRow("its record") << true;
        QTest::newRow("a record of another bundle") << false;
    }

    // An install cut short that no start of the program has put back yet:
    // the Updater puts it back before it takes its own backup, which would
    // otherwise keep the half-installed files for good. A record it cannot
    // act on stops the update, and the record stays.
    void earlierUnfinishedInstallComesFirst()
    {
        QFETCH(bool, ours);
        publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
        const QString bundle = QFileInfo(m_fixture.contents).absolutePath();
        const QString backup = InstallRecovery::backupBundle(bundle);
        // Owner-only, as the Updater makes it.
        QCOMPARE(::mkdir(QFile::encodeName(InstallRecovery::workFolder(bundle)).constData(), 0700), 0);
        // Copied while the bundle is still whole; the damage follows below, so the backup holds
        // the right content of same.txt.
        QCOMPARE(QProcess::execute(QStringLiteral("/bin/cp"), {QStringLiteral("-pR"), bundle, backup}), 0);
        {
            InstallJournal journal;
            // The row decides which Contents folder the journal names. The backup and the
            // journal's own place are the same in both rows, so the recorded target is the one
            // thing that differs.
            QVERIFY(journal.create(InstallRecovery::journalPath(bundle),
                                   ours ? m_fixture.contents : m_fixture.root + QStringLiteral("/Other.app/Contents"),
                                   backup + QStringLiteral("/Contents")));
            // Unchanged by the next release, so no download puts it right.
            QVERIFY(journal.recordTouch(QStringLiteral("/MacOS/Resources/same.txt")));
            // Written after recordTouch(), in the order an install keeps: first the record that a
            // file is about to change, then the change. The reverse could lose the trace of a
            // half-written file.
            writeFile(m_fixture.contents, QStringLiteral("/MacOS/Resources/same.txt"), "half of an earlier install");
        }
        // Includes the damaged file. In the row with the foreign record even that damage must stay
        // as it is.
        const auto leftBehind = snapshot(m_fixture.contents);
        if (!ours)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("records an install into .*Other")));
        Updater updater;
        runToEnd(updater);
        if (ours) {
            QVERIFY(m_presenter->boxes.isEmpty());
            // The content of the backup and not of the earlier half install: the restore came
            // first. libcore.so then shows that the new update went in on top of it.
            QCOMPARE(readFile(m_fixture.contents + QStringLiteral("/MacOS/Resources/same.txt")), QByteArray("unchanged"));
            QCOMPARE(readFile(m_fixture.contents + QStringLiteral("/MacOS/libcore.so")), QByteArray("core 2"));
            QCOMPARE(m_fixture.stubRecord(), expectedRestart(QStringLiteral("v2")));
            return;
        }
        QCOMPARE(snapshot(m_fixture.contents), leftBehind);
        QVERIFY(m_server->requestedPaths().isEmpty());
        QCOMPARE(m_presenter->boxes.size(), 1);
        QCOMPARE(m_presenter->boxes.first().text,
                 notInstalled + QStringLiteral("an earlier update could not be undone. Quorvane has not been changed."));
        // Read again from the disk, because the record must survive the refused update for whoever
        // can act on it.
        InstallJournal journal;
        QVERIFY(journal.load(InstallRecovery::journalPath(bundle)));
        QVERIFY(journal.needsRestore());
        QCOMPARE(m_fixture.stubRecord(), expectedRestart(QStringLiteral("v1")));
    }

    // A backup copy that never ends (a hung disk, a network folder gone
    // silent) while the lock keeps every start of the program waiting: it is
    // stopped within its bound, what it copied goes, and the update fails as
    // a failed backup does: nothing changed, one box, the lock free, the
    // program started.
    void stuckBackupCopyFailsWithinItsBound()
    {
        publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
        const QString pidFile = m_fixture.root + QStringLiteral("/copy.pid");
        // Takes the place of cp, with the target as its third argument. It notes its process
        // number, leaves a partial copy and then sleeps. exec replaces the shell without changing
        // the number, so the pid file names the sleeping process itself.
        writeFile(m_fixture.root, QStringLiteral("/stuck-copy"),
                  "#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile)
                      + "'\nmkdir -p \"$3/Contents\" && echo partial > \"$3/Contents/partial\"\nexec sleep 600\n",
                  executableMode());
        const QString bundle = QFileInfo(m_fixture.contents).absolutePath();
        const qint64 floor = 2000;
        // Worked out with the same bundle and the same floor as given to the Updater below, so the
        // expected time follows the rule instead of repeating a number.
        const qint64 bound = BundleBackup::timeLimitFor(bundle, floor);
        const auto before = snapshot(m_fixture.contents);

        Updater updater;
        updater.setBackupCopyProgram(m_fixture.root + QStringLiteral("/stuck-copy"));
        updater.setBackupTimeLimitFloor(floor);
        prepare(updater);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("did not end within")));
        // Started before performUpdate(), so the time the backup takes is measured wherever in the
        // procedure it runs.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(updater.performUpdate());
        QTRY_VERIFY_WITH_TIMEOUT(updater.isFinished(), 60000);
        const qint64 took = clock.elapsed();
        // Not sooner than the bound and not much later: for a bound of 2000 ms, from 2000 up to
        // 16999 ms passes. The margin covers ending the copy, cleaning up and a slow machine.
        QVERIFY2(took >= bound && took < bound + 15000, qPrintable(QStringLiteral("%1 ms, bound %2 ms").arg(took).arg(bound)));

        // A missing or empty pid file converts to 0, so the next check also proves that the stuck
        // program really ran.
        const qint64 copyPid = readFile(pidFile).trimmed().toLongLong();
        QVERIFY(copyPid > 0);
        // On Linux a process has a folder here until it has ended and its parent has collected it,
        // so the copy must be both stopped and waited for.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(copyPid)));
        QVERIFY(!QFileInfo::exists(updater.backupBundle()));
        QCOMPARE(snapshot(m_fixture.contents), before);
        QVERIFY(!InstallLock::isHeld(bundle));
        // The backup comes before any download, so a failed one leaves the request log empty.
        QVERIFY(m_server->requestedPaths().isEmpty());
        QCOMPARE(m_presenter->boxes.size(), 1);
        QCOMPARE(m_presenter->boxes.first().text,
                 notInstalled
                     + QStringLiteral("the installed application could not be backed up. Quorvane has not been changed."));
        QCOMPARE(m_fixture.stubRecord(), expectedRestart(QStringLiteral("v1")));
    }

    // The power goes soon after the install has begun. The backup was
    // copied, but what had not reached the disk before the journal recorded
    // the backup is lost (here: cut to nothing). The next start puts the
    // bundle back from that backup: it must be whole, or nothing may be put
    // back from it.
    void powerLossSoonAfterTheBackupRestoresAWholeBundle()
    {
        publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
        // The install stops half-way, waiting for one file.
        m_server->setFault(QStringLiteral("/MacOS/tools/helper.z"), Fault::Stall);
        const QString bundle = QFileInfo(m_fixture.contents).absolutePath();
        const QString journal = InstallRecovery::journalPath(bundle);
        const auto before = snapshot(m_fixture.contents);

        // What of the backup was on the disk before the journal existed.
        QSet<QString> durable;
        {
            Updater updater;
            // Replaces the real sync and notes each path handed to it while the journal does not
            // exist yet. Returning true reports success, so the install goes on. The set is
            // declared outside the block and therefore outlives the Updater that fills it.
            updater.setBackupSync([&durable, &journal](const QString &path) {
                if (!QFileInfo::exists(journal))
                    durable.insert(path);
                return true;
            });
            prepare(updater);
            QVERIFY(updater.performUpdate());
            // Waits until a new file is really in the bundle, so there is something for the
            // recovery to undo.
            QTRY_VERIFY_WITH_TIMEOUT(readFile(m_fixture.contents + QStringLiteral("/MacOS/libcore.so")) == "core 2", 60000);
            // Still held up by the stalled helper; destroying the Updater at the end of this block
            // cuts the install short.
            QVERIFY(!updater.isFinished());
            // The power goes: the Updater ends where it stands.
        }
        m_server->releaseStalls();
        // Without a journal and a changed tree the recovery would have nothing to do, and the last
        // comparison would prove nothing.
        QVERIFY(QFileInfo::exists(journal));
        QVERIFY(snapshot(m_fixture.contents) != before);
        // Hidden and system entries are included, since a file skipped here would keep its content
        // and hide a missing sync.
        QDirIterator it(InstallRecovery::backupBundle(bundle), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Links are left alone, because resizing one would empty the file it leads to. The
            // other files lose their content unless they were synced under the same path as the
            // iterator gives.
            if (!it.fileInfo().isSymLink() && !durable.contains(path))
                QVERIFY(QFile::resize(path, 0));
        }

        // The next start.
        QString error;
        // The tree is the judge: had a file of the backup not been synced in time, it would come
        // back empty and differ from the snapshot.
        InstallRecovery::recover(bundle, &error);
        QCOMPARE(snapshot(m_fixture.contents), before);
    }

    // All three paths end at the same victim file. From Contents two steps up lead to the install
    // folder, from Contents/MacOS it takes three, and the last row goes through the plugins link.
    void installedManifestCannotDeleteOutside_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("leaves the bundle") << "/../../outside/victim";
        QTest::newRow("leaves through a folder") << "/MacOS/../../../outside/victim";
        QTest::newRow("through a linked folder") << "/MacOS/plugins/victim";
    }

    // The installed manifest is not signed: a path in it that leads out of
    // the bundle is never deleted as "dropped by the new release".
    void installedManifestCannotDeleteOutside()
    {
        QFETCH(QString, path);
        // Lies beside the bundle in the install folder, within reach of the paths in the table.
        const QString outside = m_fixture.root + QStringLiteral("/install/outside");
        writeFile(outside, QStringLiteral("/victim"), "victim");
        QVERIFY(QFile::link(outside, m_fixture.contents + QStringLiteral("/MacOS/plugins")));
        QByteArray xml = m_fixture.installedManifest();
        // The entry goes into the installed manifest and is missing from the new one, which is
        // just what marks a file as dropped and to be deleted.
        xml.replace("</files>", "<file path=\"" + path.toUtf8() + "\" checksum=\"00\"/></files>");
        writeFile(m_fixture.contents, QStringLiteral("/MacOS/update.xml"), xml);
        publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
        Updater updater;
        runToEnd(updater);
        QCOMPARE(readFile(outside + QStringLiteral("/victim")), QByteArray("victim"));
        // The rest of the update went in.
        QCOMPARE(m_fixture.stubRecord(), expectedRestart(QStringLiteral("v2")));
    }

    // Names with characters URLs give meaning to fetch their own file.
    void oddNamesFetchTheirOwnFiles()
    {
        // In a URL # begins a fragment, ? a query and % an escape. Unescaped, a#b.txt.z would be
        // requested as plain "a", and 100%25 would turn into 100% when decoded.
        const QStringList names{QStringLiteral("/MacOS/Resources/a#b.txt"), QStringLiteral("/MacOS/Resources/what?.txt"),
                                QStringLiteral("/MacOS/Resources/100%25 sure.txt"),
                                QStringLiteral("/MacOS/Resources/Grüne Datei.txt")};
        // Each file contains its own name, so a mix-up between two of them shows in the content.
        for (const QString &name : names)
            writeFile(m_fixture.release, name, name.toUtf8());
        // Decoys at the places a wrongly built URL would reach.
        writeFile(m_fixture.repository, QStringLiteral("/MacOS/Resources/a"), "decoy");
        publish(m_fixture.release, QStringLiteral("2.1.5589"), buildSigningKey());
        Updater updater;
        runToEnd(updater);
        QVERIFY(m_presenter->boxes.isEmpty());
        for (const QString &name : names)
            QCOMPARE(readFile(m_fixture.contents + name), name.toUtf8());
    }

    // Copies a tree over another: existing files are replaced, folders and hidden files are
    // created, and files found in the target alone stay.
    void copyReplaceDirRecursive()
    {
        const QString from = m_fixture.root + QStringLiteral("/from");
        const QString to = m_fixture.root + QStringLiteral("/to");
        writeFile(from, QStringLiteral("/a"), "new a");
        writeFile(from, QStringLiteral("/sub/.hidden"), "hidden");
        writeFile(from, QStringLiteral("/guarded"), "must not pass the link");
        writeFile(to, QStringLiteral("/a"), "old a");
        writeFile(to, QStringLiteral("/victim"), "victim");
        // In the target, guarded is a link to victim, while the source has a plain file of that
        // name. A copy that opened the target by name would write through the link into victim.
        makeLink(to, QStringLiteral("/guarded"), QStringLiteral("/victim"));
        Updater updater;
        // The link in the way does not count as a failure; the copy still reports success.
        QVERIFY(updater.copyReplaceDirRecursive(from, to));
        QCOMPARE(readFile(to + QStringLiteral("/a")), QByteArray("new a"));
        QCOMPARE(readFile(to + QStringLiteral("/sub/.hidden")), QByteArray("hidden"));
        QCOMPARE(readFile(to + QStringLiteral("/victim")), QByteArray("victim"));
        QVERIFY(QFileInfo(to + QStringLiteral("/guarded")).isSymLink());
    }
};

// Provides the application object that the widgets, timers and network events above depend on. The
// moc output is included below because the class with Q_OBJECT is declared in a source file and
// not in a header.
QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
