/*
 * Builds a throwaway certificate authority and a server certificate signed by it, then loads the
 * server's certificate and key into an SSL_CTX that scripted servers can share. The constructor
 * drives the helpers in a fixed order: both keys, the self-signed authority, then the server
 * certificate, which takes its issuer name and key identifier from the finished authority. The
 * authority's certificate goes to a PEM file for clients, while its private key stays in memory
 * and dies with the constructor. Checked OpenSSL failures become exceptions through `require`.
 */
#include "tests/support/test_tls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace testbed {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test TLS: ") + what);
}

// The context tells OpenSSL which certificates "hash" and "keyid" are computed from, so the
// subject's public key must be set before this runs.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "extension");
    // X509_add_ext stores a copy, at the end because of -1, so the extension is still ours to
    // free.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `commonName` and `key`, valid from an hour ago for a day; self-signed when
// no issuer is given.
Certificate makeCertificate(const char* commonName, EVP_PKEY* key, long serial, X509* issuer,
                            EVP_PKEY* issuerKey)
{
    Certificate certificate(X509_new());
    require(certificate != nullptr, "X509_new");
    X509* cert = certificate.get();
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24L * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    // On the authority this must exist before a server certificate is made, because "keyid" below
    // copies it from the issuer.
    addExtension(cert, signer, NID_subject_key_identifier, "hash");
    if (!issuer) {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, signer, NID_authority_key_identifier, "keyid");
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert, signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:127.0.0.2");
    }
    // Signing comes last because the signature covers all fields and extensions set above.
    // X509_sign returns the signature's length, hence the test for more than 0.
    require(X509_sign(cert, issuer ? issuerKey : key, EVP_sha256()) > 0, "X509_sign");
    return certificate;
}

std::string pem(X509* certificate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    require(bio && PEM_write_bio_X509(bio, certificate) == 1, "PEM");
    char* data = nullptr;
    // `data` points into the BIO's own buffer without a terminating zero, so the text is copied by
    // length before the BIO is freed.
    const long size = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return text;
}

} // namespace

TlsIdentity::~TlsIdentity()
{
    SSL_CTX_free(m_context);
}

TestCertificateAuthority::TestCertificateAuthority()
{
    const Key caKey(EVP_EC_gen("P-256"));
    const Key serverKey(EVP_EC_gen("P-256"));
    require(caKey && serverKey, "key generation");
    const Certificate ca = makeCertificate("proxyverify test CA", caKey.get(), 1, nullptr, nullptr);
    const Certificate server =
        makeCertificate("localhost", serverKey.get(), 2, ca.get(), caKey.get());
    m_caFile = m_directory.write("ca.pem", pem(ca.get()));

    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    require(context != nullptr, "SSL_CTX_new");
    // Ownership passes to the member at once, so a throw from the checks below still frees the
    // context.
    m_server = std::make_unique<TlsIdentity>(context);
    require(SSL_CTX_use_certificate(context, server.get()) == 1, "server certificate");
    // The certificate goes in first, so that OpenSSL can reject a key that does not match it. The
    // context keeps its own references, so the local owners may free theirs.
    require(SSL_CTX_use_PrivateKey(context, serverKey.get()) == 1, "server key");
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

} // namespace testbed
