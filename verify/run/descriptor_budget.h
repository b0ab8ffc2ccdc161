#pragma once
// How many workers the open-file limit can carry: the one rule by which both front ends refuse a
// thread count. Every check opens its own connection, and all workers' descriptors are open at
// once when every worker is checking; a process that runs out of them fails wherever it next
// opens one (a socket, or the window's own event loop, which then ends the program).
//
// Measured per check on libcurl 7.88: the connection to the proxy and the client's wake-up
// socket pair, 3 descriptors. A proxy named by a host name is looked up first, on a resolver
// thread with a socket pair of its own and a socket for the name service: 5 at the peak, before
// the connection is opened.

#include <cstdint>

#include <sys/resource.h>

// Standard streams, the list while it is read, the result file, the signal and wake-up
// descriptors or the window's event loop, and what libcurl, OpenSSL and ICU open for themselves,
// with room to spare.
inline constexpr rlim_t RESERVED_DESCRIPTORS = 64;
inline constexpr rlim_t DESCRIPTORS_PER_CHECK = 3;
inline constexpr rlim_t DESCRIPTORS_PER_LOOKING_UP_CHECK = 5;
// A check on a transfer loop (transfer_checks.h) holds only its connection: the wake-up socket
// pair is the loop's. Looking up a name, the resolver's socket pair and the name service's
// socket come first, the connection after them: 4 at the peak, with room for their overlap.
inline constexpr rlim_t DESCRIPTORS_PER_LOOP_CHECK = 1;
inline constexpr rlim_t DESCRIPTORS_PER_LOOKING_UP_LOOP_CHECK = 4;
// A connect pass before the checks (connect_pass.h): one descriptor a connect, besides its epoll
// set and wake-up descriptor, and what one look-up thread's getaddrinfo opens (the name
// service's socket, the hosts file).
inline constexpr rlim_t DESCRIPTORS_OF_CONNECT_PASS = 2;
inline constexpr rlim_t DESCRIPTORS_PER_LOOK_UP = 2;
inline constexpr rlim_t CONNECT_PASS_LOOK_UP_THREADS = 8;

// What one worker needs for a list: more when any of its lines needs a look-up (as the list
// itself keeps it, RowStore::anyNeedsLookUp). Pure.
[[nodiscard]] rlim_t DescriptorsPerWorker(bool anyNeedsLookUp);

// The most workers that `openFileLimit` (a soft RLIMIT_NOFILE, RLIM_INFINITY allowed) carries.
[[nodiscard]] int64_t MaxWorkersFor(rlim_t openFileLimit, rlim_t perWorker);

// The open-file limit that `workers` workers need.
[[nodiscard]] rlim_t DescriptorsNeededFor(int32_t workers, rlim_t perWorker);

// The process's open-file budget for a run.
struct WorkerBudget {
    rlim_t openFileLimit = RLIM_INFINITY; // the soft limit
    rlim_t perWorker = DESCRIPTORS_PER_CHECK;
    int64_t maxWorkers = 0; // MaxWorkersFor(openFileLimit, perWorker)

    [[nodiscard]] bool carries(int32_t workers) const { return workers <= maxWorkers; }
};

// A run whose proxies are not known before it (a list read as it is checked) carries its workers
// at DESCRIPTORS_PER_CHECK each, and shares what `budget` leaves beside them: checks of proxies
// named by host name need DESCRIPTORS_PER_LOOKING_UP_CHECK each, so only so many of them may run
// at once, and a connect pass (connect_pass.h) with CONNECT_PASS_LOOK_UP_THREADS look-up threads
// holds one descriptor a connect. With a pass, the looking-up checks get at most half of what is
// left, as lists name few proxies by host name, and the pass the rest.
struct SpareDescriptors {
    int64_t lookingUpChecks = 0; // at once; as many as the workers: no limit
    int64_t passConnects = 0;    // at once; 0: no room for a pass, or none asked for
};
// Without a bound on the open-file limit the pass still holds no more connects than this: each
// is a row held in memory.
inline constexpr int64_t MAX_PASS_CONNECTS = 65536;
// Pure; `budget` carries `workers` at budget.perWorker each, and a looking-up check holds
// `perLookingUpCheck`.
[[nodiscard]] SpareDescriptors
ShareSpareDescriptors(const WorkerBudget& budget, int32_t workers, bool connectPass,
                      rlim_t perLookingUpCheck = DESCRIPTORS_PER_LOOKING_UP_CHECK);

// Raises the soft limit to the hard limit first, so only the hard limit refuses a count, then
// reads it. A limit that cannot be read carries any count. Any thread.
[[nodiscard]] WorkerBudget CurrentWorkerBudget(rlim_t perWorker);
