#include "cli/list_file.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "verify/list/list_encoding.h"

namespace {

constexpr std::size_t READ_CHUNK = std::size_t{64} * 1024;

ReadFailure failureFromErrno()
{
    // Callers come here straight after the failing system call, before anything else can change
    // errno.
    return ReadFailure{std::strerror(errno)};
}

} // namespace

std::variant<std::unique_ptr<ListFile>, ReadFailure> ListFile::Open(const std::string& path)
{
    if (path == STANDARD_INPUT_LIST)
        return std::unique_ptr<ListFile>(new ListFile(STDIN_FILENO));
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the reads wait in poll instead.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return failureFromErrno();
    return std::unique_ptr<ListFile>(new ListFile(fd));
}

ListFile::~ListFile()
{
    if (m_fd != STDIN_FILENO)
        ::close(m_fd);
}

bool ListFile::readMore(const InputWait& waitForInput)
{
    if (m_ended)
        return false;
    // What was taken goes, so the buffer holds one chunk and the line being read.
    m_buffer.erase(0, m_start);
    m_start = 0;
    char chunk[READ_CHUNK];
    for (;;) {
        if (!waitForInput(m_fd)) {
            m_failure = ReadFailure{"stopped before the list was read", true};
            m_ended = true;
            return false;
        }
        const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            m_failure = failureFromErrno();
        if (got <= 0) {
            m_ended = true;
            return false;
        }
        const auto size = static_cast<std::size_t>(got);
        const void* zero = std::memchr(chunk, '\0', size);
        if (zero != nullptr) {
            m_buffer.append(chunk,
                            static_cast<std::size_t>(static_cast<const char*>(zero) - chunk));
            m_ended = true; // the list ends at its first zero byte
            return true;
        }
        m_buffer.append(chunk, size);
        return true;
    }
}

bool ListFile::skipRestOfLine(const InputWait& waitForInput)
{
    for (;;) {
        const std::size_t lineFeed = m_buffer.find('\n', m_start);
        if (lineFeed != std::string::npos) {
            m_start = lineFeed + 1;
            return true;
        }
        m_start = m_buffer.size();
        if (!readMore(waitForInput))
            return false;
    }
}

// The line from m_start to `end` (a line feed, or the buffer's end at the list's end), without
// the CR of a CR LF, decoded.
std::string ListFile::lineAt(std::size_t end)
{
    std::string_view line(m_buffer.data() + m_start, end - m_start);
    if (end < m_buffer.size() && !line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (m_lineNumber == 1 && StartsWithByteOrderMark(line)) {
        m_byteOrderMark = true;
        line.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
    }
    return ListLineInAnsi(line, m_byteOrderMark);
}

bool ListFile::endsHere()
{
    while (m_start == m_buffer.size() && !m_ended) {
        pollfd input{m_fd, POLLIN, 0};
        if (::poll(&input, 1, 0) != 1)
            return false;
        // Ready, so the read does not wait; a read that fails ends the list as next() would.
        (void)readMore([](int) { return true; });
    }
    return m_start == m_buffer.size() && m_ended;
}

std::optional<ListLine> ListFile::next(const InputWait& waitForInput)
{
    for (;;) {
        const std::size_t lineFeed = m_buffer.find('\n', m_start);
        const std::size_t pending =
            (lineFeed == std::string::npos ? m_buffer.size() : lineFeed) - m_start;
        if (lineFeed != std::string::npos || pending >= MAX_LIST_LINE_BYTES ||
            (m_ended && pending > 0)) {
            ++m_lineNumber;
            const std::size_t end = m_start + std::min(pending, MAX_LIST_LINE_BYTES);
            ListLine line{m_lineNumber, lineAt(end)};
            m_start = end;
            if (end < m_buffer.size() && m_buffer[end] == '\n')
                ++m_start;
            else if (pending >= MAX_LIST_LINE_BYTES)
                (void)skipRestOfLine(waitForInput);
            return line;
        }
        if (!readMore(waitForInput))
            return std::nullopt;
    }
}
