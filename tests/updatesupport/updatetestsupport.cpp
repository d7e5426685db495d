#include "updatetestsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>

#include <updateconstants.h>
#include <updatemanifest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace UpdateTestSupport {

QString buildSigningKey()
{
    return QString::fromLocal8Bit(qgetenv("QUORVANE_UPDATE_SIGNING_KEY"));
}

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
    const long pemSize = BIO_get_mem_data(bio, &pem);
    pair.privateKeyPath = folder + QStringLiteral("/test-signing-key.pem");
    QFile file(pair.privateKeyPath);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the test key");
    file.write(pem, pemSize);
    file.close();
    BIO_free(bio);

    unsigned char *der = nullptr;
    const int derSize = i2d_PUBKEY(key, &der);
    pair.publicKey = QString::fromLatin1(QByteArray(reinterpret_cast<char *>(der), derSize).toBase64());
    OPENSSL_free(der);
    EVP_PKEY_free(key);
    return pair;
}

void writeFile(const QString &root, const QString &path, const QByteArray &content, QFile::Permissions mode)
{
    const QString full = root + path;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(full));
    file.close();
    QFile::setPermissions(full, mode);
}

QFile::Permissions executableMode()
{
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
        | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
}

void makeLink(const QString &root, const QString &path, const QString &target)
{
    QDir().mkpath(QFileInfo(root + path).absolutePath());
    if (!QFile::link(root + target, root + path))
        qFatal("cannot link %s", qPrintable(root + path));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QByteArray stubProgram(const QString &tag)
{
    return "#!/bin/sh\nprintf '%s\\n' '" + tag.toUtf8() + "' \"$@\" > \"$QV_STUB_RECORD.part\"\n"
           "mv \"$QV_STUB_RECORD.part\" \"$QV_STUB_RECORD\"\n";
}

QMap<QString, QString> snapshot(const QString &root)
{
    QMap<QString, QString> result;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = path.mid(root.size());
        if (info.isSymLink()) {
            result.insert(relative, QStringLiteral("link ") + info.symLinkTarget());
        } else if (info.isDir()) {
            result.insert(relative, QStringLiteral("dir"));
        } else {
            result.insert(relative, QStringLiteral("file %1 %2")
                                        .arg(int(info.permissions()), 0, 16)
                                        .arg(UpdateManifest::checksumOf(readFile(path))));
        }
    }
    return result;
}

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

void clearUpdateSettings()
{
    QFile::remove(UpdateConstants::updateSettingsFilePath());
}

RecordingPresenter *RecordingPresenter::install()
{
    auto presenter = std::make_unique<RecordingPresenter>();
    RecordingPresenter *raw = presenter.get();
    MessagePresenter::install(std::move(presenter));
    return raw;
}

QMessageBox::StandardButton RecordingPresenter::show(Kind kind, QWidget *, const QString &title, const QString &text,
                                                     QMessageBox::StandardButtons,
                                                     QMessageBox::StandardButton defaultButton)
{
    boxes.append({kind, title, text});
    return defaultButton == QMessageBox::NoButton ? QMessageBox::Ok : defaultButton;
}

} // namespace UpdateTestSupport
