#pragma once
// TLS for the scripted servers: a certificate authority made for one test and a server identity
// it signed, valid for "localhost", 127.0.0.1 and 127.0.0.2. Clients trust it through caFile().

#include "tests/support/scratch_directory.h"

#include <memory>
#include <string>

struct ssl_ctx_st;

namespace testbed {

class TlsIdentity {
  public:
    explicit TlsIdentity(ssl_ctx_st* context) : m_context(context) {}
    ~TlsIdentity();
    TlsIdentity(const TlsIdentity&) = delete;
    TlsIdentity& operator=(const TlsIdentity&) = delete;

    ssl_ctx_st* context() const { return m_context; }

  private:
    ssl_ctx_st* m_context;
};

class TestCertificateAuthority {
  public:
    TestCertificateAuthority(); // throws std::runtime_error when OpenSSL fails
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    const std::string& caFile() const { return m_caFile; } // PEM of the authority's certificate
    const TlsIdentity& server() const { return *m_server; }

  private:
    ScratchDirectory m_directory;
    std::string m_caFile;
    std::unique_ptr<TlsIdentity> m_server;
};

} // namespace testbed
