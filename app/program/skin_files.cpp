#include "app/program/skin_files.h"

#include "skin/embedded_skin.h"

#include <cerrno>
#include <cstddef>
#include <string>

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

// A file in `directory` that has no name yet, or -1 where the file system cannot make one.
int openUnnamedFile(const std::string& directory)
{
    return open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, NEW_FILE_MODE);
}

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Gives the written unnamed file its name. link() never replaces an entry, so a file of that
// name that appeared meanwhile stays as it is.
bool nameUnnamedFile(int fd, const std::string& path)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
           errno == EEXIST;
}

// Where no unnamed file can be made: a temporary name beside the file, linked to the name once
// whole and then removed. A kill in between can leave only the temporary file behind.
bool writeThroughTemporaryName(const std::string& path, std::span<const unsigned char> bytes)
{
    std::string temporary = path + ".partial-XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool complete = writeAll(fd, bytes) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    const bool named =
        complete && closed && (link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    static_cast<void>(unlink(temporary.c_str()));
    return named;
}

} // namespace

bool WriteFileWhenMissing(const std::string& path, std::span<const unsigned char> bytes)
{
    if (entryExists(path)) {
        return true;
    }
    const int fd = openUnnamedFile(directoryOf(path));
    if (fd < 0) {
        return writeThroughTemporaryName(path, bytes);
    }
    const bool complete = writeAll(fd, bytes) && fsync(fd) == 0 && nameUnnamedFile(fd, path);
    const bool closed = close(fd) == 0;
    return complete && closed;
}

void WriteSkinFilesWhenMissing(const std::string& programDirectory)
{
    static_cast<void>(WriteFileWhenMissing(programDirectory + SKIN_FILE_NAME, SkinFileData()));
    static_cast<void>(
        WriteFileWhenMissing(programDirectory + SKIN_LIBRARY_FILE_NAME, SkinLibraryData()));
}
