#include "verify/files/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "verify/files/write_whole.h"

namespace {

// Written once by OpenStandardDescriptors, before any other thread exists.
std::array<std::atomic<bool>, STDERR_FILENO + 1> g_reopened{};

} // namespace

void OpenStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free descriptor, which is this one.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd)
            ::close(opened);
        g_reopened[static_cast<std::size_t>(fd)].store(opened == fd);
    }
}

bool StandardDescriptorWasClosed(int fd)
{
    return fd >= STDIN_FILENO && fd <= STDERR_FILENO &&
           g_reopened[static_cast<std::size_t>(fd)].load();
}

int WriteStandardOutput(std::string_view text)
{
    if (StandardDescriptorWasClosed(STDOUT_FILENO))
        return EBADF;
    return WriteWhole(STDOUT_FILENO, text);
}

std::string StandardOutputFailure(int error)
{
    return error == EBADF ? std::string("it was closed") : std::string(std::strerror(error));
}
