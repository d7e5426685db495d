#pragma once

#include <QByteArray>
#include <QString>

// The keyed cipher of the remembered password. Not strong cryptography: it
// keeps the password out of plain sight in the settings file and detects a
// wrong key or damaged text. The ciphertext layout is fixed, so texts stored
// by earlier runs stay readable.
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
