// The password store of the desktop, for real: the Secret Service on a
// private session bus (tests/run-with-keyring), through QtKeychain. Run again
// with no session bus at all, every call must answer "unavailable".
#include <keychainpasswordstore.h>
#include <passwordstore.h>
#include <rememberedsignin.h>
#include <settings.h>
#include <utilities.h>

#include <QDir>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

const QString kEmail = QStringLiteral("keyring@example.com");
// Includes characters outside ASCII, so the round trip also shows that the encoding survives
// storage.
const QString kPassword = QStringLiteral("s3cret wörd \u20ac");

// Until a callback fills it in, result is Unavailable, so a call that was never answered cannot
// pass where Done or NotFound is expected.
struct Answer
{
    bool arrived = false;
    PasswordStore::Result result = PasswordStore::Result::Unavailable;
    QString password;
};

// Turns the asynchronous read into a blocking one by running the event loop until the callback
// fires or 20 seconds pass. A callback that fires before read() returns yields an empty Answer
// instead.
Answer readEntry(const QString &entry)
{
    Answer answer;
    QObject context;
    // The callback writes into a local by reference, so it must not run once this function has
    // returned.
    PasswordStore::instance()->read(entry, &context, [&answer](PasswordStore::Result result, const QString &password) {
        answer = {true, result, password};
    });
    // Never inside the call.
    if (answer.arrived)
        return {};
    // Arrived or not: the caller's comparison says which.
    (void)QTest::qWaitFor([&answer] { return answer.arrived; }, 20000);
    return answer;
}

// Waits in the same way as readEntry(); the password stays empty because a write hands none back.
Answer writeEntry(const QString &entry, const QString &password)
{
    Answer answer;
    QObject context;
    PasswordStore::instance()->write(entry, password, &context,
                                     [&answer](PasswordStore::Result result) { answer = {true, result, {}}; });
    // Arrived or not: the caller's comparison says which.
    (void)QTest::qWaitFor([&answer] { return answer.arrived; }, 20000);
    return answer;
}

Answer removeEntry(const QString &entry)
{
    Answer answer;
    QObject context;
    PasswordStore::instance()->remove(entry, &context,
                                      [&answer](PasswordStore::Result result) { answer = {true, result, {}}; });
    // Arrived or not: the caller's comparison says which.
    (void)QTest::qWaitFor([&answer] { return answer.arrived; }, 20000);
    return answer;
}

// Only the presence of the variable counts, not its value. It decides which tests skip themselves,
// so one binary serves both kinds of run.
bool noStoreExpected()
{
    return qEnvironmentVariableIsSet("QUORVANE_EXPECT_NO_SECRET_STORE");
}

} // namespace

class TestKeychainPasswordStore : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Clears the settings on disk only. Entries in the Secret Service survive this, so each
        // test that writes one also removes it.
        QDir(Utilities::getSaveLocation()).removeRecursively();
        PasswordStore::install(nullptr);
    }

    void theRealStoreIsTheDefault()
    {
        // The cast gives null for any other kind of store, so this also confirms that
        // install(nullptr) leaves the default in place.
        QVERIFY(dynamic_cast<KeychainPasswordStore *>(PasswordStore::instance()));
    }

    void anEntryIsWrittenReadAndRemoved()
    {
        if (noStoreExpected())
            QSKIP("no Secret Service in this run");
        const QString entry = PasswordStore::entryName();
        // The entry must be absent at the start, or the later read would not prove that this write
        // stored it.
        QCOMPARE(readEntry(entry).result, PasswordStore::Result::NotFound);
        QCOMPARE(writeEntry(entry, kPassword).result, PasswordStore::Result::Done);
        const Answer read = readEntry(entry);
        QVERIFY(read.arrived);
        QCOMPARE(read.result, PasswordStore::Result::Done);
        QCOMPARE(read.password, kPassword);
        // Another save folder's entry is another entry.
        QCOMPARE(readEntry(entry + QStringLiteral("-other")).result, PasswordStore::Result::NotFound);
        QCOMPARE(removeEntry(entry).result, PasswordStore::Result::Done);
        QCOMPARE(readEntry(entry).result, PasswordStore::Result::NotFound);
    }

    // "Remember me" end to end: the password is found in the Secret Service
    // by the next start, and nowhere in the settings file.
    void aRememberedSignInLivesInTheSecretService()
    {
        if (noStoreExpected())
            QSKIP("no Secret Service in this run");
        Settings settings(Utilities::getMainSettingsFilePath());
        {
            // The inner scope destroys this object before the next one is made, which stands in
            // for a restart of the program.
            RememberedSignIn remembered(&settings);
            QSignalSpy loaded(&remembered, &RememberedSignIn::loaded);
            remembered.load();
            QVERIFY(loaded.wait(20000));
            QVERIFY(remembered.isStoreAvailable());
            remembered.remember(kEmail, kPassword);
            // remember() is not waited for directly; the entry is read repeatedly until it exists.
            QTRY_COMPARE_WITH_TIMEOUT(readEntry(PasswordStore::entryName()).result, PasswordStore::Result::Done, 20000);
        }
        QCOMPARE(readEntry(PasswordStore::entryName()).password, kPassword);
        QFile file(Utilities::getMainSettingsFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Finding the email shows that the settings really reached the file, so the missing
        // password below is not just the result of an empty file.
        QVERIFY(text.contains(kEmail.toUtf8()));
        // Searches for the plain ASCII part alone, which would be found however the other
        // characters were escaped.
        QVERIFY(!text.contains("s3cret"));
        QCOMPARE(settings.value(RememberedSignIn::PASSWORD_KEY, QString()).toString(), QString());

        RememberedSignIn next(&settings);
        QSignalSpy loaded(&next, &RememberedSignIn::loaded);
        next.load();
        QVERIFY(loaded.wait(20000));
        QCOMPARE(next.email(), kEmail);
        QCOMPARE(next.password(), kPassword);
        next.forget();
        // Waits for the removal to finish, so no entry is left for another test that expects
        // NotFound.
        QTRY_COMPARE_WITH_TIMEOUT(readEntry(PasswordStore::entryName()).result, PasswordStore::Result::NotFound, 20000);
    }

    // Read, write and remove are each tried, since each must report the missing service by itself.
    void withoutASessionBusEveryCallIsUnavailable()
    {
        if (!noStoreExpected())
            QSKIP("a Secret Service runs in this run");
        const QString entry = PasswordStore::entryName();
        QCOMPARE(readEntry(entry).result, PasswordStore::Result::Unavailable);
        QCOMPARE(writeEntry(entry, kPassword).result, PasswordStore::Result::Unavailable);
        QCOMPARE(removeEntry(entry).result, PasswordStore::Result::Unavailable);
    }
};

// No window is involved, so a QCoreApplication is enough; its event loop delivers the store's
// answers.
QTEST_GUILESS_MAIN(TestKeychainPasswordStore)
#include "tst_keychainpasswordstore.moc"
