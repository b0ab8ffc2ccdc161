/*
 * Gives the scripted servers one blocking byte stream over a connected socket, either raw or
 * through OpenSSL. OpenServerStream() picks the kind; for TLS it completes the server handshake
 * before a stream exists, so callers exchange application bytes only. Neither stream closes the
 * descriptor, which the caller must keep open as long as the stream lives.
 */
#include "tests/support/server_stream.h"

#include "tests/support/test_tls.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <mutex>

namespace testbed {
namespace {

class PlainStream final : public ServerStream {
  public:
    explicit PlainStream(int fd) : m_fd(fd) {}

    ssize_t read(char* buffer, std::size_t size) override
    {
        for (;;) {
            const ssize_t got = recv(m_fd, buffer, size, 0);
            if (got >= 0)
                return got;
            // A signal restarts the call; other errors end the stream for the caller just as a
            // closed peer does.
            if (errno != EINTR)
                return 0;
        }
    }

    bool write(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            const ssize_t sent = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            // send() may take only part of the data: if 4 of 10 bytes went out, the loop goes on
            // with the last 6.
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    void finish() override { shutdown(m_fd, SHUT_WR); }

  private:
    int m_fd;
};

class TlsStream final : public ServerStream {
  public:
    explicit TlsStream(SSL* ssl) : m_ssl(ssl) {}
    ~TlsStream() override { SSL_free(m_ssl); }
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    ssize_t read(char* buffer, std::size_t size) override
    {
        std::size_t got = 0;
        if (SSL_read_ex(m_ssl, buffer, size, &got) != 1)
            return 0;
        return static_cast<ssize_t>(got);
    }

    bool write(std::string_view bytes) override
    {
        std::size_t written = 0;
        return bytes.empty() || SSL_write_ex(m_ssl, bytes.data(), bytes.size(), &written) == 1;
    }

    void finish() override
    {
        // close_notify has to go out before SHUT_WR, after which the socket sends nothing more.
        SSL_shutdown(m_ssl);
        shutdown(SSL_get_fd(m_ssl), SHUT_WR);
    }

  private:
    SSL* m_ssl;
};

} // namespace

std::unique_ptr<ServerStream> OpenServerStream(int fd, const TlsIdentity* tls)
{
    if (!tls)
        return std::make_unique<PlainStream>(fd);
    // OpenSSL writes with write(2), so a client that drops the handshake would raise SIGPIPE.
    static std::once_flag ignoreBrokenPipes;
    std::call_once(ignoreBrokenPipes, [] { signal(SIGPIPE, SIG_IGN); });
    SSL* ssl = SSL_new(tls->context());
    if (!ssl)
        return nullptr;
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        // No TlsStream owns the SSL object yet, so a failed handshake must free it here.
        SSL_free(ssl);
        return nullptr;
    }
    return std::make_unique<TlsStream>(ssl);
}

} // namespace testbed
