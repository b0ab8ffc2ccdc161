#pragma once
// The byte stream a scripted server talks over: a plain socket or TLS on top of one.

#include <cstddef>
#include <memory>
#include <string_view>
#include <sys/types.h>

namespace testbed {

class TlsIdentity;

class ServerStream {
  public:
    virtual ~ServerStream() = default;
    // Blocks; 0 at the end of the stream or on an error (also after shutdown() of the socket).
    virtual ssize_t read(char* buffer, std::size_t size) = 0;
    // Blocks until all is written; false when the peer is gone.
    virtual bool write(std::string_view bytes) = 0;
    // The end of the server's side (FIN, or TLS close_notify and FIN); reading may go on.
    virtual void finish() = 0;
};

// Takes no ownership of `fd`. With `tls`, the handshake runs first; nullptr when it fails.
std::unique_ptr<ServerStream> OpenServerStream(int fd, const TlsIdentity* tls);

} // namespace testbed
