#include "verify/files/write_whole.h"

#include <unistd.h>

#include <cerrno>

int WriteWhole(int fd, std::string_view bytes, std::size_t* written)
{
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t step = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0) {
            error = step < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(step);
    }
    if (written != nullptr)
        *written = done;
    return error;
}
