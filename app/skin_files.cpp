#include "app/skin_files.h"

#include "skin/embedded_skin.h"

#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t NEW_FILE_MODE = 0644;

bool entryExists(const std::string& path)
{
    struct stat status {};
    // lstat: a dangling link is a name in the directory too, and is left alone like any file.
    return lstat(path.c_str(), &status) == 0;
}

bool writeAll(int fd, std::span<const unsigned char> bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool WriteFileWhenMissing(const std::string& path, std::span<const unsigned char> bytes)
{
    if (entryExists(path)) {
        return true;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, NEW_FILE_MODE);
    if (fd < 0) {
        return false;
    }
    const bool complete = writeAll(fd, bytes);
    const bool closed = close(fd) == 0;
    if (complete && closed) {
        return true;
    }
    static_cast<void>(unlink(path.c_str()));
    return false;
}

void WriteSkinFilesWhenMissing(const std::string& programDirectory)
{
    static_cast<void>(WriteFileWhenMissing(programDirectory + SKIN_FILE_NAME, SkinFileData()));
    static_cast<void>(
        WriteFileWhenMissing(programDirectory + SKIN_LIBRARY_FILE_NAME, SkinLibraryData()));
}
