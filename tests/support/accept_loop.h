#pragma once
// The one epoll thread that accepts for every scripted server of the process.
//
// Servers register their listening sockets; the loop calls a server back when its socket is
// readable. It also keeps the count of live connections and stops dispatching while
// MAX_LIVE_CONNECTIONS are taken, so an overload waits in the kernel's accept queues instead of
// starting ever more threads.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace testbed {

class AcceptLoop {
  public:
    // The loop of the process, started on first use and ended with its last user.
    static std::shared_ptr<AcceptLoop> shared();

    explicit AcceptLoop(std::size_t maxLiveConnections);
    ~AcceptLoop();
    AcceptLoop(const AcceptLoop&) = delete;
    AcceptLoop& operator=(const AcceptLoop&) = delete;

    // `onReadable` runs on the loop thread; it must not block and must not call remove().
    uint64_t add(int fd, std::function<void()> onReadable);
    // Once it returns, the callback neither runs nor will run again.
    void remove(uint64_t id);

    // A callback that accepted a connection counts it; the connection's thread releases it.
    void connectionOpened();
    void connectionClosed();

  private:
    void run();
    void waitForFreeSlot();

    const std::size_t m_maxLive;
    int m_epollFd = -1;
    int m_wakeFd = -1;
    std::thread m_thread;

    std::mutex m_dispatchMutex; // held while callbacks run and while the table changes
    struct Registration {
        int fd;
        std::function<void()> onReadable;
    };
    std::map<uint64_t, Registration> m_registrations;
    uint64_t m_nextId = 1;
    std::atomic<bool> m_stopping{false};

    std::mutex m_slotMutex;
    std::condition_variable m_slotFreed;
    std::size_t m_live = 0; // guarded by m_slotMutex
};

} // namespace testbed
