#pragma once

#include <QByteArray>
#include <QString>

class UpdateXMLHandler;

// The checks every manifest from the update repository passes before either
// program acts on it, so that downloaded code is never installed unchecked:
// an Ed25519 detached signature ("update.xml.sig") made with the publisher's
// key, a clean parse, the release channel (branch and platform) this build
// follows, at least one file, and only paths that stay inside the bundle's
// "Contents" folder. File checksums are SHA-256 of the content; a file's
// "size" bounds what its download may bring.
class UpdateManifest
{
public:
    UpdateManifest() = delete;

    // Appended to the manifest's name and URL to find its detached signature.
    static const QString SIGNATURE_SUFFIX;
    // Key in the update settings file holding the publisher's public key:
    // base64 of the DER SubjectPublicKeyInfo, as "openssl pkey -pubout" prints it.
    static const QString PUBLIC_KEY_PARAM;

    // Bounds on what the repository may send. A manifest that gives no size
    // for a file (one written before sizes were) allows this much for it.
    static constexpr qint64 MANIFEST_LIMIT = 16 * 1024 * 1024;
    static constexpr qint64 SIGNATURE_LIMIT = 4096;
    static constexpr qint64 UNSIZED_FILE_LIMIT = qint64(512) * 1024 * 1024;

    // The installed manifest's own place in the bundle, "/MacOS/update.xml";
    // a manifest may not list it.
    static QString installedManifestEntry();
    // The platform name manifests carry: FOLDER_URL without its "/".
    static QString platformName();

    static QString builtInPublicKey();
    // The key from the update settings file, read anew on every call, or the
    // built-in one.
    static QString publicKey();

    // Lower-case hex SHA-256 of a file's content: the manifest's checksum text.
    static QString checksumOf(const QByteArray &content);

    static bool verifySignature(const QByteArray &data, const QByteArray &signature, const QString &publicKey,
                                QString *error = nullptr);

    // A manifest path (file, link or link target): begins with "/" and has no
    // "." or ".." component, so that Contents + path names a place inside.
    static bool isContainedPath(const QString &path);

    // The manifest's paths, files and links, all stay inside "Contents", none
    // lies below one of its own links, none is the installed manifest's own
    // place, every size given is a number, and it lists at least one file.
    static bool checkPaths(const UpdateXMLHandler &manifest, QString *error = nullptr);

    // The manifest names this build's branch and platform, so another
    // channel's release, however well signed, is not installed here.
    static bool checkChannel(const UpdateXMLHandler &manifest, QString *error = nullptr);

    // No folder between contentsPath and contentsPath + path is a symbolic
    // link on disk, so nothing written or deleted at that path can land
    // outside the bundle. The entry itself may be a link.
    static bool staysInsideOnDisk(const QString &contentsPath, const QString &path);

    // Signature, parse, channel and path rules in one: true when the repository's
    // manifest may be acted on; the handler then holds it.
    static bool verify(const QByteArray &data, const QByteArray &signature, UpdateXMLHandler *manifest,
                       QString *error = nullptr);
};
