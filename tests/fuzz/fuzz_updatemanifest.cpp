// The update manifest ("update.xml") as both programs check it before they
// act on it (UpdateManifest::verify: signature, parse with UpdateXMLHandler,
// release channel, paths). Each input is signed here with a key the update
// settings name, so the checks past the signature see every input; the same
// input with a signature one bit off is checked too.
//
// Whatever the manifest: no crash; a bad signature is always refused; and a
// manifest that passes lists at least one file, names this build's branch
// and platform, and every file, link and link target it names stays inside
// the bundle's "Contents" folder (and is not the installed manifest's place).

#include "fuzzsupport.h"

#include <updateconstants.h>
#include <updatemanifest.h>
#include <updatexmlhandler.h>

#include <QDir>
#include <QSettings>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace {

EVP_PKEY *signingKey()
{
    static EVP_PKEY *key = [] {
        EVP_PKEY *made = nullptr;
        EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        FUZZ_CHECK(context && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_keygen(context, &made) == 1);
        EVP_PKEY_CTX_free(context);
        return made;
    }();
    return key;
}

QByteArray sign(const QByteArray &data)
{
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    FUZZ_CHECK(context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, signingKey()) == 1);
    FUZZ_CHECK(EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                              reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
               == 1);
    EVP_MD_CTX_free(context);
    return signature;
}

QString publicKeyText()
{
    unsigned char *der = nullptr;
    const int length = i2d_PUBKEY(signingKey(), &der);
    FUZZ_CHECK(length > 0);
    const QByteArray text = QByteArray(reinterpret_cast<const char *>(der), length).toBase64();
    OPENSSL_free(der);
    return QString::fromLatin1(text);
}

// Inside "Contents", whatever the path says: the folder itself is no file.
bool inside(const QString &path)
{
    return !path.contains(QChar(0))
        && QDir::cleanPath(QStringLiteral("/Contents") + path).startsWith(QLatin1String("/Contents/"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Core);
    QSettings settings(UpdateConstants::updateSettingsFilePath(), QSettings::IniFormat);
    settings.setValue(UpdateManifest::PUBLIC_KEY_PARAM, publicKeyText());
    settings.sync();
    FUZZ_CHECK(UpdateManifest::publicKey() == publicKeyText());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray manifest(reinterpret_cast<const char *>(data), int(size));
    const QByteArray signature = sign(manifest);

    QByteArray forged = signature;
    forged[int(size % 64)] = char(forged.at(int(size % 64)) ^ (1 << (size % 8)));
    UpdateXMLHandler refused;
    FUZZ_CHECK(!UpdateManifest::verify(manifest, forged, &refused));

    UpdateXMLHandler handler;
    if (!UpdateManifest::verify(manifest, signature, &handler))
        return 0;
    FUZZ_CHECK(!handler.getFilesInfo().isEmpty());
    FUZZ_CHECK(handler.branch() == UpdateConstants::getBranchName());
    FUZZ_CHECK(handler.platform() == UpdateManifest::platformName());
    const QMap<QString, QString> &files = handler.getFilesInfo();
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        FUZZ_CHECK(inside(it.key()) && it.key() != UpdateManifest::installedManifestEntry());
    const QMap<QString, QString> links = handler.getLinks();
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        FUZZ_CHECK(inside(it.key()) && inside(it.value()) && it.key() != UpdateManifest::installedManifestEntry());
    return 0;
}
