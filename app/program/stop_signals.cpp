#include "app/program/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace {

// The pipe's writing end, read by the handler; -1 until the first object made the pipe. Never
// closed afterwards, so the handler never writes into a descriptor that names another file.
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

// The process's pipe and handlers, made once; the pipe's reading end, or -1 when no pipe could be
// made (the signals then keep their dispositions).
template <std::size_t Count> int processSignalPipe(const std::array<int, Count>& signalNumbers)
{
    static const int readEnd = [&signalNumbers] {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return -1;
        g_writeEnd.store(ends[1]);
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signalNumber : signalNumbers)
            (void)::sigaction(signalNumber, &action, nullptr);
        return ends[0];
    }();
    return readEnd;
}

// Bytes of signals that came while no object listened (after an earlier object went) are no
// request to this one.
void discardPending(int readEnd)
{
    uint8_t bytes[64];
    while (::read(readEnd, bytes, sizeof bytes) > 0) {
    }
}

} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent)
{
    m_readEnd = processSignalPipe(SIGNALS);
    if (m_readEnd < 0)
        return;
    discardPending(m_readEnd);
    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::drain);
}

// One read a wake-up, and one received() for it: a storm of signals refills the pipe as fast as
// it is read, so reading until it is empty would never give the loop back to the close.
void StopSignals::drain()
{
    uint8_t bytes[64];
    ssize_t count = -1;
    do {
        count = ::read(m_readEnd, bytes, sizeof bytes);
    } while (count < 0 && errno == EINTR);
    if (count > 0)
        emit received(bytes[count - 1]);
}
