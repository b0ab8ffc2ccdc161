// The import of lists that are no ordinary text file: it must neither hang nor read without end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include <string>

#include "tests/support/memory_window.h"
#include "tests/support/scratch_directory.h"
#include "verify/list/proxy_import.h"
#include "verify/run/run_context.h"
#include "verify/text/system_texts.h"

namespace {

class ListImportTest : public ::testing::Test {
  protected:
    void import(const std::string& path)
    {
        window.setChosenFile(path);
        ImportProxies(window, context.rows, state);
    }

    testbed::ScratchDirectory scratch;
    RunContext context;
    MemoryWindow window;
    ImportState state;

  public:
    ListImportTest() { window.watch(context); }
};

// A FIFO would hold the window in open() for ever, /dev/zero would be read for ever.
TEST_F(ListImportTest, NonRegularFilesAreRefusedWithABox)
{
    const std::string fifo = scratch.path().string() + "/list.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    window.addRows({"kept:1"});
    for (const std::string& path : {fifo, std::string("/dev/zero"), scratch.path().string()}) {
        const std::size_t before = window.messages().size();
        import(path);
        ASSERT_EQ(window.messages().size(), before + 1) << path;
        EXPECT_EQ(window.messages().back().text, Texts().listNotAFile) << path;
        EXPECT_EQ(window.rows().itemCount(), 1) << path;
    }
}

// Everything after the first zero byte is ignored, so it is never read: a file of a terabyte
// (sparse: zeros behind two lines) imports at once.
TEST_F(ListImportTest, HugeFileIsReadOnlyUpToItsFirstZeroByte)
{
    const std::string path = scratch.write("huge.txt", "a:1\r\nb:2\r\n");
    ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 40), 0);
    import(path);
    EXPECT_TRUE(window.messages().empty());
    ASSERT_EQ(window.rows().itemCount(), 2);
    EXPECT_EQ(window.rows().cellText(0, 1), "a:1");
    EXPECT_EQ(window.rows().cellText(1, 1), "b:2");
    EXPECT_EQ(window.paneText(3), "2");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool UNDER_SANITIZER = true; // shadow memory needs far more address space than any cap
#else
constexpr bool UNDER_SANITIZER = false;
#endif

long addressSpaceKibibytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) == 0)
            return std::stol(line.substr(7));
    }
    return -1;
}

// A list larger than the memory the process may have: a box says why, before a row of it goes in,
// and the rows already in the list stay as they were. The child's address space is capped a
// little above what it uses. One list is refused before it is read (its first mebibyte shows its
// lines); the other only once it is read, as its first mebibyte is one long line and the rest
// empty lines, each a row.
struct LargeListCase {
    const char* name;
    std::size_t lineBytes; // the first line's, without its line end
    off_t emptyLines;      // after it
};

class LargeListTest : public ListImportTest, public ::testing::WithParamInterface<LargeListCase> {};

TEST_P(LargeListTest, IsRefusedWithABoxAndNothingOfItImported)
{
    if (UNDER_SANITIZER)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address space cap";
    const std::string path = scratch.write("large.txt", "");
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string chunk(1 << 20, 'a'); // no zero byte: all of it is the list
        for (std::size_t written = 0; written < GetParam().lineBytes; written += chunk.size())
            ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
        const std::string lineEnds(1 << 20, '\n');
        for (off_t written = 0; written < GetParam().emptyLines; written += 1 << 20)
            ASSERT_EQ(::write(fd, lineEnds.data(), lineEnds.size()),
                      static_cast<ssize_t>(lineEnds.size()));
        ::close(fd);
    }
    window.addRows({"kept:1"});
    const long used = addressSpaceKibibytes();
    ASSERT_GT(used, 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const rlim_t cap = static_cast<rlim_t>(used + 64L * 1024) * 1024;
        const rlimit limit{cap, cap};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(2);
        import(path);
        const std::vector<MemoryWindow::Message> messages = window.messages();
        const std::string refusal = ListTooLargeText(0, 0).substr(0, 12);
        ::_exit(messages.size() == 1 && messages[0].text.rfind(refusal, 0) == 0 &&
                        window.rows().itemCount() == 1 && window.rows().cellText(0, 1) == "kept:1"
                    ? 0
                    : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Lists, LargeListTest,
                         ::testing::Values(LargeListCase{"OneLongLine", std::size_t{256} << 20, 0},
                                           LargeListCase{"ManyEmptyLinesAfterALongOne",
                                                         std::size_t{1} << 20, off_t{15} << 20}),
                         [](const ::testing::TestParamInfo<LargeListCase>& param) {
                             return param.param.name;
                         });

} // namespace
