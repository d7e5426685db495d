#pragma once

#include <memory>
#include <string>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

// A throw-away certificate authority and one server certificate it signed,
// made fresh in memory for every run, so no private key ever sits in the
// source tree. The server certificate names 127.0.0.1 and localhost: the
// peers only ever listen on loopback. Clients trust the authority through its
// PEM text (for the program: a file named by the "extraCaFile" setting).
class TestCertificateAuthority
{
public:
    TestCertificateAuthority();
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority &) = delete;
    TestCertificateAuthority &operator=(const TestCertificateAuthority &) = delete;

    bool isValid() const;

    // Borrowed pointers, valid as long as this object lives.
    X509 *serverCertificate() const;
    EVP_PKEY *serverKey() const;

    std::string caCertificatePem() const;
    std::string serverCertificatePem() const;
    // The server certificate's private key, for servers that take keys as
    // PEM text (Qt's); kept in memory only.
    std::string serverKeyPem() const;

    // Writes the authority's certificate (never a key) to the file.
    bool writeCaCertificate(const std::string &path) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};
