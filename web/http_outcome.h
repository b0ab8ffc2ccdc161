#pragma once
// How a send of the HTTP client ended: what stopped it, the status of the reply it kept, and the
// host that the last followed redirect led to. It never holds a proxy's name or credentials.

#include <cstdint>
#include <string>

enum class HttpOutcomeKind : uint8_t {
    NotSent,             // no send yet, or nothing went out: no URL, not http(s), a bad method
    ProxyAddressInvalid, // the proxy text names no proxy; nothing went out
    Replied,             // the reply arrived whole, whatever its status
    ProxyNotResolved,    // the proxy's host name could not be resolved
    HostNotResolved,     // the origin's host name could not be resolved
    ConnectRefused,
    ConnectFailed,   // unreachable, or another failure to connect
    ConnectTimedOut, // the connect timeout passed, proxy handshakes included
    TlsTimedOut,     // the connect timeout passed inside a TLS handshake (an https proxy's)
    TlsFailed,       // with the proxy or the origin: handshake or certificate
    // The origin's certificate, reached through a proxy's tunnel, did not verify: the proxy put
    // itself between (it intercepts TLS), since the same origin verifies without it.
    TunnelCertificateRejected,
    ProxyHandshakeFailed,     // a SOCKS proxy refused the request or spoke no SOCKS
    ProxyCredentialsRejected, // a SOCKS proxy refused the user name and password
    ProxyMethodsRefused,      // a SOCKS5 proxy took none of the ways to log in offered (the
                              // line gave no credentials, and the proxy wants them)
    SendTimedOut,             // the request body stalled longer than the send timeout
    ReceiveTimedOut,          // no reply data for longer than the receive timeout
    ConnectionClosed,         // closed or reset before the reply was whole
    BadReply,                 // what came back is no HTTP reply
    SizeCapReached,           // reading stopped at the reply size cap
    TotalCapReached,          // the send reached its total time cap
    TooManyRedirects,         // a redirect still came after MAX_REDIRECTIONS were followed
    HeadTooLarge,             // the reply's head passed MAX_REPLY_HEAD_BYTES (or one line
                              // passed libcurl's own cap of a header line)
    Failed,                   // any other failure
    Cancelled,                // the send's cancel stopped it before the reply was whole
};

struct HttpOutcome {
    HttpOutcomeKind kind = HttpOutcomeKind::NotSent;
    int32_t status = 0;       // the kept reply's status; 0 when no reply began
    std::string redirectHost; // where the last followed redirect led; empty when none was
};
