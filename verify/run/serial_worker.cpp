#include "verify/run/serial_worker.h"

#include <system_error>
#include <utility>

SerialWorker::SerialWorker()
{
    try {
        m_thread = std::thread([this] { runJobs(); });
    } catch (const std::system_error&) {
        // valid() says so; post() then runs each job on its caller.
    }
}

SerialWorker::~SerialWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_leave = true;
    }
    m_posted.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void SerialWorker::post(std::function<void()> job)
{
    if (!valid()) {
        job();
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_posted.notify_one();
}

// Takes every job waiting at once, so a busy run pays one wake-up for many of them.
void SerialWorker::runJobs()
{
    std::deque<std::function<void()>> taken;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_posted.wait(lock, [this] { return m_leave || !m_jobs.empty(); });
            if (m_jobs.empty())
                return; // leaving, with nothing left to run
            taken.swap(m_jobs);
        }
        for (std::function<void()>& job : taken)
            job();
        taken.clear();
    }
}
