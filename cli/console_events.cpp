#include "cli/console_events.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace {

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // A terminal closed or a session ended: a stop like the others, as the window takes it.
    sigaddset(&set, SIGHUP);
    return set;
}

// Every signal waiting in the descriptor, counted.
int32_t drainSignals(int fd)
{
    int32_t count = 0;
    signalfd_siginfo info{};
    // The descriptor does not block, so read fails once nothing is pending and the loop ends. Two
    // SIGINTs that come before a read count as one, as pending standard signals do not queue.
    while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        ++count;
    return count;
}

void drainWakeUps(int fd)
{
    // One read sets the eventfd's counter back to 0, however many wake() calls raised it.
    uint64_t value = 0;
    (void)::read(fd, &value, sizeof value);
}

} // namespace

ConsoleEvents::ConsoleEvents()
{
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    m_signalFd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

ConsoleEvents::~ConsoleEvents()
{
    if (m_signalFd >= 0)
        ::close(m_signalFd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

int32_t ConsoleEvents::wait(std::chrono::milliseconds limit)
{
    std::array<pollfd, 2> fds{{{m_signalFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}}};
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(limit.count()));
    if (ready <= 0)
        return 0;
    if ((fds[1].revents & POLLIN) != 0)
        drainWakeUps(m_wakeFd);
    return (fds[0].revents & POLLIN) != 0 ? drainSignals(m_signalFd) : 0;
}

void ConsoleEvents::wake()
{
    const uint64_t one = 1;
    (void)::write(m_wakeFd, &one, sizeof one);
}

bool ConsoleEvents::waitForInput(int fd)
{
    std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {m_signalFd, POLLIN, 0}}};
    for (;;) {
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return true; // let the read itself report what is wrong
        // Looked at before the input, so a stop signal wins when both are ready.
        if ((fds[1].revents & POLLIN) != 0 && drainSignals(m_signalFd) > 0)
            return false;
        if (fds[0].revents != 0)
            return true;
    }
}
