/*
 * One thread waits on epoll for the registered descriptors and runs the callback of each that
 * becomes readable. Before handling an event it waits until the count of live connections is under
 * the limit, so a full count delays callbacks instead of dropping them. Callbacks, add() and
 * remove() exclude one another through one mutex, while the connection count has its own.
 * Destruction wakes the thread from either wait and joins it.
 */
#include "tests/support/accept_loop.h"

#include "tests/support/test_servers.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace testbed {

std::shared_ptr<AcceptLoop> AcceptLoop::shared()
{
    static std::mutex mutex;
    // Weak, so the loop ends with its last user and the next call starts a new one.
    static std::weak_ptr<AcceptLoop> current;
    std::lock_guard lock(mutex);
    std::shared_ptr<AcceptLoop> loop = current.lock();
    if (!loop) {
        loop = std::make_shared<AcceptLoop>(MAX_LIVE_CONNECTIONS);
        current = loop;
    }
    return loop;
}

AcceptLoop::AcceptLoop(std::size_t maxLiveConnections) : m_maxLive(maxLiveConnections)
{
    m_epollFd = epoll_create1(EPOLL_CLOEXEC);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_epollFd < 0 || m_wakeFd < 0)
        throw std::runtime_error("accept loop: no epoll or eventfd");
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = 0; // id 0 is the wake-up
    epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &event);
    m_thread = std::thread([this] { run(); });
}

AcceptLoop::~AcceptLoop()
{
    // Set before the slot mutex is taken: a thread in waitForFreeSlot() then either sees the flag
    // in its check or is already waiting when the notification comes.
    m_stopping = true;
    {
        std::lock_guard lock(m_slotMutex);
        m_slotFreed.notify_all();
    }
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(m_wakeFd, &one, sizeof one);
    m_thread.join();
    close(m_wakeFd);
    close(m_epollFd);
}

uint64_t AcceptLoop::add(int fd, std::function<void()> onReadable)
{
    // Held until the entry is stored, so an event that fires at once still finds its callback.
    std::lock_guard lock(m_dispatchMutex);
    const uint64_t id = m_nextId++;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = id;
    if (epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event) != 0)
        throw std::runtime_error("accept loop: epoll_ctl failed");
    m_registrations.emplace(id, Registration{fd, std::move(onReadable)});
    return id;
}

void AcceptLoop::remove(uint64_t id)
{
    // An event already fetched by epoll_wait finds no registration under this id any more.
    std::lock_guard lock(m_dispatchMutex);
    // Callbacks run under this mutex, so after remove() returns to another thread the callback is
    // neither running nor able to start.
    const auto found = m_registrations.find(id);
    if (found == m_registrations.end())
        return;
    epoll_ctl(m_epollFd, EPOLL_CTL_DEL, found->second.fd, nullptr);
    m_registrations.erase(found);
}

void AcceptLoop::connectionOpened()
{
    std::lock_guard lock(m_slotMutex);
    ++m_live;
}

void AcceptLoop::connectionClosed()
{
    std::lock_guard lock(m_slotMutex);
    --m_live;
    m_slotFreed.notify_one();
}

void AcceptLoop::waitForFreeSlot()
{
    std::unique_lock lock(m_slotMutex);
    m_slotFreed.wait(lock, [this] { return m_live < m_maxLive || m_stopping; });
}

void AcceptLoop::run()
{
    constexpr int MAX_EVENTS = 64;
    epoll_event events[MAX_EVENTS];
    for (;;) {
        const int count = epoll_wait(m_epollFd, events, MAX_EVENTS, -1);
        // After EINTR the count is -1, so the loop below is skipped and the wait starts again.
        if (count < 0 && errno != EINTR)
            return;
        for (int i = 0; i < count; ++i) {
            // Waits before taking the dispatch mutex, so add() and remove() are not blocked while
            // the slots are full.
            waitForFreeSlot();
            std::lock_guard lock(m_dispatchMutex);
            if (m_stopping)
                return;
            const auto found = m_registrations.find(events[i].data.u64);
            if (found != m_registrations.end())
                found->second.onReadable();
        }
    }
}

} // namespace testbed
