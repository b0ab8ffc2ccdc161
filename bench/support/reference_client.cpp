/*
 * Checks a list of proxies on one thread by moving a fixed set of slots through connect, send and
 * read, driven by one epoll set. Each slot takes the next proxy from a shared cursor; when its
 * check ends, by reply, failure or timeout, the slot closes its socket and takes another. The loop
 * alternates between serving ready sockets and ending overdue checks, and stops when no slot is
 * active. Timeouts sit in a queue beside the slots, and generation numbers tell a live entry from
 * one whose check has already ended.
 */
#include "bench/support/reference_client.h"

#include "tests/support/probe_request.h"
#include "verify/check/marker_search.h"
#include "verify/check/probe_settings.h"
#include "verify/text/text_encoding.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <deque>
#include <optional>
#include <string_view>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t READ_CHUNK = 16 * 1024;
constexpr int EVENTS_PER_WAIT = 256;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::optional<sockaddr_in> parseAddress(const std::string& proxy)
{
    const std::size_t colon = proxy.rfind(':');
    if (colon == std::string::npos)
        return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(proxy.substr(colon + 1))));
    if (inet_pton(AF_INET, proxy.substr(0, colon).c_str(), &address.sin_addr) != 1)
        return std::nullopt;
    return address;
}

// One check in flight.
struct Slot {
    // -1 marks a slot with no check; onReady and expire both skip such a slot.
    int fd = -1;
    bool sent = false;
    std::string reply;
    Clock::time_point deadline;
    // Goes up when a check starts and again when it ends, so a queued deadline can be matched to
    // the very check it was made for.
    uint64_t generation = 0;
};

// The body behind the head, when the head is whole.
std::optional<std::string_view> bodyOf(std::string_view reply)
{
    const std::size_t end = reply.find("\r\n\r\n");
    if (end == std::string_view::npos)
        return std::nullopt;
    return reply.substr(end + 4);
}

class Checker {
  public:
    Checker(const std::vector<std::string>& proxies, const ReferenceOptions& options)
        : m_proxies(proxies), m_options(options), m_request(testbed::ProbeRequestThroughProxy()),
          m_marker(Utf8ToAnsi(MARKER_TEXT_UTF8)), m_slots(options.concurrency)
    {
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        ++m_figures.systemCalls;
    }
    ~Checker() { ::close(m_epoll); }
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    ReferenceFigures run()
    {
        const auto start = Clock::now();
        const double cpuStart = threadCpuSeconds();
        for (std::size_t slot = 0; slot < m_slots.size(); ++slot)
            startNext(slot);
        epoll_event events[EVENTS_PER_WAIT];
        while (m_active > 0) {
            const int ready = epoll_wait(m_epoll, events, EVENTS_PER_WAIT, waitMilliseconds());
            ++m_figures.systemCalls;
            for (int i = 0; i < ready; ++i)
                onReady(events[i].data.u32, events[i].events);
            expire();
        }
        m_figures.cpuSeconds = threadCpuSeconds() - cpuStart;
        m_figures.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        return m_figures;
    }

  private:
    // Loops until one check is under way or the list is used up. Entries that fail at once are
    // passed over here, without ever becoming active, so the slot isn't left idle while proxies
    // remain.
    void startNext(std::size_t index)
    {
        while (m_next < m_proxies.size()) {
            const std::optional<sockaddr_in> address = parseAddress(m_proxies[m_next++]);
            // Counted before anything can fail, so a malformed address or a refused socket still
            // counts as a check.
            ++m_figures.checks;
            if (!address)
                continue;
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ++m_figures.systemCalls;
            if (fd < 0)
                continue;
            ++m_figures.systemCalls;
            // A non-blocking connect normally reports EINPROGRESS; the outcome arrives later as an
            // epoll event. Any other error ends this entry here.
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 &&
                errno != EINPROGRESS) {
                closeFd(fd);
                continue;
            }
            Slot& slot = m_slots[index];
            // Replacing the whole slot also clears the previous check's reply and sent flag; the
            // generation alone carries on from the old value.
            slot = Slot{fd, false, {}, Clock::now() + m_options.timeout, slot.generation + 1};
            epoll_event event{};
            event.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP;
            event.data.u32 = static_cast<uint32_t>(index);
            epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
            ++m_figures.systemCalls;
            m_deadlines.push_back({slot.deadline, index, slot.generation});
            ++m_active;
            return;
        }
    }

    void closeFd(int fd)
    {
        ::close(fd);
        ++m_figures.systemCalls;
    }

    // The slot may already hold a new check when this returns, because startNext reuses it.
    // Callers must not go on with the old check's state afterwards.
    void end(std::size_t index, bool found)
    {
        Slot& slot = m_slots[index];
        closeFd(slot.fd); // also takes it out of the epoll set
        slot.fd = -1;
        ++slot.generation;
        if (found)
            ++m_figures.found;
        --m_active;
        startNext(index);
    }

    void onReady(std::size_t index, uint32_t events)
    {
        Slot& slot = m_slots[index];
        if (slot.fd < 0)
            return;
        // Writable without an error means the connect succeeded. A failed connect also reports
        // EPOLLERR or EPOLLHUP and falls through to the read, where recv returns the failure and
        // the check ends.
        if (!slot.sent && (events & EPOLLOUT) != 0 && (events & (EPOLLERR | EPOLLHUP)) == 0) {
            ++m_figures.systemCalls;
            // The request must go out in one call; a partial send counts as a failed check, so no
            // send position is kept.
            if (::send(slot.fd, m_request.data(), m_request.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(m_request.size())) {
                end(index, false);
                return;
            }
            slot.sent = true;
            epoll_event event{};
            // EPOLLOUT is dropped because the set is level-triggered: a socket that stays writable
            // would wake every wait until the reply came.
            event.events = EPOLLIN | EPOLLRDHUP;
            event.data.u32 = static_cast<uint32_t>(index);
            epoll_ctl(m_epoll, EPOLL_CTL_MOD, slot.fd, &event);
            ++m_figures.systemCalls;
            return;
        }
        if ((events & (EPOLLIN | EPOLLRDHUP | EPOLLERR | EPOLLHUP)) != 0)
            read(index);
    }

    void read(std::size_t index)
    {
        Slot& slot = m_slots[index];
        char buffer[READ_CHUNK];
        for (;;) {
            ++m_figures.systemCalls;
            const ssize_t got = ::recv(slot.fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                slot.reply.append(buffer, static_cast<std::size_t>(got));
                if (replyWhole(slot.reply))
                    break;
                continue;
            }
            if (got < 0 && errno == EAGAIN)
                return; // more to come
            break;      // the end of the reply, or a failure
        }
        // The view points into slot.reply, so the search has to finish before end lets the slot be
        // reused; as an argument it does.
        const std::optional<std::string_view> body = bodyOf(slot.reply);
        end(index, body && ReplyContainsMarker(*body, m_marker));
    }

    // A reply with a Content-Length is whole once its body is; otherwise the close ends it.
    static bool replyWhole(std::string_view reply)
    {
        const std::size_t headEnd = reply.find("\r\n\r\n");
        if (headEnd == std::string_view::npos)
            return false;
        constexpr std::string_view LENGTH = "\r\nContent-Length:";
        // The search stops at the head's end, so the same text in a body isn't taken for the
        // header. Starting with a line break keeps it from matching inside a longer header name.
        const std::size_t at = reply.substr(0, headEnd).find(LENGTH);
        if (at == std::string_view::npos)
            return false;
        const std::size_t length = std::stoul(std::string(reply.substr(at + LENGTH.size(), 20)));
        // With the blank line at offset 100 and a length of 10, the reply is whole from 114 bytes
        // on: 100 of head, 4 of separator, 10 of body.
        return reply.size() - headEnd - 4 >= length;
    }

    int waitMilliseconds() const
    {
        if (m_deadlines.empty())
            return -1;
        // Rounded up, so 0.4 ms left waits 1 ms; rounding down would give 0 and spin through
        // epoll_wait until the deadline. One already past gives 0.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(m_deadlines.front().at - Clock::now());
        return static_cast<int>(std::max<int64_t>(0, left.count()));
    }

    // Every check has the same timeout, so deadlines come in the order the checks began.
    void expire()
    {
        const auto now = Clock::now();
        while (!m_deadlines.empty() && m_deadlines.front().at <= now) {
            // Copied before the pop, which destroys the entry; end may also append a new deadline
            // to the queue.
            const Deadline due = m_deadlines.front();
            m_deadlines.pop_front();
            // A slot's first check has generation 1; ending it makes 2 and the next check 3. The
            // first check's entry, still queued with 1, then matches nothing and is dropped,
            // leaving the newer check alone.
            if (m_slots[due.slot].generation == due.generation && m_slots[due.slot].fd >= 0)
                end(due.slot, false);
        }
    }

    struct Deadline {
        Clock::time_point at;
        std::size_t slot;
        uint64_t generation;
    };

    // Held by reference: the caller's list must outlive the checker.
    const std::vector<std::string>& m_proxies;
    const ReferenceOptions m_options;
    const std::string m_request;
    const std::string m_marker;
    std::vector<Slot> m_slots;
    std::deque<Deadline> m_deadlines;
    std::size_t m_next = 0;
    std::size_t m_active = 0;
    int m_epoll = -1;
    ReferenceFigures m_figures;
};

} // namespace

ReferenceFigures RunReferenceChecks(const std::vector<std::string>& proxies,
                                    const ReferenceOptions& options)
{
    Checker checker(proxies, options);
    return checker.run();
}

} // namespace bench
