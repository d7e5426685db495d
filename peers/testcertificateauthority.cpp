/*
 * Builds a certificate authority and a server certificate signed by it, both held in memory
 * through OpenSSL. The constructor makes two key pairs and passes them through one certificate
 * routine, first self-signed for the authority, then signed with the authority's key. An OpenSSL
 * failure on the way leaves a null pointer behind, which isValid() reports and the PEM getters
 * turn into an empty string. Callers should therefore check isValid() before they use the borrowed
 * pointers.
 */
#include "testcertificateauthority.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>

namespace {

struct X509Deleter {
    void operator()(X509 *x) const { X509_free(x); }
};
struct KeyDeleter {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;

KeyPtr makeKey()
{
    // P-256 keys take microseconds to make, unlike RSA, which matters when
    // every test process builds its own authority.
    return KeyPtr(EVP_EC_gen("P-256"));
}

bool setRandomSerial(X509 *cert)
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    bytes[0] &= 0x7f; // keep the serial positive
    BIGNUM *bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    if (!bn)
        return false;
    // The number is written into the certificate's own serial object, so the result is only
    // checked for null and must not be freed.
    const bool ok = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
    BN_free(bn);
    return ok;
}

// Text values such as "hash" or "keyid:always" are worked out from the certificates in the
// context, so the subject's key and the issuer's key identifier must be in place before the call.
bool addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    // X509_add_ext stores a copy, so ours is freed whether or not it succeeded.
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// With a null issuer the certificate signs itself with key, and issuerKey is not used; otherwise
// key is only the subject's key and issuerKey signs.
X509Ptr makeCertificate(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey)
{
    X509Ptr cert(X509_new());
    // Versions count from zero, so 2 means X.509 v3, the first version that may carry extensions.
    if (!cert || X509_set_version(cert.get(), 2) != 1 || !setRandomSerial(cert.get()))
        return nullptr;
    // A little slack before now covers clocks that disagree by a few minutes.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 30);
    if (X509_set_pubkey(cert.get(), key) != 1)
        return nullptr;
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("Quorvane local peers"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName),
                               -1, -1, 0);
    X509 *signer = issuer ? issuer : cert.get();
    if (X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) != 1)
        return nullptr;

    bool ok = addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer) {
        ok = ok && addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always")
            && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE")
            && addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment")
            && addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth")
            && addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    } else {
        // With pathlen:0 the authority may sign server certificates but no further authority below
        // it.
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0")
            && addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    // X509_sign returns the signature's size, so zero is failure.
    if (!ok || X509_sign(cert.get(), issuer ? issuerKey : key, EVP_sha256()) == 0)
        return nullptr;
    return cert;
}

std::string toPem(X509 *cert)
{
    if (!cert)
        return {};
    BIO *bio = BIO_new(BIO_s_mem());
    if (!bio)
        return {};
    std::string pem;
    if (PEM_write_bio_X509(bio, cert) == 1) {
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        if (size > 0)
            pem.assign(data, static_cast<size_t>(size));
    }
    BIO_free(bio);
    return pem;
}

} // namespace

struct TestCertificateAuthority::Data {
    KeyPtr caKey;
    X509Ptr caCert;
    KeyPtr serverKey;
    X509Ptr serverCert;
};

TestCertificateAuthority::TestCertificateAuthority()
    : d(std::make_unique<Data>())
{
    d->caKey = makeKey();
    if (d->caKey)
        d->caCert = makeCertificate(d->caKey.get(), "Quorvane Test Authority", nullptr, nullptr);
    d->serverKey = makeKey();
    if (d->caCert && d->serverKey)
        d->serverCert = makeCertificate(d->serverKey.get(), "127.0.0.1", d->caCert.get(), d->caKey.get());
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

bool TestCertificateAuthority::isValid() const
{
    // caKey needs no check of its own: caCert is made only when that key exists.
    return d->caCert && d->serverCert && d->serverKey;
}

X509 *TestCertificateAuthority::serverCertificate() const
{
    return d->serverCert.get();
}

EVP_PKEY *TestCertificateAuthority::serverKey() const
{
    return d->serverKey.get();
}

std::string TestCertificateAuthority::caCertificatePem() const
{
    return toPem(d->caCert.get());
}

std::string TestCertificateAuthority::serverCertificatePem() const
{
    return toPem(d->serverCert.get());
}

std::string TestCertificateAuthority::serverKeyPem() const
{
    if (!d->serverKey)
        return {};
    BIO *bio = BIO_new(BIO_s_mem());
    if (!bio)
        return {};
    std::string pem;
    // No cipher and no passphrase are given, so the key comes out as unencrypted PEM.
    if (PEM_write_bio_PrivateKey(bio, d->serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        if (size > 0)
            pem.assign(data, static_cast<size_t>(size));
    }
    BIO_free(bio);
    return pem;
}

bool TestCertificateAuthority::writeCaCertificate(const std::string &path) const
{
    const std::string pem = caCertificatePem();
    // Without a certificate the file is left untouched, since opening it would truncate it.
    if (pem.empty())
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << pem;
    // The flush pushes buffered bytes out first, so a late write error or a failed open also gives
    // false.
    return static_cast<bool>(out.flush());
}
