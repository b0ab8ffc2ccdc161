#include "app/program/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace {

// The pipe's writing end, read by the handler; -1 while no object listens.
std::atomic<int> g_writeEnd{-1};

// Async-signal-safe: one write, errno kept. A full pipe drops the byte, which loses nothing: the
// bytes already in it wake the loop all the same.
void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const auto byte = static_cast<uint8_t>(signalNumber);
        (void)::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent)
{
    if (::pipe2(m_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        m_pipe = {-1, -1};
        return;
    }
    g_writeEnd.store(m_pipe[1]);
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::drain);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < SIGNALS.size(); ++i)
        (void)::sigaction(SIGNALS[i], &action, &m_former[i]);
}

StopSignals::~StopSignals()
{
    if (!listening())
        return;
    for (std::size_t i = 0; i < SIGNALS.size(); ++i)
        (void)::sigaction(SIGNALS[i], &m_former[i], nullptr);
    g_writeEnd.store(-1);
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void StopSignals::drain()
{
    uint8_t bytes[16];
    for (;;) {
        const ssize_t count = ::read(m_pipe[0], bytes, sizeof bytes);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        for (ssize_t i = 0; i < count; ++i)
            emit received(bytes[i]);
    }
}
