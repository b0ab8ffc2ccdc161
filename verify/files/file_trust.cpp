#include "verify/files/file_trust.h"

#include <cstddef>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool ownedByUserOrRoot(const struct stat& status, uid_t user)
{
    return status.st_uid == user || status.st_uid == 0;
}

// Group write counts too: a group may hold users other than this one.
bool othersMayWrite(const struct stat& directory)
{
    return (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool isSticky(const struct stat& directory)
{
    return (directory.st_mode & S_ISVTX) != 0;
}

// The directory of `path`, opened only to be looked at and to open names in it.
int openDirectoryOf(const std::string& path)
{
    return ::open(DirectoryPart(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

FileTrust JudgeDirectory(const struct stat& directory, uid_t user)
{
    if (!ownedByUserOrRoot(directory, user))
        return FileTrust::OpenDirectory;
    return !othersMayWrite(directory) || isSticky(directory) ? FileTrust::Trusted
                                                             : FileTrust::OpenDirectory;
}

FileTrust JudgeFile(const struct stat& file, const struct stat& directory, uid_t user)
{
    if (!ownedByUserOrRoot(file, user))
        return FileTrust::ForeignOwner;
    if (JudgeDirectory(directory, user) != FileTrust::Trusted)
        return FileTrust::OpenDirectory;
    // Others may make and remove names in a sticky directory, but not another user's.
    if (othersMayWrite(directory) && file.st_uid != user)
        return FileTrust::OpenDirectory;
    return FileTrust::Trusted;
}

FileTrust JudgeFile(const struct stat& file, const struct stat& directory)
{
    return JudgeFile(file, directory, ::geteuid());
}

std::string DirectoryPart(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* FileTrustReason(FileTrust trust)
{
    // Why a file is not used, in FileTrust's order; a trusted one needs no reason.
    static constexpr const char* REASONS[] = {
        "",
        "it belongs to another user",
        "it lies in a directory that other users may change",
    };
    static_assert(std::size(REASONS) == static_cast<std::size_t>(FileTrust::OpenDirectory) + 1);
    return REASONS[static_cast<std::size_t>(trust)];
}

EntryJudgement JudgeEntry(const std::string& path)
{
    EntryJudgement judgement;
    const int directory = openDirectoryOf(path);
    if (directory < 0)
        return judgement;
    struct stat directoryStatus {};
    struct stat entryStatus {};
    if (::fstat(directory, &directoryStatus) == 0 &&
        ::fstatat(directory, NamePart(path).c_str(), &entryStatus, AT_SYMLINK_NOFOLLOW) == 0) {
        judgement.exists = true;
        judgement.isLink = S_ISLNK(entryStatus.st_mode);
        judgement.trust = JudgeFile(entryStatus, directoryStatus);
    }
    ::close(directory);
    return judgement;
}

int OpenTrustedFile(const std::string& path, int flags, mode_t mode, FileTrust* trust)
{
    const int directory = openDirectoryOf(path);
    if (directory < 0)
        return -1;
    const int fd = ::openat(directory, NamePart(path).c_str(), flags | O_NOFOLLOW, mode);
    struct stat directoryStatus {};
    struct stat fileStatus {};
    int error = errno;
    FileTrust judged = FileTrust::Trusted;
    if (fd >= 0) {
        if (::fstat(directory, &directoryStatus) != 0 || ::fstat(fd, &fileStatus) != 0)
            error = errno;
        else if (judged = JudgeFile(fileStatus, directoryStatus); judged != FileTrust::Trusted)
            error = EPERM;
        else
            error = 0;
    }
    ::close(directory);
    if (trust != nullptr)
        *trust = judged;
    if (error == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    errno = error;
    return -1;
}
