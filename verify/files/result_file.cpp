#include "verify/files/result_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "verify/files/file_trust.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"

namespace {

constexpr mode_t NEW_FILE_MODE = 0644;
// As many links as the kernel itself follows in one path.
constexpr int MAX_LINKS_FOLLOWED = 40;
// O_CREAT without O_TRUNC makes a missing file empty and leaves an existing one as it is, in one
// step, so a file that another program creates meanwhile is never truncated. O_APPEND puts every
// write at the end of the file as it is at that moment, also when another program appends to it
// too, so lines are never overwritten. O_NONBLOCK keeps the open of a FIFO or a device from
// waiting.
constexpr int OPEN_FLAGS = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
// A program that holds the file's lock for longer (anyone who may read the file may lock it) is
// not waited for: the line is then written without it, still whole.
constexpr auto LOCK_PATIENCE = std::chrono::seconds(2);
constexpr auto LOCK_RETRY = std::chrono::milliseconds(1);
// The kernel's own links there name descriptors of this process, not paths.
constexpr std::string_view PROCESS_DESCRIPTOR_LINKS = "/proc/";

// Takes a view, so a literal reason stays one string in the binary instead of being built from
// immediates whose bytes run together ("an unreadable syle symbolic link").
void setReason(std::string* whyNot, std::string_view reason)
{
    if (whyNot != nullptr)
        *whyNot = reason;
}

bool isStreamDevice(const struct stat& info)
{
    return S_ISCHR(info.st_mode);
}

// Takes a regular file, or a character device when streams are taken; -1 otherwise.
int keepAcceptedKind(int fd, ResultTarget target, bool& isStream, std::string* whyNot)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 ||
        !(S_ISREG(info.st_mode) ||
          (target == ResultTarget::FileOrStream && isStreamDevice(info)))) {
        ::close(fd);
        setReason(whyNot, target == ResultTarget::FileOrStream
                              ? "not a regular file or a character device"
                              : "not a regular file");
        errno = EINVAL;
        return -1;
    }
    isStream = !S_ISREG(info.st_mode);
    (void)::fcntl(fd, F_SETFL, O_APPEND);
    return fd;
}

// The file at `path` itself (never through a link), created when missing; -1 when it is a link
// (ELOOP), fails the trust rule (EPERM) or cannot be opened.
int openUnlinkedFile(const std::string& path, std::string* whyNot)
{
    FileTrust trust = FileTrust::Trusted;
    const int fd = OpenTrustedFile(path, OPEN_FLAGS, NEW_FILE_MODE, &trust);
    if (fd < 0)
        setReason(whyNot, trust != FileTrust::Trusted
                              ? std::string("not used, as ") + FileTrustReason(trust)
                              : std::string(std::strerror(errno)));
    return fd;
}

// Where the link at `path` points, read from the very link that was judged, so it cannot be
// swapped in between. Empty when the link is not to be followed.
std::string trustedLinkTarget(const std::string& path, std::string* whyNot)
{
    const int link = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) {
        setReason(whyNot, std::strerror(errno));
        return {};
    }
    const EntryJudgement judgement = JudgeEntry(path);
    struct stat info {};
    std::array<char, PATH_MAX> target{};
    ssize_t length = -1;
    if (::fstat(link, &info) != 0 || !S_ISLNK(info.st_mode) || !judgement.isLink) {
        setReason(whyNot, "a file that changed while it was opened");
    } else if (judgement.trust != FileTrust::Trusted) {
        setReason(whyNot, std::string("a symbolic link not followed, as ") +
                              FileTrustReason(judgement.trust));
        errno = EPERM;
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
    return DirectoryPart(path) + resolved;
}

bool isLink(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A link in /proc/<pid>/fd (also reached as /dev/fd/N or through /dev/stdout): what it names is
// no path (a pipe shows as "pipe:[N]") but a descriptor of the process.
bool isProcessDescriptorLink(const std::string& path)
{
    if (!isLink(path))
        return false;
    std::array<char, PATH_MAX> directory{};
    return ::realpath(DirectoryPart(path).c_str(), directory.data()) != nullptr &&
           std::string_view(directory.data()).rfind(PROCESS_DESCRIPTOR_LINKS, 0) == 0;
}

// The descriptor number that a link of this process's own /proc/<pid>/fd names; -1 for a link
// of another process's, or a name that is no number.
int ownDescriptorNamed(const std::string& path)
{
    // Only a descriptor open for writing, and no directory, is shared; any other is opened
    // through the kernel, which refuses it as it always did.
    std::array<char, PATH_MAX> directory{};
    if (::realpath(DirectoryPart(path).c_str(), directory.data()) == nullptr ||
        std::string_view(directory.data()) != "/proc/" + std::to_string(::getpid()) + "/fd")
        return -1;
    const std::string name = path.substr(path.rfind('/') + 1);
    char* end = nullptr;
    const long number = std::strtol(name.c_str(), &end, 10);
    if (name.empty() || *end != '\0' || number < 0 || number > INT_MAX)
        return -1;
    const int fd = static_cast<int>(number);
    const int flags = ::fcntl(fd, F_GETFL);
    struct stat info {};
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(fd, &info) != 0 ||
        S_ISDIR(info.st_mode))
        return -1;
    return fd;
}

// A link of /proc/self/fd names a descriptor this process holds (standard output behind
// /dev/stdout): taken as a stream whatever it is but a directory. A descriptor of its own is
// shared, as `-o -` shares standard output: reopened, a regular file behind it would get an offset
// of its own, and what the shell or another output writes through the descriptor afterwards
// would overwrite these lines. Another process's is opened through the kernel, which knows what
// it names.
int openProcessDescriptor(const std::string& path, bool& isStream, std::string* whyNot)
{
    if (const int own = ownDescriptorNamed(path); own >= 0) {
        const int fd = ::fcntl(own, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            setReason(whyNot, std::strerror(errno));
        isStream = fd >= 0;
        return fd;
    }
    const int fd = ::open(path.c_str(), (OPEN_FLAGS & ~(O_CREAT | O_RDWR)) | O_WRONLY);
    if (fd < 0) {
        setReason(whyNot, std::strerror(errno));
        return -1;
    }
    isStream = true;
    (void)::fcntl(fd, F_SETFL, O_APPEND);
    return fd;
}

int openTrustedTarget(std::string path, ResultTarget target, bool& isStream, std::string* whyNot)
{
    for (int followed = 0; followed <= MAX_LINKS_FOLLOWED; ++followed) {
        if (target == ResultTarget::FileOrStream && isProcessDescriptorLink(path))
            return openProcessDescriptor(path, isStream, whyNot);
        const int fd = openUnlinkedFile(path, whyNot);
        if (fd >= 0)
            return keepAcceptedKind(fd, target, isStream, whyNot);
        // ELOOP, or EACCES where the kernel itself refuses another user's link in a sticky
        // directory. A link swapped in after this test only makes the next open fail: it is
        // never followed unread.
        if (!isLink(path))
            return -1;
        path = trustedLinkTarget(path, whyNot);
        if (path.empty())
            return -1;
    }
    setReason(whyNot, std::strerror(ELOOP));
    errno = ELOOP;
    return -1;
}

// What ends the line a file was left inside: after a CR (a cut between CR and LF) only LF,
// after any other byte CR LF; nothing when the file is empty or its last byte is LF.
std::string_view lineEndAfterFragment(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size == 0)
        return {};
    char last = '\n';
    if (::pread(fd, &last, 1, info.st_size - 1) != 1 || last == '\n')
        return {};
    return last == '\r' ? std::string_view("\n") : std::string_view("\r\n");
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

// Holds the file's advisory lock while it lives, when it could be had within LOCK_PATIENCE.
class AppendLock {
  public:
    explicit AppendLock(int fd) : m_fd(fd)
    {
        const auto giveUp = std::chrono::steady_clock::now() + LOCK_PATIENCE;
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() >= giveUp)
                return;
            std::this_thread::sleep_for(LOCK_RETRY);
        }
        m_held = true;
    }
    ~AppendLock()
    {
        if (m_held)
            (void)::flock(m_fd, LOCK_UN);
    }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;

  private:
    int m_fd;
    bool m_held = false;
};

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

bool OpenResultFileAt(ResultFile& resultFile, const std::string& path, std::string* whyNot,
                      ResultTarget target)
{
    bool isStream = false;
    const int fd = openTrustedTarget(path, target, isStream, whyNot);
    if (fd < 0) {
        resultFile.openError = errno;
        return false;
    }
    if (resultFile.fd >= 0)
        ::close(resultFile.fd);
    resultFile.fd = fd;
    resultFile.isStream = isStream;
    resultFile.openError = 0;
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
    if (resultFile.isStream)
        return writeAll(resultFile.fd, lines);
    const AppendLock lock(resultFile.fd);
    const std::string_view lineEnd = lineEndAfterFragment(resultFile.fd);
    if (lineEnd.empty())
        return writeAll(resultFile.fd, lines);
    std::string afterFragment;
    afterFragment.reserve(lines.size() + lineEnd.size());
    afterFragment.append(lineEnd).append(lines);
    return writeAll(resultFile.fd, afterFragment);
}

std::string DescribeSaveError(int error)
{
    if (error == EBADF)
        return Utf8ToAnsi("没有打开的保存文件");
    return SystemErrorText(error);
}

std::string AvailablePaneText(int32_t found, int32_t saved)
{
    if (found == saved)
        return std::to_string(found);
    return std::to_string(found) + Utf8ToAnsi(" 存") + std::to_string(saved);
}
