#pragma once
// Where a path leads when every symbolic link on it is judged by the file-trust rule
// (verify/files/file_trust), not only the last one: a link that another user planted as a folder
// (/shared/team -> the user's private folder) must not aim a write at a file of the user's any
// more than a link planted as the file itself. No Qt, nothing but POSIX and Linux. Any thread.

#include <optional>
#include <string>

#include "verify/files/file_trust.h"

// The directory that holds a path's last component, held open (O_PATH), so that what was judged
// on the way is what every later step uses, and that component's name in it. Move-only.
class TrustedPlace {
  public:
    TrustedPlace(int directory, std::string name, bool isDescriptorLink);
    ~TrustedPlace();
    TrustedPlace(TrustedPlace&& other) noexcept;
    TrustedPlace& operator=(TrustedPlace&& other) noexcept;
    TrustedPlace(const TrustedPlace&) = delete;
    TrustedPlace& operator=(const TrustedPlace&) = delete;

    [[nodiscard]] int directory() const { return m_directory; }
    [[nodiscard]] const std::string& name() const { return m_name; }
    // The last component is a link of /proc (/proc/self/fd/1, reached from /dev/stdout): it
    // names a descriptor of a process, not a path, so it was not followed.
    [[nodiscard]] bool isDescriptorLink() const { return m_isDescriptorLink; }
    // True when something (a file, a directory, a link) has the name now.
    [[nodiscard]] bool exists() const;

  private:
    int m_directory;
    std::string m_name;
    bool m_isDescriptorLink;
};

// Why a walk stopped at a link: how the rule judged it, and the link as the path named it.
struct LinkRefusal {
    FileTrust trust = FileTrust::Trusted;
    std::string link;
};

// Walks `path` (UTF-8, absolute or from the current directory) one component at a time, as the
// kernel would, but follows a symbolic link, whether it stands for a folder on the way or for
// the last component, only when the link passes the trust rule in the directory that holds it.
// The last component need not exist. Returns nullopt with errno set: EPERM when a link was
// refused (`refusal`, when given, says which and why), ELOOP after too many links, or what the
// walk met (ENOENT, ENOTDIR, EACCES).
[[nodiscard]] std::optional<TrustedPlace> ReachTrustedPlace(const std::string& path,
                                                            LinkRefusal* refusal = nullptr);

// Why a walk was refused, in English for the console program.
[[nodiscard]] std::string LinkRefusalReason(const LinkRefusal& refusal);

// Opens the place's name with `flags` (O_NOFOLLOW is added) and keeps the descriptor only when
// the file passes the rule in the place's directory, as OpenTrustedFile does. -1 with errno set
// (EPERM, with `trust` saying why, when the rule refused; ELOOP when a link took the name since
// the walk).
[[nodiscard]] int OpenTrustedFileAt(const TrustedPlace& place, int flags, mode_t mode,
                                    FileTrust* trust = nullptr);
