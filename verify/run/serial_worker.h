#pragma once
// One thread that runs the jobs handed to it, one after another, in the order given: what may
// wait for long (a record written to a pipe nobody reads, a file lock that another program holds)
// waits there, and never on the thread that hands the job over.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class SerialWorker {
  public:
    SerialWorker(); // valid() is false when the system would not make the thread
    // Runs every job handed over until then, and joins the thread.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    [[nodiscard]] bool valid() const { return m_thread.joinable(); }

    // Any thread, also from a job; never waits for a job to run. Without the thread the job runs
    // at once, on the calling thread.
    void post(std::function<void()> job);

  private:
    void runJobs();

    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_jobs; // guarded by m_mutex
    bool m_leave = false;                     // guarded by m_mutex
    std::thread m_thread;
};
