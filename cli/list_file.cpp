#include "cli/list_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t READ_CHUNK = 64 * 1024;

ReadFailure failureFromErrno()
{
    return ReadFailure{std::strerror(errno)};
}

} // namespace

std::variant<std::string, ReadFailure> ReadListFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failureFromErrno();
    std::string bytes;
    std::array<char, READ_CHUNK> chunk{};
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const ReadFailure failure = failureFromErrno();
            ::close(fd);
            return failure;
        }
        if (got == 0)
            break;
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}
