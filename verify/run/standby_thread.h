#pragma once
// A thread made in advance for one job that must not depend on making a thread when it is due:
// the stop of a run. Made when the run starts (a run that cannot have it does not start), it
// waits until it is handed its job, runs it and ends.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class StandbyThread {
  public:
    // The waiting thread, or nullptr when the system would not make one. Never throws.
    [[nodiscard]] static std::unique_ptr<StandbyThread> Make();

    // Ends the thread once its job (if it was given one) has run, and joins it.
    ~StandbyThread();
    StandbyThread(const StandbyThread&) = delete;
    StandbyThread& operator=(const StandbyThread&) = delete;

    // Hands the thread its one job and returns at once. Call it at most once.
    void run(std::function<void()> job);

  private:
    StandbyThread() = default;
    void waitAndRun();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_job; // guarded by m_mutex
    bool m_leave = false;        // guarded by m_mutex
    std::thread m_thread;
};
