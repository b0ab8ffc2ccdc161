#include "verify/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include "verify/system_texts.h"
#include "verify/text_encoding.h"

namespace {

constexpr mode_t NEW_FILE_MODE = 0644;
// As many links as the kernel itself follows in one path.
constexpr int MAX_LINKS_FOLLOWED = 40;

void setReason(std::string* whyNot, const std::string& reason)
{
    if (whyNot != nullptr)
        *whyNot = reason;
}

// The regular file at `path` itself (never through a link), created when missing. O_NONBLOCK
// keeps the open of a FIFO or a device from waiting; fstat then refuses them. -1 also when
// `path` is a link (ELOOP, or EACCES for another user's link in a sticky directory).
int openRegularFile(const std::string& path, std::string* whyNot)
{
    // O_CREAT without O_TRUNC makes a missing file empty and leaves an existing one as it is, in
    // one step, so a file that another program creates meanwhile is never truncated. O_APPEND puts
    // every write at the end of the file as it is at that moment, also when another program
    // appends to it too, so lines are never overwritten.
    const int fd = ::open(
        path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
        NEW_FILE_MODE);
    if (fd < 0) {
        setReason(whyNot, std::strerror(errno));
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        setReason(whyNot, "not a regular file");
        errno = EINVAL;
        return -1;
    }
    (void)::fcntl(fd, F_SETFL, O_APPEND);
    return fd;
}

// Where the link at `path` points, read from the very link whose owner was checked, so it cannot
// be swapped in between. Empty when the link is not to be followed.
std::string trustedLinkTarget(const std::string& path, std::string* whyNot)
{
    const int link = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) {
        setReason(whyNot, std::strerror(errno));
        return {};
    }
    struct stat info {};
    std::array<char, PATH_MAX> target{};
    ssize_t length = -1;
    if (::fstat(link, &info) != 0 || !S_ISLNK(info.st_mode)) {
        setReason(whyNot, "a file that changed while it was opened");
    } else if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        setReason(whyNot, "a symbolic link that belongs to another user");
    } else {
        length = ::readlinkat(link, "", target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size())
            setReason(whyNot, "an unreadable symbolic link");
    }
    ::close(link);
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return {};
    std::string resolved(target.data(), static_cast<std::size_t>(length));
    if (resolved.front() == '/')
        return resolved;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? resolved : path.substr(0, slash + 1) + resolved;
}

bool isLink(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

int openTrustedRegularFile(std::string path, std::string* whyNot)
{
    for (int followed = 0; followed <= MAX_LINKS_FOLLOWED; ++followed) {
        const int fd = openRegularFile(path, whyNot);
        // A link swapped in after this test only makes the next open fail: it is never followed
        // unread.
        if (fd >= 0 || !isLink(path))
            return fd;
        path = trustedLinkTarget(path, whyNot);
        if (path.empty())
            return -1;
    }
    setReason(whyNot, std::strerror(ELOOP));
    return -1;
}

// True when the file holds bytes and its last one is not LF: a line was left unfinished.
bool endsInsideALine(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size == 0)
        return false;
    char last = '\n';
    return ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n';
}

int writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

} // namespace

ResultFile::~ResultFile()
{
    if (fd >= 0)
        ::close(fd);
}

bool OpenResultFile(ResultFile& resultFile, const std::string& directory)
{
    return OpenResultFileAt(resultFile, directory + RESULT_FILE_NAME);
}

bool OpenResultFileAt(ResultFile& resultFile, const std::string& path, std::string* whyNot)
{
    const int fd = openTrustedRegularFile(path, whyNot);
    if (fd < 0)
        return false;
    if (resultFile.fd >= 0)
        ::close(resultFile.fd);
    resultFile.fd = fd;
    return true;
}

int AppendResultLine(const ResultFile& resultFile, std::string_view proxy)
{
    std::string line;
    line.reserve(proxy.size() + 2);
    line.append(proxy).append("\r\n");
    return AppendWholeLines(resultFile, line);
}

int AppendWholeLines(const ResultFile& resultFile, std::string_view lines)
{
    if (resultFile.fd < 0)
        return EBADF;
    if (!endsInsideALine(resultFile.fd))
        return writeAll(resultFile.fd, lines);
    std::string afterFragment;
    afterFragment.reserve(lines.size() + 2);
    afterFragment.append("\r\n").append(lines);
    return writeAll(resultFile.fd, afterFragment);
}

std::string DescribeSaveError(int error)
{
    struct Cause {
        int error;
        const char* words; // UTF-8
    };
    static constexpr Cause CAUSES[] = {
        {ENOSPC, "磁盘空间不足"}, {EDQUOT, "超出磁盘配额"}, {EFBIG, "文件超过大小上限"},
        {EIO, "读写出错"},        {EROFS, "文件系统只读"},  {EBADF, "没有打开的保存文件"},
    };
    for (const Cause& cause : CAUSES) {
        if (cause.error == error)
            return Utf8ToAnsi(cause.words);
    }
    return Utf8ToAnsi(std::strerror(error));
}

std::string AvailablePaneText(int32_t found, int32_t saved)
{
    if (found == saved)
        return std::to_string(found);
    return std::to_string(found) + Utf8ToAnsi(" 存") + std::to_string(saved);
}
