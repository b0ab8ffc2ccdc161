#pragma once
// What the console program's main thread waits for: the stop signals SIGINT, SIGTERM and SIGHUP,
// and a wake-up from another thread (the end of a run).
//
// No signal handler runs: the three signals are blocked in every thread and read from a signalfd,
// so a signal is handled on the main thread like any other event, where all work is safe, and
// never interrupts a worker's system call.

#include <chrono>
#include <cstdint>

class ConsoleEvents {
  public:
    // Blocks the stop signals in the calling thread, and so in every thread it starts later:
    // make it on the main thread before any other thread exists. Ignores SIGPIPE, so that a
    // closed stderr pipe cannot end a run whose results are still being saved. False from
    // valid() when the descriptors could not be made.
    ConsoleEvents();
    // Closes the descriptors. The signals stay blocked: one that arrives while the program ends
    // must not kill it after it has settled its exit status.
    ~ConsoleEvents();
    ConsoleEvents(const ConsoleEvents&) = delete;
    ConsoleEvents& operator=(const ConsoleEvents&) = delete;

    [[nodiscard]] bool valid() const { return m_signalFd >= 0 && m_wakeFd >= 0; }

    // Waits up to `limit` for a signal or a wake-up; returns the number of stop signals read
    // (0 after a wake-up or when the time ran out). Owner's thread only.
    int32_t wait(std::chrono::milliseconds limit);

    // Ends the owner's current (or next) wait. Any thread.
    void wake();

    // Waits, with no limit, until `fd` can be read (or has reached its end) or a stop signal
    // arrives: so a list read from a FIFO or a terminal never makes the program deaf to Ctrl+C.
    // False when a stop signal came first. Owner's thread only.
    [[nodiscard]] bool waitForInput(int fd);

  private:
    int m_signalFd = -1;
    int m_wakeFd = -1;
};
