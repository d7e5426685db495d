/*
 * Keeps a sign-in between runs, split between the settings file and the password store. load()
 * reads the settings at once and asks the store for the rest; its answer, or the timeout, arrives
 * in onStoreRead(), which settles the password and ends in loaded(). Writes to the store report to
 * onStoreWritten(), which records a refusal. m_storeAnswered comes from the last load and decides
 * whether remember() tries the store, so load() belongs before remember().
 */
#include "rememberedsignin.h"

#include <settings.h>
#include <simplecrypt.h>

#include <QDebug>

const QString RememberedSignIn::USERNAME_KEY = QStringLiteral("username");
const QString RememberedSignIn::PASSWORD_KEY = QStringLiteral("password");
const QString RememberedSignIn::STORE_REFUSED_KEY = QStringLiteral("passwordStoreRefused");

RememberedSignIn::RememberedSignIn(Settings *settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(STORE_ANSWER_TIMEOUT_MS);
    // Raising the number shuts out the answer still on its way: if load() took 1, the timeout
    // makes it 2, and an answer holding 1 fails the comparison in load(), so loaded() is not
    // emitted twice.
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        ++m_generation; // a late answer is not waited for
        qWarning().noquote() << QStringLiteral("The password store did not answer within %1 ms: only the e-mail is "
                                               "remembered this time")
                                    .arg(m_answerTimer.interval());
        onStoreRead(PasswordStore::Result::Unavailable, QString());
    });
}

void RememberedSignIn::load()
{
    // The read callback captures this number. With two loads in a row the first holds 1 and the
    // second 2, so only the second answer gets through.
    const int generation = ++m_generation;
    m_loaded = false;
    m_password.clear();
    m_email = m_settings->value(USERNAME_KEY, QString()).toString();
    // Reading tells nothing of whether the store keeps what it is given.
    m_storeRefused = m_settings->value(STORE_REFUSED_KEY, false).toBool();
    // Until the store answers, m_storeAnswered still holds the outcome of the previous load, or
    // true on the first one.
    updateStoreAvailable();

    // An earlier version kept the password here, enciphered with a key the
    // program carries: anyone with the file could read it.
    const QString stored = m_settings->value(PASSWORD_KEY, QString()).toString();
    if (!stored.isEmpty()) {
        m_legacyPassword = SimpleCrypt(SimpleCrypt::configuredKey()).decryptToString(stored);
        if (m_legacyPassword.isEmpty()) {
            qWarning() << "The password remembered in the settings file could not be read; it is dropped";
            m_settings->setValue(PASSWORD_KEY, QString());
        }
        // Available through password() before the store answers; empty when the deciphering
        // failed.
        m_password = m_legacyPassword;
    }

    // Started before the read, so that even an immediate answer finds the timer running and stops
    // it.
    m_answerTimer.start();
    PasswordStore::instance()->read(PasswordStore::entryName(), this,
                                    [this, generation](PasswordStore::Result result, const QString &password) {
                                        if (generation == m_generation)
                                            onStoreRead(result, password);
                                    });
}

void RememberedSignIn::onStoreRead(PasswordStore::Result result, const QString &stored)
{
    m_answerTimer.stop();
    // Any result but Unavailable counts as an answer, even one that brings no password.
    m_storeAnswered = result != PasswordStore::Result::Unavailable;
    updateStoreAvailable();
    // A password from the settings file goes before the store's: load() has already put it into
    // m_password, and it is about to be written under the same entry name. With neither,
    // m_password stays empty.
    if (!m_legacyPassword.isEmpty()) {
        moveLegacyPassword();
    } else if (result == PasswordStore::Result::Done) {
        m_password = stored;
    }
    // Does not wait for a move to the store: loaded() may come before that write is answered.
    finishLoading();
}

void RememberedSignIn::moveLegacyPassword()
{
    const QString password = m_legacyPassword;
    // Cleared before the move, so that a later onStoreRead() with nothing new in the settings
    // takes the store's password again.
    m_legacyPassword.clear();
    if (!m_storeAnswered) {
        // Nowhere safe to keep it: it serves this sign-in, and goes.
        m_settings->setValue(PASSWORD_KEY, QString());
        m_settings->sync();
        return;
    }
    // The settings text stays until the write is answered. If the program ends in between, the
    // next load() finds it and starts the move again.
    PasswordStore::instance()->write(PasswordStore::entryName(), password, this, [this](PasswordStore::Result result) {
        // Emptied once it is in the store, or once it is clear it cannot be.
        m_settings->setValue(PASSWORD_KEY, QString());
        onStoreWritten(result);
    });
}

void RememberedSignIn::onStoreWritten(PasswordStore::Result result)
{
    const bool refused = result != PasswordStore::Result::Done;
    // Told once: the forms say so from then on.
    const bool news = refused && !m_storeRefused;
    // The setting is touched only when the verdict changes. After a success the key is removed,
    // and load() falls back to false.
    if (refused != m_storeRefused) {
        m_storeRefused = refused;
        if (refused)
            m_settings->setValue(STORE_REFUSED_KEY, true);
        else
            m_settings->remove(STORE_REFUSED_KEY);
    }
    // Also writes out the password entry that moveLegacyPassword() has just emptied.
    m_settings->sync();
    updateStoreAvailable();
    // Emitted last, so receivers already see the new refusal and availability.
    if (news) {
        qWarning() << "The password store refused the remembered password: only the e-mail is remembered";
        emit passwordNotKept();
    }
}

void RememberedSignIn::finishLoading()
{
    m_loaded = true;
    emit loaded();
}

void RememberedSignIn::updateStoreAvailable()
{
    // Both conditions are needed: a store that answered the read but refused the last write counts
    // as unavailable.
    const bool available = m_storeAnswered && !m_storeRefused;
    if (m_storeAvailable == available)
        return;
    m_storeAvailable = available;
    emit storeAvailabilityChanged();
}

void RememberedSignIn::remember(const QString &email, const QString &password)
{
    m_email = email;
    m_settings->setValue(USERNAME_KEY, email);
    m_settings->setValue(PASSWORD_KEY, QString());
    m_settings->sync();
    // With no store answering there is nowhere to keep the password, so hasPassword() turns false
    // and no write is tried.
    if (!m_storeAnswered) {
        m_password.clear();
        return;
    }
    // Tried again after a refusal: the keyring may have been mended.
    m_password = password;
    // A refusal leaves m_password in memory; only its keeping for later runs is lost.
    PasswordStore::instance()->write(PasswordStore::entryName(), password, this,
                                     [this](PasswordStore::Result result) { onStoreWritten(result); });
}

void RememberedSignIn::forget()
{
    m_email.clear();
    m_password.clear();
    m_settings->setValue(USERNAME_KEY, QString());
    m_settings->setValue(PASSWORD_KEY, QString());
    m_settings->sync();
    // The result is not followed up, so the recorded refusal stays as the last write left it.
    PasswordStore::instance()->remove(PasswordStore::entryName(), this, {});
}
