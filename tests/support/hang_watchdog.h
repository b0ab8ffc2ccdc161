#pragma once
// Ends the process when a long run has not finished by its deadline: a hang detector for soak
// runs, whose deadline is derived from the timeouts and caps, never a speed goal. It prints what
// it was told of the run's phase, so the report says where the run stood, then aborts, which
// fails the test however deeply the hang has caught the test's own thread.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testbed {

class HangWatchdog {
  public:
    HangWatchdog(std::chrono::milliseconds limit, std::string what);
    ~HangWatchdog(); // disarms it
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

    // Where the run is now; any thread.
    void phase(std::string now);

  private:
    void watch(std::chrono::steady_clock::time_point deadline);

    const std::string m_what;
    const std::chrono::milliseconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_disarmed;
    bool m_done = false; // guarded by m_mutex
    std::string m_phase; // guarded by m_mutex
    std::thread m_thread;
};

} // namespace testbed
