#pragma once
// The machine's limit for a proxy check: one thread, one epoll set, non-blocking sockets, no
// library between the check and the kernel. It sends each proxy the bytes a check sends for the
// probe, reads the reply to its end and searches the body for the marker as a check does, with the
// check's timeout for the wait. The benchmarks print the product's figures as ratios to its own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ReferenceFigures {
    double wallSeconds = 0;
    double cpuSeconds = 0;    // of the thread that ran the checks
    uint64_t systemCalls = 0; // every call it made, epoll_wait included
    std::size_t checks = 0;
    std::size_t found = 0; // replies that held the marker
};

struct ReferenceOptions {
    std::size_t concurrency = 1000; // checks in flight at once
    std::chrono::milliseconds timeout{
        5000}; // longest a check waits in all, as a check's longest wait
};

// Checks every proxy ("127.x.y.z:port") once, in order, on the calling thread.
[[nodiscard]] ReferenceFigures RunReferenceChecks(const std::vector<std::string>& proxies,
                                                  const ReferenceOptions& options);

} // namespace bench
