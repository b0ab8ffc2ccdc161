#include "verify/files/result_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "verify/files/file_trust.h"
#include "verify/files/trusted_place.h"
#include "verify/files/write_whole.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"

namespace {

// Readable by the user only: whoever may read a file may also hold its lock, and the proxies
// found are the user's.
constexpr mode_t NEW_FILE_MODE = 0600;
// O_CREAT without O_TRUNC makes a missing file empty and leaves an existing one as it is, in one
// step, so a file that another program creates meanwhile is never truncated. O_APPEND puts every
// write at the end of the file as it is at that moment, also when another program appends to it
// too, so lines are never overwritten. O_NONBLOCK keeps the open of a FIFO or a device from
// waiting.
constexpr int OPEN_FLAGS = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
constexpr auto LOCK_RETRY = std::chrono::milliseconds(1);
// The links there name the descriptors of this process.
constexpr const char* OWN_DESCRIPTOR_LINKS = "/proc/self/fd";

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

// The name of the place itself (the walk followed every link up to it), created when missing;
// -1 when it fails the trust rule (EPERM) or cannot be opened.
int openPlacedFile(const TrustedPlace& place, std::string* whyNot)
{
    FileTrust trust = FileTrust::Trusted;
    const int fd =
        OpenTrustedFileIn(place.directory(), place.name(), OPEN_FLAGS, NEW_FILE_MODE, &trust);
    if (fd < 0)
        setReason(whyNot, trust != FileTrust::Trusted
                              ? std::string("not used, as ") + FileTrustReason(trust)
                              : std::string(std::strerror(errno)));
    return fd;
}

// The descriptor number that a link of this process's own /proc/<pid>/fd names; -1 for a link
// of another process's, or a name that is no number.
int ownDescriptorNamed(const TrustedPlace& place)
{
    struct stat directory {};
    struct stat ownDescriptors {};
    if (::fstat(place.directory(), &directory) != 0 ||
        ::stat(OWN_DESCRIPTOR_LINKS, &ownDescriptors) != 0 ||
        directory.st_dev != ownDescriptors.st_dev || directory.st_ino != ownDescriptors.st_ino)
        return -1;
    const std::string& name = place.name();
    char* end = nullptr;
    const long number = std::strtol(name.c_str(), &end, 10);
    if (name.empty() || *end != '\0' || number < 0 || number > INT_MAX)
        return -1;
    // Only a descriptor open for writing, and no directory, is shared; any other is opened
    // through the kernel, which refuses it as it always did.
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
int openProcessDescriptor(const TrustedPlace& place, bool& isStream, std::string* whyNot)
{
    if (const int own = ownDescriptorNamed(place); own >= 0) {
        const int fd = ::fcntl(own, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            setReason(whyNot, std::strerror(errno));
        isStream = fd >= 0;
        return fd;
    }
    const int fd = ::openat(place.directory(), place.name().c_str(),
                            (OPEN_FLAGS & ~(O_CREAT | O_RDWR)) | O_WRONLY);
    if (fd < 0) {
        setReason(whyNot, std::strerror(errno));
        return -1;
    }
    isStream = true;
    (void)::fcntl(fd, F_SETFL, O_APPEND);
    return fd;
}

int openTrustedTarget(const std::string& path, ResultTarget target, bool& isStream,
                      std::string* whyNot)
{
    LinkRefusal refusal;
    const std::optional<TrustedPlace> place = ReachTrustedPlace(path, &refusal);
    if (!place) {
        setReason(whyNot, refusal.trust != FileTrust::Trusted ? LinkRefusalReason(refusal)
                                                              : std::string(std::strerror(errno)));
        return -1;
    }
    if (place->isDescriptorLink()) {
        if (target == ResultTarget::FileOrStream)
            return openProcessDescriptor(*place, isStream, whyNot);
        setReason(whyNot, "not a regular file");
        errno = EINVAL;
        return -1;
    }
    const int fd = openPlacedFile(*place, whyNot);
    return fd < 0 ? -1 : keepAcceptedKind(fd, target, isStream, whyNot);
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

// Appends `bytes` to the regular file `fd` whole or not at all: a write cut short (a full disk,
// the file-size limit) is taken back, so no line is left in part for the next one to follow.
// Only what this write added is cut: when the file grew by more meanwhile (another program that
// appends without the lock), it is left as it is. 0 or the errno of the failed write.
int appendOrTakeBack(int fd, std::string_view bytes)
{
    struct stat before {};
    if (::fstat(fd, &before) != 0)
        return errno;
    std::size_t written = 0;
    const int error = WriteWhole(fd, bytes, &written);
    struct stat after {};
    if (error != 0 && written > 0 && ::fstat(fd, &after) == 0 &&
        after.st_size == before.st_size + static_cast<off_t>(written))
        (void)::ftruncate(fd, before.st_size);
    return error;
}

// Holds the file's advisory lock while it lives, when it could be had as `patience` allows: at
// once, or within RESULT_LOCK_PATIENCE for the one wait of a run. A wait that ends without the
// lock spends the run's; the line is then written without the lock, and that is noted.
class AppendLock {
  public:
    AppendLock(int fd, LockPatience& patience) : m_fd(fd)
    {
        m_held = take();
        if (m_held || (errno != EWOULDBLOCK && errno != EINTR))
            return;
        const auto giveUp = std::chrono::steady_clock::now() + RESULT_LOCK_PATIENCE;
        while (!m_held && patience.mayWait() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(LOCK_RETRY);
            m_held = take();
        }
        if (m_held)
            return;
        patience.spend();
        patience.passedOver();
    }
    ~AppendLock()
    {
        if (m_held)
            (void)::flock(m_fd, LOCK_UN);
    }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;

  private:
    [[nodiscard]] bool take() const { return ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }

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
        return WriteWhole(resultFile.fd, lines);
    const AppendLock lock(resultFile.fd, *resultFile.lockPatience);
    const std::string_view lineEnd = lineEndAfterFragment(resultFile.fd);
    if (lineEnd.empty())
        return appendOrTakeBack(resultFile.fd, lines);
    std::string afterFragment;
    afterFragment.reserve(lines.size() + lineEnd.size());
    afterFragment.append(lineEnd).append(lines);
    return appendOrTakeBack(resultFile.fd, afterFragment);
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
