#pragma once
// The certificate authorities that TLS peers are verified against, parsed once per process and
// shared by the handshakes of every client.
//
// Parsing the system's bundle costs about 20 ms of CPU, far more than the handshake it is for, and
// OpenSSL 3's parser takes process-wide locks: thirty parses at once burn about 0.2 s of CPU each
// contending for them. libcurl parses the bundle for every connection (its own cache lives in one
// multi handle and stays off while a certificate folder is set), so the transfers give libcurl no
// authorities and hand every TLS context this store instead.

#include <string>

struct ssl_ctx_st;

// Gives `context` the store of the authorities in the PEM file `caFile` and in the hashed folder
// `caFolder` (either may be empty: none of that kind), parsed at the first call for the two and
// again only when the file changes (another file at the path, another size or time of change).
// False, with `context` left as it was, when the file cannot be read or holds no certificate.
// Any thread; the first caller parses while the others wait asleep.
[[nodiscard]] bool GiveCachedAuthorities(ssl_ctx_st* context, const std::string& caFile,
                                         const std::string& caFolder);
