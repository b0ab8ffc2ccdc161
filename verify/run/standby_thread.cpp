#include "verify/run/standby_thread.h"

#include <new>
#include <system_error>

std::unique_ptr<StandbyThread> StandbyThread::Make()
{
    try {
        std::unique_ptr<StandbyThread> standby(new StandbyThread());
        standby->m_thread = std::thread([raw = standby.get()] { raw->waitAndRun(); });
        return standby;
    } catch (const std::system_error&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

StandbyThread::~StandbyThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_leave = true;
    }
    m_changed.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void StandbyThread::run(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_job = std::move(job);
    }
    m_changed.notify_one();
}

void StandbyThread::waitAndRun()
{
    std::function<void()> job;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_job || m_leave; });
        job = std::move(m_job);
    }
    if (job)
        job();
}
