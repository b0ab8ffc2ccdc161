#pragma once
// How many workers an open-file limit can carry. Every check opens its own connection, and a
// worker's descriptors are all open at once when every worker is checking.

#include <cstdint>

#include <sys/resource.h>

// Standard streams, the list while it is read, the result file, the signal descriptor, and what
// libcurl, OpenSSL and ICU open for themselves, with room to spare.
inline constexpr rlim_t RESERVED_DESCRIPTORS = 64;
// A check holds its connection to the proxy; while libcurl looks up a proxy given by host name
// its resolver thread holds a socket pair of two more.
inline constexpr rlim_t DESCRIPTORS_PER_WORKER = 3;

// The most workers that `openFileLimit` (a soft RLIMIT_NOFILE, RLIM_INFINITY allowed) carries.
[[nodiscard]] int64_t MaxWorkersFor(rlim_t openFileLimit);

// The open-file limit that `workers` workers need.
[[nodiscard]] rlim_t DescriptorsNeededFor(int32_t workers);
