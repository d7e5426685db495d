/*
 * Builds the on-disk world that updater tests run in and reads back what an update did to it.
 * UpdateFixture::create lays out an installed tree, a release tree and a staging folder;
 * stageUpdater and then startStagedUpdater run the built updater from that folder. The programs in
 * both trees are shell stubs that report their launch through a record file named in the
 * environment, which stubRecord polls. The free functions supply keys, settings, files and tree
 * snapshots. A failed setup step in the key, file, link or manifest code ends the run with qFatal,
 * so a test does not go on with half a fixture.
 */
#include "updatetestsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>

#include <updateconstants.h>
#include <updatemanifest.h>
#include <updaterepositorybuilder.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <unistd.h>

namespace UpdateTestSupport {

// Reads the environment on each call; an unset variable gives an empty string.
QString buildSigningKey()
{
    return QString::fromLocal8Bit(qgetenv("QUORVANE_UPDATE_SIGNING_KEY"));
}

// Writes the private key as unencrypted PEM into the folder, which must already exist, and returns
// the public key as base64 of its DER SubjectPublicKeyInfo. For Ed25519 that is 44 bytes, so 60
// characters on one line.
KeyPair generateKeyPair(const QString &folder)
{
    KeyPair pair;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY *key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key) != 1)
        qFatal("Ed25519 key generation failed");
    EVP_PKEY_CTX_free(ctx);

    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char *pem = nullptr;
    // The pointer refers to the BIO's own buffer, so the file has to be written before BIO_free.
    const long pemSize = BIO_get_mem_data(bio, &pem);
    pair.privateKeyPath = folder + QStringLiteral("/test-signing-key.pem");
    QFile file(pair.privateKeyPath);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the test key");
    file.write(pem, pemSize);
    file.close();
    BIO_free(bio);

    unsigned char *der = nullptr;
    // Passing a null pointer makes OpenSSL allocate the buffer, which is why OPENSSL_free releases
    // it once the bytes are encoded.
    const int derSize = i2d_PUBKEY(key, &der);
    pair.publicKey = QString::fromLatin1(QByteArray(reinterpret_cast<char *>(der), derSize).toBase64());
    OPENSSL_free(der);
    EVP_PKEY_free(key);
    return pair;
}

// Root and path are simply joined, so the path must start with a slash. Missing parent folders are
// made and an existing file is replaced; a short write counts as a failure.
void writeFile(const QString &root, const QString &path, const QByteArray &content, QFile::Permissions mode)
{
    const QString full = root + path;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(full));
    file.close();
    // Set explicitly after writing, so the mode depends neither on the umask nor on a file that
    // was there before.
    QFile::setPermissions(full, mode);
}

// This is 0755. Qt keeps separate bits for the owner and the current user, so both are set.
QFile::Permissions executableMode()
{
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
        | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
}

// The target is given relative to root but stored as an absolute path, so the link keeps pointing
// into this root even if the tree is copied. QFile::link does not overwrite, so an existing entry
// at the path is fatal.
void makeLink(const QString &root, const QString &path, const QString &target)
{
    QDir().mkpath(QFileInfo(root + path).absolutePath());
    if (!QFile::link(root + target, root + path))
        qFatal("cannot link %s", qPrintable(root + path));
}

// A file that is missing or cannot be opened gives the same empty result as an empty file;
// stubRecord relies on this when its wait runs out.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The script writes the tag and then each argument on its own line: tag v2 started with a and b
// records v2, a, b. It writes to a .part file and renames it, so a polling reader never sees half
// a record. The tag sits in single quotes in the script and must not contain one.
QByteArray stubProgram(const QString &tag)
{
    return "#!/bin/sh\nprintf '%s\\n' '" + tag.toUtf8() + "' \"$@\" > \"$QV_STUB_RECORD.part\"\n"
           "mv \"$QV_STUB_RECORD.part\" \"$QV_STUB_RECORD\"\n";
}

// Maps each entry's path below root to its kind and content, so two snapshots can be compared
// directly. With root /t/a, the file /t/a/MacOS/x gets the key /MacOS/x. Hidden entries and
// dangling links are included.
QMap<QString, QString> snapshot(const QString &root)
{
    QMap<QString, QString> result;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = path.mid(root.size());
        // Links are tested first because isDir follows them: a link to a folder, such as
        // Frameworks/Current, would otherwise be recorded as a folder. The iterator does not
        // descend into such links.
        if (info.isSymLink()) {
            result.insert(relative, QStringLiteral("link ") + info.symLinkTarget());
        } else if (info.isDir()) {
            result.insert(relative, QStringLiteral("dir"));
        } else {
            // The mode is Qt's flag value in hex, so a 0755 file owned by the current user shows
            // as 7755. A change of mode alone therefore shows up as a difference.
            result.insert(relative, QStringLiteral("file %1 %2")
                                        .arg(int(info.permissions()), 0, 16)
                                        .arg(UpdateManifest::checksumOf(readFile(path))));
        }
    }
    return result;
}

// Gives the opening tag only; the caller adds the entries and the closing tag. The values are
// inserted without XML escaping.
QByteArray rootElement(const QByteArray &version)
{
    return "<files version=\"" + version + "\" branch=\"" + UpdateConstants::getBranchName().toUtf8()
        + "\" platform=\"" + UpdateManifest::platformName().toUtf8() + "\">";
}

// QSettings writes its changes out when it is destroyed, so the value is on disk when this
// returns. Other keys in the file are kept.
static void setUpdateSetting(const QString &key, const QVariant &value)
{
    const QString path = UpdateConstants::updateSettingsFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(key, value);
}

void setUpdateUrl(const QString &url)
{
    setUpdateSetting(QStringLiteral("updateURL"), url);
}

void setPublicKeySetting(const QString &key)
{
    setUpdateSetting(UpdateManifest::PUBLIC_KEY_PARAM, key);
}

// Deletes the whole file, dropping the URL and the public key together.
void clearUpdateSettings()
{
    QFile::remove(UpdateConstants::updateSettingsFilePath());
}

// Ownership moves to MessagePresenter; the returned pointer only lets the test read the recorded
// boxes and must not be deleted or used after the presenter is gone.
RecordingPresenter *RecordingPresenter::install()
{
    auto presenter = std::make_unique<RecordingPresenter>();
    RecordingPresenter *raw = presenter.get();
    MessagePresenter::install(std::move(presenter));
    return raw;
}

// Shows nothing and answers at once, so a test never blocks on a dialog. The answer is the default
// button, or Ok when the caller named none.
QMessageBox::StandardButton RecordingPresenter::show(Kind kind, QWidget *, const QString &title, const QString &text,
                                                     QMessageBox::StandardButtons,
                                                     QMessageBox::StandardButton defaultButton)
{
    boxes.append({kind, title, text});
    return defaultButton == QMessageBox::NoButton ? QMessageBox::Ok : defaultButton;
}

// Sets the paths first, since every later step builds on them. The two trees differ on purpose:
// libcore.so changes content and goes from 0750 to 0755, old.txt disappears, kind turns from file
// to link, linked.so from link to file, added.txt and helper are new, and same.txt stays as it
// was.
void UpdateFixture::create(const QString &rootFolder)
{
    root = rootFolder;
    const QString bundle = UpdateConstants::getBundleName();
    contents = root + QStringLiteral("/install/") + bundle + QStringLiteral("/Contents");
    tempFolder = root + QStringLiteral("/stage");
    stageMacOS = tempFolder + QLatin1Char('/') + bundle + QStringLiteral("/Contents/MacOS");
    release = root + QStringLiteral("/release/Contents");
    repository = root + QStringLiteral("/repository");
    record = root + QStringLiteral("/stub-record.txt");
    QDir().mkpath(stageMacOS);
    QDir().mkpath(repository);

    const QFile::Permissions privateExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
        | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup;
    writeFile(contents, QStringLiteral("/MacOS/Quorvane"), stubProgram(QStringLiteral("v1")), executableMode());
    writeFile(contents, QStringLiteral("/MacOS/libcore.so"), "core 1", privateExecutable);
    writeFile(contents, QStringLiteral("/MacOS/Resources/qml/Main.qml"), "Item { /* 1 */ }");
    writeFile(contents, QStringLiteral("/MacOS/Resources/same.txt"), "unchanged");
    writeFile(contents, QStringLiteral("/MacOS/Resources/old.txt"), "dropped by the next release");
    writeFile(contents, QStringLiteral("/MacOS/Resources/kind"), "a file that becomes a link");
    makeLink(contents, QStringLiteral("/MacOS/linked.so"), QStringLiteral("/MacOS/libcore.so"));
    writeFile(contents, QStringLiteral("/Frameworks/A/lib"), "framework");
    makeLink(contents, QStringLiteral("/Frameworks/Current"), QStringLiteral("/Frameworks/A"));
    QString error;
    // Runs after the installed files are in place, because the manifest is made from that tree.
    if (!UpdateRepositoryBuilder::writeManifest(contents, QStringLiteral("2.1.5588"),
                                                contents + QStringLiteral("/MacOS/update.xml"), &error))
        qFatal("installed manifest: %s", qPrintable(error));

    writeFile(release, QStringLiteral("/MacOS/Quorvane"), stubProgram(QStringLiteral("v2")), executableMode());
    writeFile(release, QStringLiteral("/MacOS/libcore.so"), "core 2", executableMode());
    writeFile(release, QStringLiteral("/MacOS/Resources/qml/Main.qml"), "Item { /* 2 */ }");
    writeFile(release, QStringLiteral("/MacOS/Resources/same.txt"), "unchanged");
    makeLink(release, QStringLiteral("/MacOS/Resources/kind"), QStringLiteral("/MacOS/Resources/same.txt"));
    writeFile(release, QStringLiteral("/MacOS/linked.so"), "a link that became a file");
    writeFile(release, QStringLiteral("/MacOS/Resources/new/added.txt"), "new in 2");
    writeFile(release, QStringLiteral("/MacOS/tools/helper"), "#!/bin/sh\n", executableMode());
    writeFile(release, QStringLiteral("/Frameworks/A/lib"), "framework");
    makeLink(release, QStringLiteral("/Frameworks/Current"), QStringLiteral("/Frameworks/A"));

    writeHandOver();
    // Set in the test's own environment, from which startStagedUpdater builds that of the updater.
    qputenv("QV_STUB_RECORD", QFile::encodeName(record));
}

void UpdateFixture::writeHandOver()
{
    // One line without a line end, as the main program writes it.
    writeFile(stageMacOS, UpdateConstants::UPDATER_INI_FILENAME, QFile::encodeName(contents));
}

// QFile::copy refuses to overwrite, so an earlier copy is removed first. The copy keeps the
// permissions of the built file and so stays executable.
bool UpdateFixture::stageUpdater() const
{
    const QString built = qEnvironmentVariable("QUORVANE_MACOS_DIR") + QStringLiteral("/Updater");
    const QString staged = stageMacOS + QStringLiteral("/Updater");
    QFile::remove(staged);
    return QFile::copy(built, staged);
}

// Only starts the process; the caller has to wait for it. Its output goes to the test's own output
// and cannot be read from the QProcess.
void UpdateFixture::startStagedUpdater(QProcess &process, const QString &messageFile,
                                       const QProcessEnvironment &extra) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVANE_UPDATER_MESSAGES"), messageFile);
    // Inserted last, so the caller's values win over inherited ones and over the message file.
    environment.insert(extra);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString updater = stageMacOS + QStringLiteral("/Updater");
    // Root bypasses file permission checks, which would make tests with unwritable folders
    // meaningless. Dropping these two capabilities from the bounding set makes the checks apply to
    // the updater too.
    if (::geteuid() == 0) {
        process.start(QStringLiteral("setpriv"),
                      {QStringLiteral("--bounding-set"), QStringLiteral("-dac_override,-dac_read_search"), updater});
    } else {
        process.start(updater, QStringList());
    }
}

// Waits until the record exists or the time is up, then returns its lines, tag first; an empty
// list means no stub reported. A wait of 0 reads at once. The record is not deleted here, so one
// from an earlier launch is returned immediately.
QStringList UpdateFixture::stubRecord(int waitMsecs) const
{
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(record) && clock.elapsed() < waitMsecs)
        QTest::qWait(50);
    const QString text = QString::fromUtf8(readFile(record));
    return text.isEmpty() ? QStringList() : text.trimmed().split(QLatin1Char('\n'));
}

QByteArray UpdateFixture::installedManifest() const
{
    return readFile(contents + QStringLiteral("/MacOS/update.xml"));
}

} // namespace UpdateTestSupport
