/*
 * Decides whether an update manifest may be acted on. verify runs its checks in order and stops at
 * the first that fails: the signature over the raw bytes, the parse, the branch and platform, then
 * paths, links and sizes. With the signature first, the XML reader sees only bytes the configured
 * key has signed. staysInsideOnDisk stands apart from verify, because it looks at the folders on
 * disk, which no signature can vouch for.
 */
#include "updatemanifest.h"

#include "updateconstants.h"
#include "updatexmlhandler.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

const QString UpdateManifest::SIGNATURE_SUFFIX = QStringLiteral(".sig");
const QString UpdateManifest::PUBLIC_KEY_PARAM = QStringLiteral("updatePublicKey");

namespace {
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Deleter through which unique_ptr frees the OpenSSL key, whichever return leaves the check.
struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};

bool hasParentComponent(const QString &path)
{
    // Whole components are compared, so "/a/../b" is caught while a name such as "/a/..b" passes.
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return true;
    }
    return false;
}

// Every proper ancestor of a manifest path, shortest first: "/a/b/c" gives
// "/a" and "/a/b".
QStringList ancestorsOf(const QString &path)
{
    QStringList result;
    // The search starts behind the leading slash: from 0 it would find that slash, and index 0
    // ends the loop before it begins. An entry directly at the top, such as "/a", has no
    // ancestors.
    int index = path.indexOf(QLatin1Char('/'), 1);
    while (index > 0) {
        result.append(path.left(index));
        index = path.indexOf(QLatin1Char('/'), index + 1);
    }
    return result;
}
}

QString UpdateManifest::installedManifestEntry()
{
    return QStringLiteral("/MacOS/") + UpdateConstants::UPDATE_FILENAME;
}

QString UpdateManifest::platformName()
{
    return UpdateConstants::FOLDER_URL.mid(1);
}

QString UpdateManifest::builtInPublicKey()
{
    return QStringLiteral(QUORVANE_UPDATE_PUBLIC_KEY);
}

QString UpdateManifest::publicKey()
{
    const QSettings settings(UpdateConstants::updateSettingsFilePath(), QSettings::IniFormat);
    // The fallback covers an absent entry only; a stored value, even an unusable one, is returned
    // and left to verifySignature to refuse.
    return settings.value(PUBLIC_KEY_PARAM, builtInPublicKey()).toString().trimmed();
}

QString UpdateManifest::checksumOf(const QByteArray &content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

bool UpdateManifest::verifySignature(const QByteArray &data, const QByteArray &signature, const QString &publicKey,
                                     QString *error)
{
    // Base64 decoding skips foreign characters and reports nothing; whether the text held a key
    // shows only when d2i_PUBKEY reads the bytes.
    const QByteArray der = QByteArray::fromBase64(publicKey.toLatin1());
    // d2i_PUBKEY moves the pointer it is given, hence a separate cursor instead of the array's own
    // data pointer.
    const auto *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    std::unique_ptr<EVP_PKEY, PkeyFree> key(d2i_PUBKEY(nullptr, &cursor, der.size()));
    // Pins the algorithm: a well-formed key of another type, such as RSA, is turned away here.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        setError(error, QStringLiteral("the configured update public key is not an Ed25519 key"));
        return false;
    }
    // An Ed25519 signature is 64 raw bytes, so a hex or base64 text of it fails here.
    if (signature.size() != 64) {
        setError(error, QStringLiteral("the signature is missing or malformed"));
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL also takes the
    // message for it in one call, not in pieces.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        setError(error, QStringLiteral("the signature check could not be set up"));
        return false;
    }
    const int result = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                                        size_t(signature.size()),
                                        reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    // OpenSSL returns 0 for a mismatch and may return a negative number for other errors, so only
    // exactly 1 counts as a match.
    if (result != 1) {
        setError(error, QStringLiteral("the signature does not match the manifest"));
        return false;
    }
    return true;
}

bool UpdateManifest::isContainedPath(const QString &path)
{
    // "/" alone names no entry, hence the minimum of two characters. A NUL is refused because
    // system calls that take C strings would end the path there.
    if (!path.startsWith(QLatin1Char('/')) || path.size() < 2 || path.contains(QChar(0)))
        return false;
    return !hasParentComponent(path);
}

// The containment loops come first: ancestorsOf, on which the last two loops rest, counts on the
// leading slash they establish.
bool UpdateManifest::checkPaths(const UpdateXMLHandler &manifest, QString *error)
{
    const QMap<QString, QString> &files = manifest.getFilesInfo();
    const QMap<QString, QString> links = manifest.getLinks();
    if (files.isEmpty()) {
        setError(error, QStringLiteral("the manifest lists no files"));
        return false;
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!isContainedPath(it.key())) {
            setError(error, QStringLiteral("file path leaves the bundle: ") + it.key());
            return false;
        }
    }
    for (auto it = links.cbegin(); it != links.cend(); ++it) {
        // The target is held to the same rule as the link's own path, so it has to be written from
        // "Contents" on: "/a/b" passes, the relative "b" or "../b" does not.
        if (!isContainedPath(it.key()) || !isContainedPath(it.value())) {
            setError(error, QStringLiteral("link leaves the bundle: ") + it.key() + QStringLiteral(" -> ") + it.value());
            return false;
        }
    }
    // The installed manifest is written last, from the signed bytes; an entry
    // of its own would overwrite it with other content.
    if (files.contains(installedManifestEntry()) || links.contains(installedManifestEntry())) {
        setError(error, QStringLiteral("the manifest lists its own place ") + installedManifestEntry());
        return false;
    }
    const QMap<QString, qint64> sizes = manifest.getSizes();
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it) {
        // The XML handler stores -1 for a size it could not read. Zero is allowed, for an empty
        // file.
        if (it.value() < 0) {
            setError(error, QStringLiteral("file size is not a number: ") + it.key());
            return false;
        }
    }
    // Something placed below one of the manifest's own links would be written
    // through that link.
    auto belowLink = [&links](const QString &path) {
        // Only proper ancestors are looked up, so a link does not lie below itself: with a link at
        // "/a", the path "/a/b/c" is caught through "/a", while "/a" passes.
        const QStringList ancestors = ancestorsOf(path);
        for (const QString &ancestor : ancestors) {
            if (links.contains(ancestor))
                return true;
        }
        return false;
    };
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (belowLink(it.key())) {
            setError(error, QStringLiteral("file lies below a link: ") + it.key());
            return false;
        }
    }
    for (auto it = links.cbegin(); it != links.cend(); ++it) {
        if (belowLink(it.key())) {
            setError(error, QStringLiteral("link lies below a link: ") + it.key());
            return false;
        }
    }
    return true;
}

bool UpdateManifest::checkChannel(const UpdateXMLHandler &manifest, QString *error)
{
    // A missing attribute reads as an empty text, which would match a build whose own branch name
    // is empty, so presence is tested on its own.
    if (!manifest.hasBranch() || !manifest.hasPlatform()) {
        setError(error, QStringLiteral("the manifest names no branch or platform"));
        return false;
    }
    if (manifest.branch() != UpdateConstants::getBranchName() || manifest.platform() != platformName()) {
        setError(error, QStringLiteral("the manifest belongs to branch \"%1\" on \"%2\", not \"%3\" on \"%4\"")
                            .arg(manifest.branch(), manifest.platform(), UpdateConstants::getBranchName(), platformName()));
        return false;
    }
    return true;
}

bool UpdateManifest::staysInsideOnDisk(const QString &contentsPath, const QString &path)
{
    if (!isContainedPath(path))
        return false;
    const QStringList ancestors = ancestorsOf(path);
    for (const QString &ancestor : ancestors) {
        // The link itself is examined, so one with a missing target counts too, while a folder
        // that does not exist yet passes. The answer holds for the moment of the call, so ask
        // right before touching the path.
        if (QFileInfo(contentsPath + ancestor).isSymLink())
            return false;
    }
    return true;
}

bool UpdateManifest::verify(const QByteArray &data, const QByteArray &signature, UpdateXMLHandler *manifest,
                            QString *error)
{
    if (!verifySignature(data, signature, publicKey(), error))
        return false;
    if (!manifest->parse(data)) {
        setError(error, QStringLiteral("the manifest cannot be read: ") + manifest->errorString());
        return false;
    }
    return checkChannel(*manifest, error) && checkPaths(*manifest, error);
}
