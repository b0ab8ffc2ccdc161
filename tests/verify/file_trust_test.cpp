/*
 * Checks the judgement on whether a file may be used, made from the owner of the file, the owner
 * and mode of its directory and the user running the program. The statuses are made up in memory,
 * so the table can cover foreign owners and root without touching the disk or needing privileges.
 * A second test covers splitting a path into its directory and its name.
 */
#include "verify/files/file_trust.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

constexpr uid_t USER = 1000;
constexpr uid_t OTHER = 1001;
constexpr uid_t ROOT = 0;

struct TrustCase {
    const char* name;
    uid_t fileOwner;
    uid_t directoryOwner;
    mode_t directoryMode;
    uid_t user;
    FileTrust expected;
};

// The word struct is needed because stat is also the name of a function. Fields other than owner
// and mode stay zero, so a judgement that starts to read another field needs it set here.
struct stat statusOf(uid_t owner, mode_t mode)
{
    struct stat status {};
    status.st_uid = owner;
    status.st_mode = mode;
    return status;
}

// The planted cases are the attacks: another user's library or result file beside a copy of
// the program in a shared folder, or in a data folder that belongs to someone else.
TEST(FileTrustTest, OnlyTheUsersOrRootsFilesInADirectoryOthersCannotChange)
{
    // In a sticky directory (01000 on top of 0777) others may add files but not replace someone
    // else's. There the user's own file passes while root's gives OpenDirectory to an ordinary
    // user. Where both the file's owner and the directory speak against it, as with OTHER's file
    // under 01777, the answer is ForeignOwner.
    const TrustCase cases[] = {
        {"own file in own directory", USER, USER, S_IFDIR | 0755, USER, FileTrust::Trusted},
        {"root's file in root's directory", ROOT, ROOT, S_IFDIR | 0755, USER, FileTrust::Trusted},
        {"own file in root's directory", USER, ROOT, S_IFDIR | 0755, USER, FileTrust::Trusted},
        {"planted file in own directory", OTHER, USER, S_IFDIR | 0755, USER,
         FileTrust::ForeignOwner},
        {"own file in another user's directory", USER, OTHER, S_IFDIR | 0755, USER,
         FileTrust::OpenDirectory},
        {"own file in a world-writable directory", USER, USER, S_IFDIR | 0777, USER,
         FileTrust::OpenDirectory},
        {"own file in a group-writable directory", USER, USER, S_IFDIR | 0775, USER,
         FileTrust::OpenDirectory},
        {"own file in a sticky world-writable directory", USER, ROOT, S_IFDIR | 01777, USER,
         FileTrust::Trusted},
        {"root's file in a sticky world-writable directory", ROOT, ROOT, S_IFDIR | 01777, USER,
         FileTrust::OpenDirectory},
        {"planted file in a sticky world-writable directory", OTHER, ROOT, S_IFDIR | 01777, USER,
         FileTrust::ForeignOwner},
        {"own file in another user's sticky directory", USER, OTHER, S_IFDIR | 01777, USER,
         FileTrust::OpenDirectory},
        {"root's own file where root runs it", ROOT, ROOT, S_IFDIR | 01777, ROOT,
         FileTrust::Trusted},
        {"planted file where root runs it", OTHER, ROOT, S_IFDIR | 0755, ROOT,
         FileTrust::ForeignOwner},
    };
    for (const TrustCase& c : cases) {
        EXPECT_EQ(JudgeFile(statusOf(c.fileOwner, S_IFREG | 0644),
                            statusOf(c.directoryOwner, c.directoryMode), c.user),
                  c.expected)
            << c.name;
    }
}

// The two parts joined must name the same file again, which is why a bare "c.txt" gives "./" and
// not an empty directory.
TEST(FileTrustTest, PathPartsKeepTheirSeparator)
{
    EXPECT_EQ(DirectoryPart("/a/b/c.txt"), "/a/b/");
    EXPECT_EQ(DirectoryPart("c.txt"), "./");
    EXPECT_EQ(DirectoryPart("/c.txt"), "/");
    EXPECT_EQ(NamePart("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(NamePart("c.txt"), "c.txt");
}

} // namespace
