#include "verify/files/trusted_place.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <deque>
#include <utility>

namespace {

// As many links as the kernel itself follows in one path.
constexpr int MAX_LINKS_FOLLOWED = 40;

// A descriptor closed when it goes; release() hands it on.
class OwnedDescriptor {
  public:
    explicit OwnedDescriptor(int fd) : m_fd(fd) {}
    ~OwnedDescriptor() { reset(-1); }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

    [[nodiscard]] int get() const { return m_fd; }
    void reset(int fd)
    {
        if (m_fd >= 0) {
            const int error = errno;
            ::close(m_fd);
            errno = error;
        }
        m_fd = fd;
    }
    int release() { return std::exchange(m_fd, -1); }

  private:
    int m_fd;
};

// The components of `path` in order; a path that ends in "/" names a directory, so it ends in
// ".".
std::deque<std::string> componentsOf(const std::string& path)
{
    std::deque<std::string> components;
    std::string::size_type begin = 0;
    while (begin <= path.size()) {
        const std::string::size_type slash = path.find('/', begin);
        const std::string::size_type end = slash == std::string::npos ? path.size() : slash;
        if (end > begin)
            components.push_back(path.substr(begin, end - begin));
        if (slash == std::string::npos)
            break;
        begin = slash + 1;
    }
    if (!path.empty() && path.back() == '/')
        components.emplace_back(".");
    return components;
}

int openStart(const std::string& path)
{
    return ::open(!path.empty() && path.front() == '/' ? "/" : ".",
                  O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool isProcFileSystem(int directory)
{
    struct statfs info {};
    return ::fstatfs(directory, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// The path as walked so far, for the reason of a refusal.
std::string joined(const std::string& walked, const std::string& name)
{
    std::string path = walked;
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    path.append(name);
    return path;
}

// The target of the link held open as `link` (O_PATH | O_NOFOLLOW) in `directory`, read only
// when the link passes the rule: what was judged is what is read. Empty with errno set when not.
std::string trustedTarget(int directory, int link, FileTrust& trust)
{
    struct stat directoryStatus {};
    struct stat linkStatus {};
    if (::fstat(directory, &directoryStatus) != 0 || ::fstat(link, &linkStatus) != 0)
        return {};
    trust = JudgeFile(linkStatus, directoryStatus);
    if (trust != FileTrust::Trusted) {
        errno = EPERM;
        return {};
    }
    std::array<char, PATH_MAX> target{};
    const ssize_t length = ::readlinkat(link, "", target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        errno = length < 0 ? errno : ENAMETOOLONG;
        return {};
    }
    return {target.data(), static_cast<std::size_t>(length)};
}

} // namespace

TrustedPlace::TrustedPlace(int directory, std::string name, bool isDescriptorLink)
    : m_directory(directory), m_name(std::move(name)), m_isDescriptorLink(isDescriptorLink)
{
}

TrustedPlace::~TrustedPlace()
{
    if (m_directory >= 0)
        ::close(m_directory);
}

TrustedPlace::TrustedPlace(TrustedPlace&& other) noexcept
    : m_directory(std::exchange(other.m_directory, -1)), m_name(std::move(other.m_name)),
      m_isDescriptorLink(other.m_isDescriptorLink)
{
}

TrustedPlace& TrustedPlace::operator=(TrustedPlace&& other) noexcept
{
    if (this != &other) {
        if (m_directory >= 0)
            ::close(m_directory);
        m_directory = std::exchange(other.m_directory, -1);
        m_name = std::move(other.m_name);
        m_isDescriptorLink = other.m_isDescriptorLink;
    }
    return *this;
}

bool TrustedPlace::exists() const
{
    struct stat info {};
    return ::fstatat(m_directory, m_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<TrustedPlace> ReachTrustedPlace(const std::string& path, LinkRefusal* refusal)
{
    std::deque<std::string> components = componentsOf(path);
    if (components.empty()) {
        errno = ENOENT;
        return std::nullopt;
    }
    OwnedDescriptor directory(openStart(path));
    if (directory.get() < 0)
        return std::nullopt;
    std::string walked = !path.empty() && path.front() == '/' ? "/" : "";
    int linksFollowed = 0;
    while (!components.empty()) {
        std::string name = std::move(components.front());
        components.pop_front();
        const bool last = components.empty();
        OwnedDescriptor entry(
            ::openat(directory.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (entry.get() < 0 || ::fstat(entry.get(), &status) != 0) {
            // A missing last component is a file still to be made there.
            if (last && errno == ENOENT)
                return TrustedPlace(directory.release(), name, false);
            return std::nullopt;
        }
        if (S_ISLNK(status.st_mode)) {
            if (last && isProcFileSystem(directory.get()))
                return TrustedPlace(directory.release(), name, true);
            if (++linksFollowed > MAX_LINKS_FOLLOWED) {
                errno = ELOOP;
                return std::nullopt;
            }
            FileTrust trust = FileTrust::Trusted;
            const std::string target = trustedTarget(directory.get(), entry.get(), trust);
            if (target.empty()) {
                if (refusal != nullptr && trust != FileTrust::Trusted)
                    *refusal = {trust, joined(walked, name)};
                return std::nullopt;
            }
            std::deque<std::string> followed = componentsOf(target);
            components.insert(components.begin(), followed.begin(), followed.end());
            if (target.front() == '/') {
                directory.reset(openStart(target));
                walked.assign(1, '/');
                if (directory.get() < 0)
                    return std::nullopt;
            }
            // A link to "/" leaves nothing more to walk: the place is that directory itself.
            if (components.empty())
                components.emplace_back(".");
            continue;
        }
        if (last)
            return TrustedPlace(directory.release(), name, false);
        if (!S_ISDIR(status.st_mode)) {
            errno = ENOTDIR;
            return std::nullopt;
        }
        directory.reset(entry.release());
        walked = joined(walked, name);
    }
    errno = ENOENT; // not reached: the last component returns from the loop
    return std::nullopt;
}

std::string LinkRefusalReason(const LinkRefusal& refusal)
{
    return "the symbolic link " + refusal.link + " is not followed, as " +
           FileTrustReason(refusal.trust);
}
