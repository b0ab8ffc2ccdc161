#pragma once
// How many workers an open-file limit can carry. Every check opens its own connection, and all
// workers' descriptors are open at once when every worker is checking.
//
// Measured per check on libcurl 7.88: the connection to the proxy and the client's wake-up
// socket pair, 3 descriptors. A proxy named by a host name is looked up first, on a resolver
// thread with a socket pair of its own and a socket for the name service: 5 at the peak, before
// the connection is opened.

#include <cstdint>
#include <string_view>
#include <vector>

#include <sys/resource.h>

// Standard streams, the list while it is read, the result file, the signal and wake-up
// descriptors, and what libcurl, OpenSSL and ICU open for themselves, with room to spare.
inline constexpr rlim_t RESERVED_DESCRIPTORS = 64;
inline constexpr rlim_t DESCRIPTORS_PER_CHECK = 3;
inline constexpr rlim_t DESCRIPTORS_PER_LOOKING_UP_CHECK = 5;

// What one worker needs for the proxies of `proxies`: more when any of them is named by a host
// name rather than given as an IPv4 or IPv6 address. Pure.
[[nodiscard]] rlim_t DescriptorsPerWorker(const std::vector<std::string_view>& proxies);

// True when the host of `proxy` ("[scheme://][user:password@]host[:port]", IPv6 in brackets) is
// an IP address, so that no name is looked up for it. Pure.
[[nodiscard]] bool ProxyHostIsAddress(std::string_view proxy);

// The most workers that `openFileLimit` (a soft RLIMIT_NOFILE, RLIM_INFINITY allowed) carries.
[[nodiscard]] int64_t MaxWorkersFor(rlim_t openFileLimit, rlim_t perWorker);

// The open-file limit that `workers` workers need.
[[nodiscard]] rlim_t DescriptorsNeededFor(int32_t workers, rlim_t perWorker);
