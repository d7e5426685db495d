#pragma once

#include "passwordstore.h"

#include <QObject>
#include <QString>
#include <QTimer>

class Settings;

// The sign-in the user asked to be remembered: the e-mail under "username"
// in the main settings file, the password in the desktop's password store
// (PasswordStore), one entry for the save folder. "password" in the settings
// file stays empty: a text there, left by an earlier version, is read once,
// deciphered (SimpleCrypt), moved to the store and emptied; where no store
// answers it serves the next sign-in only. A store that answers but refuses
// to keep the password (a keyring without its default collection) is
// remembered as such under "passwordStoreRefused" until a later write
// succeeds, so that every sign-in form says the password is not kept.
// GUI thread only.
class RememberedSignIn : public QObject
{
    Q_OBJECT
public:
    // How long the store may take to answer before it counts as absent.
    static constexpr int STORE_ANSWER_TIMEOUT_MS = 15000;
    static const QString USERNAME_KEY;
    static const QString PASSWORD_KEY;
    static const QString STORE_REFUSED_KEY;

    // settings: the main settings file, kept by the caller for this object's
    // life.
    explicit RememberedSignIn(Settings *settings, QObject *parent = nullptr);

    // Reads what is remembered: the e-mail (and an old settings password) at
    // once, the stored password later; loaded() says when that is known.
    void load();
    bool isLoaded() const { return m_loaded; }
    QString email() const { return m_email; }
    bool hasPassword() const { return !m_password.isEmpty(); }
    // The remembered password; never shown, logged or given to QML.
    QString password() const { return m_password; }
    // False once the store did not answer, or refused the last password
    // given to it: "remember me" keeps the e-mail only.
    bool isStoreAvailable() const { return m_storeAvailable; }
    // A store answered, but refused the last password given to it (as
    // against no store answering at all).
    bool isStoreRefused() const { return m_storeAnswered && m_storeRefused; }

    // After a successful sign-in: keeps the e-mail and the password, or
    // forgets both.
    void remember(const QString &email, const QString &password);
    void forget();

signals:
    void loaded();
    void storeAvailabilityChanged();
    // The store refused the password it was given to keep, where it had
    // not refused before.
    void passwordNotKept();

private:
    void onStoreRead(PasswordStore::Result result, const QString &stored);
    void onStoreWritten(PasswordStore::Result result);
    void moveLegacyPassword();
    void updateStoreAvailable();
    void finishLoading();

    Settings *m_settings;
    QString m_email;
    QString m_password;
    // Deciphered from the settings file, on its way to the store.
    QString m_legacyPassword;
    bool m_loaded = false;
    bool m_storeAnswered = true;
    bool m_storeRefused = false;
    bool m_storeAvailable = true;
    // Every load() gets a number: an answer to an earlier one is dropped.
    int m_generation = 0;
    QTimer m_answerTimer;

    // --- Test hooks ---
public:
    void setStoreAnswerTimeout(int milliseconds) { m_answerTimer.setInterval(milliseconds); }
};
