/*
 * Turns a bundle's folder tree into an XML manifest, and a manifest into a repository of
 * compressed files with a detached signature. The tree is walked only to make the manifest; the
 * repository is then built from the paths the manifest lists, so a ready-made manifest can take
 * the same route. The compressed files are written first, then the manifest, then its signature.
 * The methods share no state: a failure comes back as false or an empty byte array, with the
 * reason in the optional error string.
 */
#include "updaterepositorybuilder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QXmlStreamWriter>

#include <updateconstants.h>
#include <updatemanifest.h>
#include <updatexmlhandler.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {
// Callers may pass no error string, so the null test is made here once for all of them.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Expects a path as manifestFor() cuts it, starting with "/" at the bundle's root. The manifest
// and its signature cannot be listed, since writing them would change what the manifest describes.
// "/updtemp" is matched whole or with a following slash, so a file "/updtemp2" is still listed.
// UPDATER_INI_FILENAME is joined without a slash, so the match relies on that constant starting
// with one.
bool isLeftOut(const QString &path)
{
    const QString macos = QStringLiteral("/MacOS/");
    return path == macos + UpdateConstants::UPDATE_FILENAME
        || path == macos + UpdateConstants::UPDATE_FILENAME + UpdateManifest::SIGNATURE_SUFFIX
        || path == QStringLiteral("/MacOS") + UpdateConstants::UPDATER_INI_FILENAME
        || path == QStringLiteral("/updtemp") || path.startsWith(QStringLiteral("/updtemp/"));
}

// The link's target as a path below root ("/..."), or empty when it points
// elsewhere.
QString targetInside(const QString &root, const QString &canonicalRoot, const QString &linkPath)
{
    // symLinkTarget() gives an absolute path; cleaning it folds any ".." first, so that
    // "/b/Contents/../x" is compared as "/b/x" and does not pass as inside.
    const QString target = QDir::cleanPath(QFileInfo(linkPath).symLinkTarget());
    // A link may name its target through the root as given or through the root's real path, so
    // both are tried. An empty base is skipped because every absolute path would match it.
    for (const QString &base : {root, canonicalRoot}) {
        // The added slash keeps "/b/Contents2/x" from matching the root "/b/Contents". The slash
        // stays in the result: "/b/Contents/MacOS/a" gives "/MacOS/a".
        if (!base.isEmpty() && target.startsWith(base + QLatin1Char('/')))
            return target.mid(base.size());
    }
    return QString();
}

struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
}

UpdateRepositoryBuilder::Channel UpdateRepositoryBuilder::Channel::current()
{
    return {UpdateConstants::getBranchName(), UpdateManifest::platformName()};
}

// An empty result means failure and nothing else: even an empty folder gives a document with its
// root element. Callers rely on this and test isEmpty().
QByteArray UpdateRepositoryBuilder::manifestFor(const QString &contentsPath, const QString &version, QString *error,
                                                const Channel &channel)
{
    const QString root = QDir::cleanPath(QDir(contentsPath).absolutePath());
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (!QFileInfo(root).isDir()) {
        setError(error, QStringLiteral("not a folder: ") + root);
        return QByteArray();
    }

    // A link has a target, an empty checksum and size -1; a regular file has a checksum and a size
    // but no target. Size 0 is a real value, that of an empty file, so -1 marks "none".
    struct Entry {
        QString path;
        QString checksum;
        QString linkTarget;
        bool executable = false;
        qint64 size = -1;
    };
    QList<Entry> entries;
    // Hidden brings in dot files, which would otherwise be missing without notice. Links to
    // folders are not followed, so what lies behind them is not listed a second time.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString absolute = it.next();
        const QFileInfo info = it.fileInfo();
        const QString path = absolute.mid(root.size());
        // Skipping a folder here does not stop the iterator from entering it, which is why
        // isLeftOut() also matches the paths below "/updtemp".
        if (isLeftOut(path))
            continue;
        // Must come before isFile(), which follows links and would record a linked file as a
        // regular one. Folders match neither branch, so an empty folder leaves no trace in the
        // manifest.
        if (info.isSymLink()) {
            const QString target = targetInside(root, canonicalRoot, absolute);
            if (target.isEmpty()) {
                setError(error, QStringLiteral("link points outside the bundle: ") + absolute);
                return QByteArray();
            }
            entries.append({path, QString(), target, false, -1});
        } else if (info.isFile()) {
            QFile file(absolute);
            if (!file.open(QIODevice::ReadOnly)) {
                setError(error, QStringLiteral("cannot read ") + absolute + QStringLiteral(": ") + file.errorString());
                return QByteArray();
            }
            // Checksum and size are both taken from these bytes, so they agree even if the file
            // changes after the directory was read.
            const QByteArray content = file.readAll();
            entries.append({path, UpdateManifest::checksumOf(content), QString(), info.permission(QFile::ExeOwner),
                            qint64(content.size())});
        }
    }
    // The iterator's order depends on the file system. QString's operator< compares by character
    // code, so the result does not vary with the locale either.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.path < b.path; });

    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("files"));
    writer.writeAttribute(QStringLiteral("version"), version);
    writer.writeAttribute(QStringLiteral("branch"), channel.branch);
    writer.writeAttribute(QStringLiteral("platform"), channel.platform);
    for (const Entry &entry : qAsConst(entries)) {
        writer.writeEmptyElement(QStringLiteral("file"));
        writer.writeAttribute(QStringLiteral("path"), entry.path);
        writer.writeAttribute(QStringLiteral("checksum"), entry.checksum);
        if (!entry.linkTarget.isEmpty())
            writer.writeAttribute(QStringLiteral("linktarget"), entry.linkTarget);
        if (entry.executable)
            writer.writeAttribute(QStringLiteral("executable"), QStringLiteral("1"));
        if (entry.size >= 0)
            writer.writeAttribute(QStringLiteral("size"), QString::number(entry.size));
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

// Returns the raw signature bytes, or an empty array on failure.
QByteArray UpdateRepositoryBuilder::sign(const QByteArray &data, const QString &privateKeyPath, QString *error)
{
    QFile keyFile(privateKeyPath);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot read the signing key ") + privateKeyPath);
        return QByteArray();
    }
    const QByteArray pem = keyFile.readAll();
    // The BIO reads straight from pem's memory without copying it, so pem must outlive it;
    // declared earlier, pem is destroyed later.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), pem.size()), &BIO_free);
    std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        setError(error, QStringLiteral("not an Ed25519 private key: ") + privateKeyPath);
        return QByteArray();
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // An Ed25519 signature is 64 bytes long. length goes in as the room available and comes back
    // as the bytes written.
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    // No digest is named because Ed25519 does its own hashing and OpenSSL refuses one here. It
    // also signs in a single call, so the whole data must be in memory.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                          reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
            != 1) {
        setError(error, QStringLiteral("signing failed"));
        return QByteArray();
    }
    signature.resize(int(length));
    return signature;
}

// QSaveFile writes to a temporary file that replaces the target only at commit(), so a failed
// write leaves the earlier file as it was. A folder that could not be made shows up as a failed
// open().
bool UpdateRepositoryBuilder::writeFile(const QString &path, const QByteArray &data, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        setError(error, QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
        return false;
    }
    return true;
}

bool UpdateRepositoryBuilder::buildRepository(const QString &contentsPath, const QString &repositoryPath,
                                              const QString &version, const QString &privateKeyPath,
                                              QString *error, const Channel &channel)
{
    const QByteArray manifest = manifestFor(contentsPath, version, error, channel);
    if (manifest.isEmpty())
        return false;
    return buildRepository(contentsPath, manifest, repositoryPath, privateKeyPath, error);
}

bool UpdateRepositoryBuilder::buildRepository(const QString &contentsPath, const QByteArray &manifest,
                                              const QString &repositoryPath, const QString &privateKeyPath,
                                              QString *error)
{
    UpdateXMLHandler handler;
    // Parsing comes before any writing, so an unreadable manifest leaves the repository untouched.
    if (!handler.parse(manifest)) {
        setError(error, QStringLiteral("manifest cannot be read: ") + handler.errorString());
        return false;
    }
    const QString root = QDir::cleanPath(QDir(contentsPath).absolutePath());
    const QString repository = QDir::cleanPath(QDir(repositoryPath).absolutePath());
    const QMap<QString, QString> &files = handler.getFilesInfo();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        // The path is joined to both the source and the repository folder, so one like "/../x"
        // would read and write outside them.
        if (!UpdateManifest::isContainedPath(it.key())) {
            setError(error, QStringLiteral("path leaves the bundle: ") + it.key());
            return false;
        }
        QFile file(root + it.key());
        if (!file.open(QIODevice::ReadOnly)) {
            setError(error, QStringLiteral("cannot read ") + file.fileName() + QStringLiteral(": ") + file.errorString());
            return false;
        }
        // qCompress() puts a four-byte length before the zlib data, so the reader needs
        // qUncompress() or must skip those bytes.
        if (!writeFile(repository + it.key() + QStringLiteral(".z"), qCompress(file.readAll()), error))
            return false;
    }
    // Written after the files, so a run that fails on one of them does not publish a manifest
    // naming files that are not there.
    const QString manifestPath = repository + QLatin1Char('/') + UpdateConstants::UPDATE_FILENAME;
    if (!writeFile(manifestPath, manifest, error))
        return false;
    const QString signaturePath = manifestPath + UpdateManifest::SIGNATURE_SUFFIX;
    if (privateKeyPath.isEmpty()) {
        // A signature left from an earlier run would belong to other manifest bytes.
        QFile::remove(signaturePath);
        return true;
    }
    // Signs the very bytes written above; a manifest formatted anew would not match the signature.
    const QByteArray signature = sign(manifest, privateKeyPath, error);
    return !signature.isEmpty() && writeFile(signaturePath, signature, error);
}

bool UpdateRepositoryBuilder::writeManifest(const QString &contentsPath, const QString &version,
                                            const QString &outputPath, QString *error, const Channel &channel)
{
    const QByteArray manifest = manifestFor(contentsPath, version, error, channel);
    if (manifest.isEmpty())
        return false;
    // An unchanged file keeps its modification time. If it is missing or unreadable, open() fails
    // and the write below goes ahead.
    QFile existing(outputPath);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == manifest)
        return true;
    // Not held open while writeFile() replaces it, which Windows would refuse.
    existing.close();
    return writeFile(outputPath, manifest, error);
}
