/*
 * Collects a list into one string by alternating the caller's wait with reads of at most 64 KiB.
 * ReadListFile opens the descriptor, leaves the loop to readAll and closes the descriptor again
 * unless it is standard input. A failed open or read, a stop and a lack of memory come back as a
 * ReadFailure value.
 */
#include "cli/list_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t READ_CHUNK = std::size_t{64} * 1024;

ReadFailure failureFromErrno()
{
    // Callers come here straight after the failing system call, before anything else can change
    // errno.
    return ReadFailure{std::strerror(errno)};
}

// O_NONBLOCK: opening a FIFO must not wait for a writer; the reads wait in poll instead.
int openList(const std::string& path)
{
    if (path == STANDARD_INPUT_LIST)
        return STDIN_FILENO;
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

// Appends what one read gives, up to a zero byte. False at the end of the list.
bool appendChunk(std::string& bytes, const char* chunk, std::size_t size)
{
    // For the five bytes "ab\0cd" this appends "ab" and returns false, which ends the reading.
    const void* zero = std::memchr(chunk, '\0', size);
    const std::size_t taken =
        zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - chunk) : size;
    bytes.append(chunk, taken);
    return zero == nullptr;
}

std::variant<std::string, ReadFailure> readAll(int fd, const InputWait& waitForInput)
{
    std::string bytes;
    std::array<char, READ_CHUNK> chunk{};
    for (;;) {
        if (!waitForInput(fd))
            return ReadFailure{"stopped before the list was read", true};
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        // An interrupted read, or one that found nothing after all, goes back through the wait, so
        // a stop is still noticed.
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            return failureFromErrno();
        if (got == 0 || !appendChunk(bytes, chunk.data(), static_cast<std::size_t>(got)))
            return bytes;
    }
}

} // namespace

std::variant<std::string, ReadFailure> ReadListFile(const std::string& path,
                                                    const InputWait& waitForInput)
{
    const int fd = openList(path);
    if (fd < 0)
        return failureFromErrno();
    std::variant<std::string, ReadFailure> result;
    try {
        // Running out of memory while the string grows is caught here, so the descriptor is still
        // closed below.
        result = readAll(fd, waitForInput);
    } catch (const std::bad_alloc&) {
        result = ReadFailure{"the list is larger than the memory can hold"};
    }
    if (fd != STDIN_FILENO)
        ::close(fd);
    return result;
}
