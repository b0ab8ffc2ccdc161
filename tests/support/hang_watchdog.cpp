/*
 * Runs a thread that sleeps until either the destructor sets m_done or the deadline passes, and
 * aborts the process in the latter case.
 */
#include "tests/support/hang_watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace testbed {

HangWatchdog::HangWatchdog(std::chrono::milliseconds limit, std::string what)
    : m_what(std::move(what)), m_limit(limit), m_phase("starting")
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    m_thread = std::thread([this, deadline] { watch(deadline); });
}

HangWatchdog::~HangWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    // The join would otherwise last until the deadline, and then abort.
    m_disarmed.notify_all();
    m_thread.join();
}

void HangWatchdog::phase(std::string now)
{
    std::lock_guard lock(m_mutex);
    m_phase = std::move(now);
}

void HangWatchdog::watch(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    // The predicate also covers an m_done set before the wait began, and spurious wake-ups.
    if (m_disarmed.wait_until(lock, deadline, [this] { return m_done; }))
        return;
    std::fprintf(stderr, "HANG: %s did not end within %lld ms; it was at: %s\n", m_what.c_str(),
                 static_cast<long long>(m_limit.count()), m_phase.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace testbed
