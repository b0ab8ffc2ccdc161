#pragma once
// Whom a file that the program loads or appends to may come from. A file planted by another user
// (a skin library that would run as the user, a result file that would collect the user's
// proxies, a link that would aim a write at a file of someone else's choosing) is never used.
// No Qt, nothing but POSIX: the skin library compiles this file too. Any thread.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

enum class FileTrust {
    Trusted,
    // The file (or link) belongs to neither the user nor root.
    ForeignOwner,
    // The directory holding it may be changed by others (its owner is someone else, or group or
    // others may write it), so what is there now may be swapped at any moment. In a sticky
    // directory only the user's own files are safe from others, so only those are trusted there.
    OpenDirectory,
};

// The rule, for a file (or a link itself) whose status is `file`, held by the directory whose
// status is `directory`, as seen by `user`: the file belongs to `user` or root, and the directory
// belongs to `user` or root and neither group nor others may write it; or the directory is sticky
// (belonging to `user` or root) and the file is `user`'s own. Pure.
[[nodiscard]] FileTrust JudgeFile(const struct stat& file, const struct stat& directory,
                                  uid_t user);

// The directory half of the rule: `directory` belongs to `user` or root, and either neither
// group nor others may write it or it is sticky (where only `user`'s own files then pass). Pure.
[[nodiscard]] FileTrust JudgeDirectory(const struct stat& directory, uid_t user);

// The same for the effective user of this process.
[[nodiscard]] FileTrust JudgeFile(const struct stat& file, const struct stat& directory);

// The directory part of `path` with its "/" ("/a/b" gives "/a/", "b" gives "./"). Pure.
[[nodiscard]] std::string DirectoryPart(const std::string& path);

// The name part of `path` ("/a/b" gives "b"). Pure.
[[nodiscard]] std::string NamePart(const std::string& path);

// Why `JudgeFile` refused, in English for the console program; empty for Trusted.
[[nodiscard]] const char* FileTrustReason(FileTrust trust);

// The entry `path` itself (a link is not followed) judged by the rule, with the directory that
// holds it. ENOENT and the like give Trusted with `exists` false: a missing file is made by the
// user. Race-free only as far as the directory is: callers that then use the file check the
// descriptor they opened (see OpenTrustedFile).
struct EntryJudgement {
    bool exists = false;
    bool isLink = false;
    FileTrust trust = FileTrust::Trusted;
};
[[nodiscard]] EntryJudgement JudgeEntry(const std::string& path);

// Opens `path` with `flags` (O_NOFOLLOW is added: a link is never followed here) and keeps the
// descriptor only when the file it names passes the rule, judged on the open descriptor and the
// directory opened first, so what was judged is what is used. Returns the descriptor, or -1 with
// errno set (EPERM when the rule refused, with `trust` saying why, when given).
[[nodiscard]] int OpenTrustedFile(const std::string& path, int flags, mode_t mode,
                                  FileTrust* trust = nullptr);

// The same for `name` in the directory that `directory` holds open (it stays open).
[[nodiscard]] int OpenTrustedFileIn(int directory, const std::string& name, int flags, mode_t mode,
                                    FileTrust* trust = nullptr);
