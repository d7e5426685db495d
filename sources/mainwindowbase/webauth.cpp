/*
 * Checks a user name and password against a salted hash in the main settings file, without asking
 * a server. setCredentials() makes a salt, derives the hash and stores both as Base64 text;
 * authenticate() reads them back, derives a hash from the typed password with the stored salt and
 * compares the two. Both go through passwordHash(), so a change to its iteration count, digest or
 * length makes the stored hashes useless until the credentials are set again.
 */
#include "webauth.h"

#include "networkcookiejar.h"
#include "signinresult.h"
#include "userinfo.h"

#include <settings.h>
#include <utilities.h>

#include <QDebug>
#include <QNetworkAccessManager>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr int saltSize = 16;
constexpr int hashSize = 32;

// Returns hashSize bytes, or an empty array when OpenSSL reports a failure; both callers check for
// that, so a failed derivation is neither stored nor accepted.
QByteArray passwordHash(const QString &password, const QByteArray &salt)
{
    const QByteArray secret = password.toUtf8();
    QByteArray hash(hashSize, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), secret.size(), reinterpret_cast<const unsigned char *>(salt.constData()),
                          salt.size(), WebAuth::hashIterations, EVP_sha256(), hash.size(),
                          reinterpret_cast<unsigned char *>(hash.data()))
        != 1)
        return QByteArray();
    return hash;
}

} // namespace

WebAuth::WebAuth(const QString &text, int number)
    : m_text(text)
    , m_number(number)
    , m_network(new QNetworkAccessManager(this))
    , m_cookieJar(new NetworkCookieJar)
{
    // The manager takes the jar as its child.
    m_network->setCookieJar(m_cookieJar);
    QDir dir = tmpDir();
    m_cookieJar->readCookies(dir);
}

WebAuth::~WebAuth() = default;

QDir WebAuth::tmpDir()
{
    return QDir(Utilities::getSaveLocation() + QStringLiteral("cookies"));
}

bool WebAuth::setCredentials(const QString &userName, const QString &password)
{
    QByteArray salt(saltSize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), salt.size()) != 1)
        return false;
    // Nothing is written until both the salt and the hash exist, so a failure of either leaves the
    // earlier pair in force.
    const QByteArray hash = passwordHash(password, salt);
    if (hash.isEmpty())
        return false;
    Settings settings(Utilities::getMainSettingsFilePath());
    settings.setValue(QLatin1String(userKey), userName);
    settings.setValue(QLatin1String(saltKey), QString::fromLatin1(salt.toBase64()));
    settings.setValue(QLatin1String(passwordHashKey), QString::fromLatin1(hash.toBase64()));
    return true;
}

// The two unnamed flags, remember and fresh, have no effect here: the password is checked at every
// call.
QString WebAuth::authenticate(const QString &userName, const QString &password, bool, bool)
{
    const Settings settings(Utilities::getMainSettingsFilePath());
    const QString user = settings.value(QLatin1String(userKey), QString()).toString();
    const QByteArray salt =
        QByteArray::fromBase64(settings.value(QLatin1String(saltKey), QString()).toString().toLatin1());
    const QByteArray expected =
        QByteArray::fromBase64(settings.value(QLatin1String(passwordHashKey), QString()).toString().toLatin1());

    bool accepted = false;
    // A stored hash that does not decode to exactly 32 bytes counts as not configured, which also
    // guarantees the length the comparison below reads.
    if (user.isEmpty() || salt.isEmpty() || expected.size() != hashSize) {
        qWarning().noquote() << QStringLiteral("Local sign-in is not configured (%1, %2 and %3 in the settings "
                                               "file); the attempt is refused")
                                    .arg(QLatin1String(userKey), QLatin1String(saltKey),
                                         QLatin1String(passwordHashKey));
    } else {
        // The hash is worked out for a wrong name too, so the answer takes as
        // long either way.
        const QByteArray actual = passwordHash(password, salt);
        // The size is tested first because an empty result of passwordHash() has no 32 bytes to
        // compare. CRYPTO_memcmp takes the same time wherever the first difference lies.
        const bool passwordMatches =
            actual.size() == hashSize && CRYPTO_memcmp(actual.constData(), expected.constData(), hashSize) == 0;
        accepted = passwordMatches && userName == user;
    }

    SignInResult *result = accepted ? new SignInResult(0, QString())
                                    : new SignInResult(1, tr("Wrong Username or Password"));
    emit requestFinished(result, new UserInfo);
    return QString();
}
