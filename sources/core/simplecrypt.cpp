/*
 * Turns text into a keyed byte string with a built-in checksum and back, wrapped in Base64 when it
 * has to live in a string. Enciphering compresses, adds the check bytes and chains the result with
 * the key; deciphering undoes these steps in reverse order. The version and flag bytes in front
 * stay unenciphered, because the reader needs them to choose the steps to undo.
 */
#include "simplecrypt.h"

#include "settings.h"
#include "utilities.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QRandomGenerator>

const char *const SimpleCrypt::KEY_SETTING = "passwordCipherKey";

SimpleCrypt::SimpleCrypt(unsigned long long key)
{
    setKey(key);
}

unsigned long long SimpleCrypt::configuredKey()
{
    const Settings settings(Utilities::getMainSettingsFilePath());
    const QVariant stored = settings.value(QLatin1String(KEY_SETTING));
    if (!stored.isValid())
        return DEFAULT_KEY;
    bool ok = false;
    const unsigned long long key = stored.toString().trimmed().toULongLong(&ok);
    if (!ok) {
        qWarning() << "The password cipher key setting is not a usable number; the built-in default applies.";
        return DEFAULT_KEY;
    }
    return key;
}

void SimpleCrypt::setKey(unsigned long long key)
{
    m_key = key;
    // Lowest byte first, by shifting, so the order is the same on every host: key 0x0102 gives
    // bytes 2, 1 and six zeros.
    for (int i = 0; i < 8; ++i)
        m_keyBytes[i] = static_cast<char>(key >> (8 * i));
}

QString SimpleCrypt::encryptToString(const QString &plaintext) const
{
    return QString::fromLatin1(encryptToByteArray(plaintext.toUtf8()).toBase64());
}

QString SimpleCrypt::decryptToString(const QString &ciphertext) const
{
    return QString::fromUtf8(decryptToByteArray(QByteArray::fromBase64(ciphertext.toLatin1())));
}

QByteArray SimpleCrypt::encryptToByteArray(const QByteArray &plaintext) const
{
    char flags = ChecksumFlag;
    QByteArray payload = plaintext;
    // qCompress adds a length header, so short text often grows; it is then kept as it is and the
    // flag stays clear.
    const QByteArray compressed = qCompress(plaintext, 9);
    if (compressed.size() < plaintext.size()) {
        payload = compressed;
        flags |= CompressionFlag;
    }

    QByteArray body;
    body.reserve(payload.size() + 3);
    // Only there to make two encipherings of one text differ; no secrecy rests
    // on it.
    body.append(static_cast<char>(QRandomGenerator::global()->generate() & 0xff));
    const quint16 checksum = qChecksum(payload.constData(), static_cast<uint>(payload.size()), Qt::ChecksumIso3309);
    body.append(static_cast<char>(checksum >> 8));
    body.append(static_cast<char>(checksum & 0xff));
    body.append(payload);

    char last = 0;
    for (int i = 0; i < body.size(); ++i) {
        // Each output byte feeds the next, so the random first byte alters all that follow. With
        // key bytes 1, 2 and body 5, 7: 5^1^0 = 4, then 7^2^4 = 1.
        body[i] = static_cast<char>(body.at(i) ^ m_keyBytes[i % 8] ^ last);
        last = body.at(i);
    }

    QByteArray result;
    result.reserve(body.size() + 2);
    result.append(VERSION);
    result.append(flags);
    result.append(body);
    return result;
}

QByteArray SimpleCrypt::decryptToByteArray(const QByteArray &ciphertext) const
{
    // Version, flags and the random byte are the least a text can hold.
    if (ciphertext.size() < 3)
        return {};
    if (ciphertext.at(0) != VERSION) {
        qCritical() << "Decryption error. Invalid version or not a cyphertext.";
        return {};
    }
    const char flags = ciphertext.at(1);

    QByteArray body = ciphertext.mid(2);
    char previous = 0;
    for (int i = 0; i < body.size(); ++i) {
        // Kept before the overwrite, since the next round needs the enciphered byte, not the plain
        // one.
        const char enciphered = body.at(i);
        body[i] = static_cast<char>(enciphered ^ m_keyBytes[i % 8] ^ previous);
        previous = enciphered;
    }
    body.remove(0, 1);

    if (flags & ChecksumFlag) {
        if (body.size() < 2)
            return {};
        // Without the unsigned casts a signed low byte of 0x80 would turn 0x1280 into 0xFF80.
        const quint16 stored = static_cast<quint16>((static_cast<unsigned char>(body.at(0)) << 8)
                                                    | static_cast<unsigned char>(body.at(1)));
        body.remove(0, 2);
        if (stored != qChecksum(body.constData(), static_cast<uint>(body.size()), Qt::ChecksumIso3309))
            return {};
    } else if (flags & HashFlag) {
        if (body.size() < 20)
            return {};
        const QByteArray digest = body.left(20);
        body.remove(0, 20);
        if (digest != QCryptographicHash::hash(body, QCryptographicHash::Sha1))
            return {};
    }

    // Comes last because the checksum was taken over the compressed bytes.
    if (flags & CompressionFlag)
        body = qUncompress(body);
    return body;
}
