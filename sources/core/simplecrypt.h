#pragma once

#include <QByteArray>
#include <QString>

// The keyed cipher in which earlier versions kept the remembered password in
// the settings file. Not strong cryptography: anyone with the program can
// read such a text, so the password now lives in the desktop's password
// store and this cipher only reads an old text once, to move it there. The
// ciphertext layout is fixed, so texts stored by earlier runs stay readable.
class SimpleCrypt
{
public:
    static constexpr unsigned long long DEFAULT_KEY = 274105830615728ULL;
    // Main settings key that may override DEFAULT_KEY. Changing it makes every
    // stored password unreadable.
    static const char *const KEY_SETTING;

    explicit SimpleCrypt(unsigned long long key);

    // The key in force: the setting when it holds a number, the default
    // otherwise. Never log the result.
    static unsigned long long configuredKey();

    void setKey(unsigned long long key);

    QString encryptToString(const QString &plaintext) const;
    QString decryptToString(const QString &ciphertext) const;
    QByteArray encryptToByteArray(const QByteArray &plaintext) const;
    // Empty on any failure: wrong version, wrong key, damaged text.
    QByteArray decryptToByteArray(const QByteArray &ciphertext) const;

    enum Flag : char { CompressionFlag = 0x01, ChecksumFlag = 0x02, HashFlag = 0x04 };
    static constexpr char VERSION = 3;

private:
    unsigned long long m_key = 0;
    char m_keyBytes[8] = {};
};
