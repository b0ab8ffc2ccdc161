#include "verify/files/result_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/case_name.h"
#include "tests/support/file_size_limit.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"

#include <fcntl.h>
#include <sys/file.h>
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
        // Cut between CR and LF: only the LF was missing, so a CR LF would leave "old:1\r".
        {"old:1\r", "old:1\r\nnew:1\r\n"},
        // A lead byte of code page 936 standing alone is any other byte.
        {"old:1\xB0", "old:1\xB0\r\nnew:1\r\n"},
    };
    for (const Case& c : cases) {
        write(c.before);
        ResultFile resultFile;
        ASSERT_TRUE(OpenResultFile(resultFile, directory));
        EXPECT_EQ(AppendResultLine(resultFile, "new:1"), 0);
        EXPECT_EQ(content(), c.after) << "before: " << ::testing::PrintToString(c.before);
    }
}

// The file size limit cuts a write short in the middle of a line and then fails the rest, as a
// full disk does, without needing one: the failure is reported, the part that went in is taken
// back (no torn line is left for the next run to end), and once room is made the next line
// follows the last whole one.
TEST_F(ResultFileTest, AWriteThatCannotGoInWholeIsReportedAndLeavesTheFileAsItWas)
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
    EXPECT_EQ(content(), "old:1\r\n");
    EXPECT_EQ(AppendResultLine(resultFile, "10.0.0.3:8080"), 0);
    EXPECT_EQ(content(), "old:1\r\n10.0.0.3:8080\r\n");
}

// Anyone who may read the file may hold its lock: the file is made readable by its owner only,
// and a lock that someone keeps delays one write of a run, no later one, and none at all once a
// stop began. The lines still go in whole, and the first write that passed the lock over says so
// once.
TEST_F(ResultFileTest, ALockKeptByAnotherDelaysOneWriteOfARunAndNoneAfterAStop)
{
    using Clock = std::chrono::steady_clock;
    ResultFile resultFile;
    ASSERT_TRUE(OpenResultFile(resultFile, directory));
    struct stat created {};
    ASSERT_EQ(::stat(path().c_str(), &created), 0);
    EXPECT_EQ(created.st_mode & 0777, 0600U);
    const int reader = ::open(path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_SH), 0);
    LockPatience run;
    resultFile.lockPatience = &run;

    run.allowOneWait();
    EXPECT_EQ(AppendResultLine(resultFile, "a:1"), 0); // waits once, then passes the lock over
    EXPECT_TRUE(run.takeNotice());
    const Clock::time_point later = Clock::now();
    for (int line = 2; line <= 10; ++line)
        EXPECT_EQ(AppendResultLine(resultFile, "a:" + std::to_string(line)), 0);
    EXPECT_LT(Clock::now() - later, RESULT_LOCK_PATIENCE) << "a later write of the run waited";
    EXPECT_FALSE(run.takeNotice()); // told once a run

    // The next run may wait once again, but its stop ends the wait, begun or about to begin.
    run.allowOneWait();
    std::atomic<int> stopWrite{-1};
    std::thread writer([&] { stopWrite = AppendResultLine(resultFile, "b:1"); });
    const Clock::time_point stopped = Clock::now();
    run.endWaits();
    writer.join();
    EXPECT_LT(Clock::now() - stopped, RESULT_LOCK_PATIENCE) << "the write held the stop";
    EXPECT_EQ(stopWrite.load(), 0);
    EXPECT_TRUE(run.takeNotice());
    ::close(reader);

    std::string expected;
    for (int line = 1; line <= 10; ++line)
        expected += "a:" + std::to_string(line) + "\r\n";
    EXPECT_EQ(content(), expected + "b:1\r\n");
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

// A file that a shell's `>` gave the program as a descriptor (no O_APPEND), named through
// /proc/self/fd as /dev/stdout names standard output: the output shares that descriptor, so what
// is written through it afterwards (the shell's next line, `-o -` beside `--failed=/dev/stdout`)
// follows the output's lines instead of overwriting them.
TEST_F(ResultFileTest, OwnDescriptorOfAFileIsSharedNotReopened)
{
    const int shellOutput = ::open(path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(shellOutput, 0);
    {
        ResultFile resultFile;
        std::string whyNot;
        ASSERT_TRUE(OpenResultFileAt(resultFile, "/proc/self/fd/" + std::to_string(shellOutput),
                                     &whyNot, ResultTarget::FileOrStream))
            << whyNot;
        EXPECT_TRUE(resultFile.isStream);
        EXPECT_EQ(AppendWholeLines(resultFile, "10.0.0.1:8080\n"), 0);
        const std::string after = "after the run\n";
        EXPECT_EQ(::write(shellOutput, after.data(), after.size()),
                  static_cast<ssize_t>(after.size()));
        EXPECT_EQ(AppendWholeLines(resultFile, "10.0.0.2:8080\n"), 0);
    }
    EXPECT_EQ(content(), "10.0.0.1:8080\nafter the run\n10.0.0.2:8080\n");
    ::close(shellOutput);
}

std::string linkAt(const std::string& directory, const std::string& target, uid_t owner)
{
    std::string link = directory + "link-" + std::to_string(owner);
    if (::symlink(target.c_str(), link.c_str()) != 0 ||
        ::lchown(link.c_str(), owner, static_cast<gid_t>(-1)) != 0)
        return {};
    return link;
}

constexpr uid_t RUNNING_USER = 61'001;
constexpr uid_t OTHER_USER = 61'002;

// `open` run as RUNNING_USER in a child process: its exit status, or -1 when the child could not
// become that user or did not end by itself.
int runAsRunningUser(const std::function<int()>& open)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresuid(RUNNING_USER, RUNNING_USER, RUNNING_USER) != 0)
            ::_exit(100);
        ::_exit(open());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 100)
        return -1;
    return WEXITSTATUS(status);
}

struct TrustedOpenCase {
    const char* name;
    mode_t directoryMode; // of a directory that belongs to root
    bool viaLink;         // the name is a link to a file of the user's elsewhere
    uid_t owner;          // of the link, or of the file itself
    bool opened;
};

void PrintTo(const TrustedOpenCase& c, std::ostream* out)
{
    *out << c.name;
}

class TrustedOpenTest : public ResultFileTest,
                        public ::testing::WithParamInterface<TrustedOpenCase> {};

// A link is followed, and a file appended to, only when it belongs to the user running the
// program or to root in a directory others cannot change (or the user's own in a sticky one):
// never when another user planted it (in /tmp anyone can). Needs root to give files to other
// users; the program's side then runs as a plain user.
TEST_P(TrustedOpenTest, OnlyTrustedNamesAreOpened)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files owned by other users can only be made as root";
    const TrustedOpenCase& c = GetParam();
    const std::string shared = directory + "shared/";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.directoryMode), 0);
    ASSERT_EQ(::chmod(directory.c_str(), 0755), 0);
    const std::string target = directory + "users";
    std::ofstream(target, std::ios::binary) << "";
    ASSERT_EQ(::chown(target.c_str(), RUNNING_USER, RUNNING_USER), 0);
    std::string name = shared + "results.txt";
    if (c.viaLink) {
        name = linkAt(shared, target, c.owner);
        ASSERT_FALSE(name.empty());
    } else {
        std::ofstream(name, std::ios::binary) << "";
        ASSERT_EQ(::chown(name.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
    }

    const int outcome = runAsRunningUser([&name] {
        ResultFile resultFile;
        std::string whyNot;
        if (!OpenResultFileAt(resultFile, name, &whyNot))
            return whyNot.find("another user") != std::string::npos ||
                           whyNot.find("other users may change") != std::string::npos
                       ? 2
                       : 3;
        return AppendResultLine(resultFile, "a:1") == 0 ? 0 : 4;
    });
    EXPECT_EQ(outcome, c.opened ? 0 : 2) << "0: opened and written, 2: refused with the reason, "
                                            "3: refused without it, 4: not written, -1: no child";
    std::ifstream written(c.viaLink ? target : name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), c.opened ? "a:1\r\n" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Owners, TrustedOpenTest,
    ::testing::Values(
        TrustedOpenCase{"OwnLinkInStickyDirectory", 01777, true, RUNNING_USER, true},
        TrustedOpenCase{"PlantedLinkInStickyDirectory", 01777, true, OTHER_USER, false},
        TrustedOpenCase{"RootsLinkInClosedDirectory", 0755, true, 0, true},
        TrustedOpenCase{"OwnLinkInWorldWritableDirectory", 0777, true, RUNNING_USER, false},
        TrustedOpenCase{"OwnFileInStickyDirectory", 01777, false, RUNNING_USER, true},
        TrustedOpenCase{"PlantedFileInStickyDirectory", 01777, false, OTHER_USER, false},
        TrustedOpenCase{"OwnFileInWorldWritableDirectory", 0777, false, RUNNING_USER, false},
        TrustedOpenCase{"PlantedFileInClosedDirectory", 0755, false, OTHER_USER, false}),
    testbed::CaseName());

struct FolderLinkCase {
    const char* name;
    uid_t sharedOwner;   // of the shared folder that holds the link
    mode_t sharedMode;   //
    uid_t linkOwner;     // of the link "team", which leads to the user's private folder
    bool throughOwnLink; // the path starts at a link of the user's own that leads to "team"
    bool followed;
};

void PrintTo(const FolderLinkCase& c, std::ostream* out)
{
    *out << c.name;
}

class FolderLinkTest : public ResultFileTest,
                       public ::testing::WithParamInterface<FolderLinkCase> {};

// Another user makes a folder link of a shared folder (/shared/team -> the user's private
// folder): a result file or a console output named through it is refused as a planted file
// link is, also where the kernel would follow it, and the user's file stays as it was. A folder
// link that passes the rule is followed as it always was.
TEST_P(FolderLinkTest, EveryLinkOnThePathIsJudged)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links owned by other users can only be made as root";
    const FolderLinkCase& c = GetParam();
    ASSERT_EQ(::chmod(directory.c_str(), 0755), 0);
    const std::string privateFolder = directory + "private";
    const std::string shared = directory + "shared";
    ASSERT_EQ(::mkdir(privateFolder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(privateFolder.c_str(), RUNNING_USER, RUNNING_USER), 0);
    const std::string notes = privateFolder + "/proxies.txt";
    std::ofstream(notes, std::ios::binary) << "notes\r\n";
    ASSERT_EQ(::chown(notes.c_str(), RUNNING_USER, RUNNING_USER), 0);
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.sharedMode), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.sharedOwner, c.sharedOwner), 0);
    const std::string team = shared + "/team";
    ASSERT_EQ(::symlink(privateFolder.c_str(), team.c_str()), 0);
    ASSERT_EQ(::lchown(team.c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0);
    std::string start = team;
    if (c.throughOwnLink) {
        start = directory + "mine";
        ASSERT_EQ(::symlink(team.c_str(), start.c_str()), 0);
        ASSERT_EQ(::lchown(start.c_str(), RUNNING_USER, static_cast<gid_t>(-1)), 0);
    }
    const std::string name = start + "/proxies.txt";

    for (const ResultTarget target : {ResultTarget::RegularFile, ResultTarget::FileOrStream}) {
        const int outcome = runAsRunningUser([&name, target] {
            ResultFile resultFile;
            std::string whyNot;
            if (!OpenResultFileAt(resultFile, name, &whyNot, target))
                return whyNot.find("symbolic link") != std::string::npos &&
                               whyNot.find("/shared/team") != std::string::npos
                           ? 2
                           : 3;
            return AppendResultLine(resultFile, "a:1") == 0 ? 0 : 4;
        });
        EXPECT_EQ(outcome, c.followed ? 0 : 2)
            << "0: opened and written, 2: refused naming the link, 3: refused otherwise, "
               "4: not written, -1: no child";
    }
    std::ifstream written(notes, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}),
              c.followed ? "notes\r\na:1\r\na:1\r\n" : "notes\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderLinkTest,
    ::testing::Values(
        FolderLinkCase{"PlantedInOthersStickyFolder", OTHER_USER, 01777, OTHER_USER, false, false},
        FolderLinkCase{"PlantedInOthersFolder", OTHER_USER, 0755, OTHER_USER, false, false},
        FolderLinkCase{"PlantedBehindAnOwnLink", OTHER_USER, 0755, OTHER_USER, true, false},
        FolderLinkCase{"OwnInRootsStickyFolder", 0, 01777, RUNNING_USER, false, true},
        FolderLinkCase{"RootsInRootsFolder", 0, 0755, 0, true, true}),
    testbed::CaseName());

// The same planted link is refused for root too.
TEST_F(ResultFileTest, PlantedLinkIsRefusedForRootToo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links owned by other users can only be made as root";
    ASSERT_EQ(::chmod(directory.c_str(), 01777), 0);
    write("");
    const std::string planted = linkAt(directory, path(), OTHER_USER);
    ASSERT_FALSE(planted.empty());
    ResultFile asRoot;
    EXPECT_FALSE(OpenResultFileAt(asRoot, planted));
    EXPECT_EQ(asRoot.openError, EPERM);
}

// Two programs appending to one file, each a line at a time as fast as it can: the look at the
// last byte and the write are one step, so no line is blank, merged or lost.
TEST_F(ResultFileTest, TwoWritersInTwoProcessesLeaveOnlyWholeLines)
{
    constexpr int LINES_EACH = 10'000;
    write("");
    auto writer = [this](char name) {
        const pid_t child = ::fork();
        if (child == 0) {
            ResultFile resultFile;
            if (!OpenResultFile(resultFile, directory))
                ::_exit(1);
            for (int i = 0; i < LINES_EACH; ++i) {
                const std::string line = std::string(1, name) + ":" + std::to_string(i);
                if (AppendResultLine(resultFile, line) != 0)
                    ::_exit(2);
            }
            ::_exit(0);
        }
        return child;
    };
    const pid_t first = writer('a');
    const pid_t second = writer('b');
    for (const pid_t child : {first, second}) {
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string text = content();
    std::map<char, int> nextOf{{'a', 0}, {'b', 0}};
    int lines = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = text.find("\r\n", begin);
        ASSERT_NE(end, std::string::npos) << "a line without its end at byte " << begin;
        const std::string line = text.substr(begin, end - begin);
        ASSERT_GE(line.size(), 3U) << "line " << lines << ": " << ::testing::PrintToString(line);
        const char name = line[0];
        ASSERT_TRUE(nextOf.count(name) == 1 && line[1] == ':') << line;
        // Each writer's lines stand in its own order, none missing, none joined to another.
        ASSERT_EQ(line.substr(2), std::to_string(nextOf[name]++)) << line;
        ++lines;
        begin = end + 2;
    }
    EXPECT_EQ(lines, 2 * LINES_EACH);
}

TEST(AvailablePaneTextTest, SavedNumberStandsBesideWhenItDiffers)
{
    EXPECT_EQ(AvailablePaneText(3, 3), "3");
    EXPECT_EQ(AvailablePaneText(300, 240), "300" + Utf8ToAnsi(" 存") + "240");
}

} // namespace
