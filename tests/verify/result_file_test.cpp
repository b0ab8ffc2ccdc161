#include "verify/result_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/file_size_limit.h"
#include "verify/system_texts.h"
#include "verify/text_encoding.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

class ResultFileTest : public ::testing::Test {
  protected:
    ResultFileTest()
    {
        std::string pattern = ::testing::TempDir() + "result_file_XXXXXX";
        directory = ::mkdtemp(pattern.data()) ? pattern + "/" : std::string();
    }
    ~ResultFileTest() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    [[nodiscard]] std::string path() const { return directory + RESULT_FILE_NAME; }
    [[nodiscard]] std::string content() const
    {
        std::ifstream file(path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    void write(const std::string& text) const { std::ofstream(path(), std::ios::binary) << text; }

    std::string directory;
};

TEST_F(ResultFileTest, MissingFileIsCreatedEmptyThenLinesAreAppended)
{
    ResultFile resultFile;
    ASSERT_TRUE(OpenResultFile(resultFile, directory));
    ASSERT_TRUE(std::filesystem::exists(path()));
    EXPECT_EQ(std::filesystem::file_size(path()), 0U);

    EXPECT_EQ(AppendResultLine(resultFile, "127.0.0.1:8080"), 0);
    EXPECT_EQ(AppendResultLine(resultFile, ""), 0);
    EXPECT_EQ(content(), "127.0.0.1:8080\r\n\r\n");
}

TEST_F(ResultFileTest, ExistingLinesStayAndNewOnesFollowThem)
{
    write("old:1\r\n");
    ResultFile resultFile;
    ASSERT_TRUE(OpenResultFile(resultFile, directory));
    EXPECT_EQ(content(), "old:1\r\n");

    EXPECT_EQ(AppendResultLine(resultFile, "\xB4\xFA\xC0\xED:1"), 0); // bytes kept as they are
    EXPECT_EQ(content(), "old:1\r\n\xB4\xFA\xC0\xED:1\r\n");
}

TEST_F(ResultFileTest, TwoProgramsSharingTheFileNeverOverwriteEachOther)
{
    ResultFile first;
    ResultFile second;
    ASSERT_TRUE(OpenResultFile(first, directory));
    EXPECT_EQ(AppendResultLine(first, "a:1"), 0);
    ASSERT_TRUE(OpenResultFile(second, directory)); // opened later, its position at the start
    EXPECT_EQ(AppendResultLine(second, "b:2"), 0);
    EXPECT_EQ(AppendResultLine(first, "c:3"), 0);
    EXPECT_EQ(content(), "a:1\r\nb:2\r\nc:3\r\n");
}

TEST_F(ResultFileTest, UnusableDirectoryLeavesNoFileAndSavesNothing)
{
    ResultFile resultFile;
    EXPECT_FALSE(OpenResultFile(resultFile, directory + "missing/"));
    EXPECT_EQ(resultFile.fd, -1);
    EXPECT_EQ(AppendResultLine(resultFile, "x:1"), EBADF); // writes nothing, and says so

    std::filesystem::create_directory(path()); // a directory where the file should be
    EXPECT_FALSE(OpenResultFile(resultFile, directory));
}

// A line cut off by a full disk or a killed program is never joined by the next one.
TEST_F(ResultFileTest, NewLineNeverJoinsAFragmentLeftAtTheEnd)
{
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"", "new:1\r\n"},
        {"old:1\r\n", "old:1\r\nnew:1\r\n"},
        {"old:1\n", "old:1\nnew:1\r\n"}, // a line end written on Linux is one too
        {"127.0.0.1:80", "127.0.0.1:80\r\nnew:1\r\n"},
        {"old:1\r", "old:1\r\r\nnew:1\r\n"},
    };
    for (const Case& c : cases) {
        write(c.before);
        ResultFile resultFile;
        ASSERT_TRUE(OpenResultFile(resultFile, directory));
        EXPECT_EQ(AppendResultLine(resultFile, "new:1"), 0);
        EXPECT_EQ(content(), c.after) << "before: " << ::testing::PrintToString(c.before);
    }
}

// The file size limit cuts a write short and then fails the rest, as a full disk does, without
// needing one: the failure is reported, and once room is made the next line starts on its own.
TEST_F(ResultFileTest, ShortAndFailedWritesAreReportedAndTheNextLineStandsAlone)
{
    write("old:1\r\n");
    ResultFile resultFile;
    ASSERT_TRUE(OpenResultFile(resultFile, directory));
    int cutShort = 0;
    int noRoom = 0;
    {
        const testbed::FileSizeLimit limit(10); // 3 bytes of the next line fit, then nothing
        ASSERT_TRUE(limit.active());
        cutShort = AppendResultLine(resultFile, "10.0.0.1:8080");
        noRoom = AppendResultLine(resultFile, "10.0.0.2:8080");
    }

    EXPECT_EQ(cutShort, EFBIG);
    EXPECT_EQ(noRoom, EFBIG);
    EXPECT_EQ(content(), "old:1\r\n10.");
    EXPECT_EQ(AppendResultLine(resultFile, "10.0.0.3:8080"), 0);
    EXPECT_EQ(content(), "old:1\r\n10.\r\n10.0.0.3:8080\r\n");
}

// Only a regular file is taken; none of these may hold the program up in open().
TEST_F(ResultFileTest, FifoDeviceAndDirectoryAreRefusedAtOnce)
{
    const std::string fifo = directory + "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path :
         {fifo, std::string("/dev/null"), std::string("/dev/full"), directory}) {
        ResultFile resultFile;
        std::string whyNot;
        EXPECT_FALSE(OpenResultFileAt(resultFile, path, &whyNot)) << path;
        EXPECT_EQ(resultFile.fd, -1) << path;
        EXPECT_FALSE(whyNot.empty()) << path;
    }
}

std::string linkAt(const std::string& directory, const std::string& target, uid_t owner)
{
    std::string link = directory + "link-" + std::to_string(owner);
    if (::symlink(target.c_str(), link.c_str()) != 0 ||
        ::lchown(link.c_str(), owner, static_cast<gid_t>(-1)) != 0)
        return {};
    return link;
}

// A link is followed when it belongs to the user running the program or to root, never when
// another user planted it (in a sticky, world-writable directory such as /tmp anyone can).
// Needs root to give links to other users; the program's side then runs as a plain user.
TEST_F(ResultFileTest, LinkFromAnotherUserIsNeverFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links owned by other users can only be made as root";
    constexpr uid_t RUNNING_USER = 61'001;
    constexpr uid_t OTHER_USER = 61'002;
    ASSERT_EQ(::chmod(directory.c_str(), 01777), 0);
    const std::string target = directory + "chosen";
    write("");
    ASSERT_EQ(::rename(path().c_str(), target.c_str()), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    const std::string own = linkAt(directory, target, RUNNING_USER);
    const std::string roots = linkAt(directory, target, 0);
    const std::string planted = linkAt(directory, target, OTHER_USER);
    ASSERT_FALSE(own.empty() || roots.empty() || planted.empty());

    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresuid(RUNNING_USER, RUNNING_USER, RUNNING_USER) != 0)
            ::_exit(10);
        ResultFile followed;
        ResultFile followedToo;
        ResultFile refused;
        std::string whyNot;
        const int outcome = (OpenResultFileAt(followed, own) ? 0 : 1) |
                            (OpenResultFileAt(followedToo, roots) ? 0 : 2) |
                            (OpenResultFileAt(refused, planted, &whyNot) ? 4 : 0) |
                            (whyNot.find("another user") != std::string::npos ? 0 : 8) |
                            (AppendResultLine(followed, "a:1") == 0 ? 0 : 16);
        ::_exit(outcome);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: own link refused, 2: root's link refused, 4: planted "
                                         "link followed, 8: no reason, 16: no line written";
    std::ifstream file(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "a:1\r\n");

    // The same link is refused for root too.
    ResultFile asRoot;
    EXPECT_FALSE(OpenResultFileAt(asRoot, planted));
}

TEST(AvailablePaneTextTest, SavedNumberStandsBesideWhenItDiffers)
{
    EXPECT_EQ(AvailablePaneText(3, 3), "3");
    EXPECT_EQ(AvailablePaneText(300, 240), "300" + Utf8ToAnsi(" 存") + "240");
}

} // namespace
