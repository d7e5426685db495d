// What "Remember me" keeps, against a password store in memory: the e-mail
// in the settings file, the password in the store and never in the file; an
// old enciphered settings password moved across once; a desktop without a
// store, and one that does not answer.
#include "../common/fakepasswordstore.h"

#include <passwordstore.h>
#include <rememberedsignin.h>
#include <settings.h>
#include <simplecrypt.h>
#include <utilities.h>

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString kEmail = QStringLiteral("remembered@example.com");
const QString kPassword = QStringLiteral(" pa55 wörd ");

QString settingsPassword()
{
    return Settings(Utilities::getMainSettingsFilePath()).value(RememberedSignIn::PASSWORD_KEY, QString()).toString();
}

QString settingsEmail()
{
    return Settings(Utilities::getMainSettingsFilePath()).value(RememberedSignIn::USERNAME_KEY, QString()).toString();
}

} // namespace

class TestRememberedSignIn : public QObject
{
    Q_OBJECT

    FakePasswordStore *m_store = nullptr;
    std::unique_ptr<Settings> m_settings;

    // A fresh reader over the settings file, loaded.
    std::unique_ptr<RememberedSignIn> loaded()
    {
        auto remembered = std::make_unique<RememberedSignIn>(m_settings.get());
        QSignalSpy done(remembered.get(), &RememberedSignIn::loaded);
        remembered->load();
        if (!remembered->isLoaded())
            done.wait(5000);
        return remembered;
    }

    // Lets the store's answers still due arrive.
    void settle() { QTest::qWait(50); }

private slots:
    void init()
    {
        QDir(Utilities::getSaveLocation()).removeRecursively();
        m_settings = std::make_unique<Settings>(Utilities::getMainSettingsFilePath());
        m_store = FakePasswordStore::install();
    }

    void cleanup()
    {
        m_settings.reset();
        PasswordStore::install(nullptr);
    }

    void thePasswordIsInTheStoreNotTheFile()
    {
        {
            auto remembered = loaded();
            QVERIFY(remembered->isLoaded());
            QVERIFY(!remembered->hasPassword());
            remembered->remember(kEmail, kPassword);
            settle();
        }
        QCOMPARE(m_store->entries.value(PasswordStore::entryName()), kPassword);
        QCOMPARE(settingsEmail(), kEmail);
        QCOMPARE(settingsPassword(), QString());
        QFile file(Utilities::getMainSettingsFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(kPassword.trimmed().toUtf8()));

        // The next start finds both.
        auto again = loaded();
        QCOMPARE(again->email(), kEmail);
        QVERIFY(again->hasPassword());
        QCOMPARE(again->password(), kPassword);
        QVERIFY(again->isStoreAvailable());

        // Not remembered any more: both go.
        again->forget();
        settle();
        QVERIFY(m_store->entries.isEmpty());
        QCOMPARE(settingsEmail(), QString());
        QVERIFY(!loaded()->hasPassword());
    }

    void theEntryIsTheSaveFolders()
    {
        QCOMPARE(PasswordStore::entryName(), QDir::cleanPath(Utilities::getSaveLocation()));
        QVERIFY(!PasswordStore::entryName().isEmpty());
    }

    void anOldSettingsPasswordIsMovedOnce_data()
    {
        QTest::addColumn<bool>("storeAvailable");
        QTest::addColumn<QString>("alreadyStored");
        QTest::addColumn<QString>("storedAfter");
        QTest::newRow("into the store") << true << QString() << kPassword;
        QTest::newRow("over an older entry") << true << QStringLiteral("older") << kPassword;
        QTest::newRow("no store: this sign-in only") << false << QString() << QString();
    }

    void anOldSettingsPasswordIsMovedOnce()
    {
        QFETCH(bool, storeAvailable);
        QFETCH(QString, alreadyStored);
        QFETCH(QString, storedAfter);
        m_store->available = storeAvailable;
        if (!alreadyStored.isEmpty())
            m_store->entries.insert(PasswordStore::entryName(), alreadyStored);
        m_settings->setValue(RememberedSignIn::USERNAME_KEY, kEmail);
        m_settings->setValue(RememberedSignIn::PASSWORD_KEY,
                             SimpleCrypt(SimpleCrypt::configuredKey()).encryptToString(kPassword));

        auto remembered = loaded();
        // Offered to this sign-in either way.
        QVERIFY(remembered->hasPassword());
        QCOMPARE(remembered->password(), kPassword);
        QCOMPARE(remembered->isStoreAvailable(), storeAvailable);
        settle();
        QCOMPARE(settingsPassword(), QString());
        QCOMPARE(m_store->entries.value(PasswordStore::entryName()), storedAfter);
        QCOMPARE(settingsEmail(), kEmail);

        // Read once: the next start finds it where it went, or not at all.
        auto next = loaded();
        QCOMPARE(next->password(), storedAfter);
    }

    void anUnreadableSettingsPasswordIsDropped()
    {
        m_settings->setValue(RememberedSignIn::PASSWORD_KEY, QStringLiteral("not a cipher text"));
        auto remembered = loaded();
        QVERIFY(!remembered->hasPassword());
        QCOMPARE(settingsPassword(), QString());
        QVERIFY(m_store->entries.isEmpty());
    }

    void withoutAStoreOnlyTheEmailIsKept()
    {
        m_store->available = false;
        auto remembered = loaded();
        QVERIFY(!remembered->isStoreAvailable());
        remembered->remember(kEmail, kPassword);
        settle();
        QCOMPARE(settingsEmail(), kEmail);
        QCOMPARE(settingsPassword(), QString());
        QVERIFY(m_store->entries.isEmpty());
        QVERIFY(!m_store->calls.contains(QStringLiteral("write")));
        QVERIFY(!remembered->hasPassword());
    }

    void aStoreThatFailsToWriteKeepsTheEmailOnly()
    {
        auto remembered = loaded();
        QVERIFY(remembered->isStoreAvailable());
        QSignalSpy availability(remembered.get(), &RememberedSignIn::storeAvailabilityChanged);
        m_store->available = false; // the keyring went away meanwhile
        remembered->remember(kEmail, kPassword);
        QTRY_COMPARE(availability.count(), 1);
        QVERIFY(!remembered->isStoreAvailable());
        QCOMPARE(settingsEmail(), kEmail);
        QCOMPARE(settingsPassword(), QString());
    }

    // A keyring that reads but has nowhere to write: the refusal is told at
    // once and kept, so that every later form says the password is not
    // kept, until a write succeeds.
    void aStoreThatRefusesWritesIsRememberedAsSuch()
    {
        m_store->refuseWrites = true;
        auto remembered = loaded();
        QVERIFY(remembered->isStoreAvailable()); // reading tells nothing yet
        QSignalSpy notKept(remembered.get(), &RememberedSignIn::passwordNotKept);
        remembered->remember(kEmail, kPassword);
        QTRY_COMPARE(notKept.count(), 1);
        QVERIFY(!remembered->isStoreAvailable());
        QVERIFY(m_store->entries.isEmpty());
        QCOMPARE(settingsEmail(), kEmail);
        QCOMPARE(settingsPassword(), QString());

        // The form shown again in this run, and at the next start.
        QSignalSpy reloaded(remembered.get(), &RememberedSignIn::loaded);
        remembered->load();
        QVERIFY(reloaded.wait(5000));
        QVERIFY(!remembered->isStoreAvailable());
        auto next = loaded();
        QVERIFY(next->isLoaded());
        QVERIFY(!next->isStoreAvailable());
        QCOMPARE(next->email(), kEmail);
        QVERIFY(!next->hasPassword());
        // Refused again: the form says so already, nothing more is told.
        QSignalSpy notKeptAgain(next.get(), &RememberedSignIn::passwordNotKept);
        next->remember(kEmail, kPassword);
        settle();
        QCOMPARE(m_store->calls.count(QStringLiteral("write")), 2);
        QCOMPARE(notKeptAgain.count(), 0);
        QVERIFY(!next->isStoreAvailable());

        // The keyring mended: the next password is kept, and the note goes.
        m_store->refuseWrites = false;
        QSignalSpy availability(next.get(), &RememberedSignIn::storeAvailabilityChanged);
        next->remember(kEmail, kPassword);
        QTRY_COMPARE(availability.count(), 1);
        QVERIFY(next->isStoreAvailable());
        QCOMPARE(m_store->entries.value(PasswordStore::entryName()), kPassword);
        QVERIFY(loaded()->isStoreAvailable());
    }

    void aSilentStoreCountsAsAbsent()
    {
        m_store->answerDelayMs = 60000;
        m_store->entries.insert(PasswordStore::entryName(), kPassword);
        RememberedSignIn remembered(m_settings.get());
        remembered.setStoreAnswerTimeout(300);
        QSignalSpy done(&remembered, &RememberedSignIn::loaded);
        QElapsedTimer clock;
        clock.start();
        remembered.load();
        QVERIFY(!remembered.isLoaded());
        QVERIFY(done.wait(5000));
        QVERIFY(clock.elapsed() >= 250);
        QVERIFY(!remembered.isStoreAvailable());
        QVERIFY(!remembered.hasPassword());
    }
};

QTEST_GUILESS_MAIN(TestRememberedSignIn)
#include "tst_rememberedsignin.moc"
