// The console program in a hostile environment: closed standard descriptors, a result file that
// cannot take every line, a list that never ends or is no file, and no threads to spare.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "verify/files/lock_patience.h"

#ifndef PROXYVERIFY_CLI
#error "PROXYVERIFY_CLI must name the console program"
#endif

namespace {

using testbed::Behaviour;
using testbed::ScriptedServer;

std::string fileContent(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct Outcome {
    int status = -1; // the exit status, or 128 + the signal that ended it
    std::string errorOutput;
};

// Runs the program in `directory` with `arguments`; `prepare` runs in the child before exec (only
// async-signal-safe calls). stderr is collected unless `prepare` closes it.
Outcome runProgram(const std::string& directory, std::vector<std::string> arguments,
                   const std::function<void()>& prepare = {})
{
    arguments.insert(arguments.begin(), PROXYVERIFY_CLI);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& word : arguments)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull < 0 || ::dup2(devNull, STDIN_FILENO) < 0 ||
            ::dup2(pipeFds[1], STDERR_FILENO) < 0 || ::chdir(directory.c_str()) != 0)
            ::_exit(127);
        if (prepare)
            prepare();
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    Outcome outcome;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            outcome.errorOutput.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

class ConsoleFaultTest : public ::testing::Test {
  protected:
    [[nodiscard]] std::string directory() const { return scratch.path().string(); }
    [[nodiscard]] std::string path(const char* name) const { return directory() + "/" + name; }

    testbed::ScratchDirectory scratch;
};

// With 0, 1 and 2 closed the result file would be descriptor 2 and take every message.
TEST_F(ConsoleFaultTest, ClosedStandardDescriptorsNeverReceiveTheResultFile)
{
    ScriptedServer working(Behaviour::workingProxy());
    (void)scratch.write("list.txt", working.address() + "\r\nnot a proxy\r\n");
    const Outcome outcome = runProgram(directory(), {"list.txt", "--out", "found.txt"}, [] {
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
    });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(fileContent(path("found.txt")), working.address() + "\r\n");
}

// Writes that fail (the file size limit stands in for a full disk): the proxy still counts, the
// failure is told at once and at the end, and the exit status says not all was saved.
TEST_F(ConsoleFaultTest, FailedSavesAreToldAndEndWithStatus1)
{
    ScriptedServer working(Behaviour::workingProxy());
    (void)scratch.write("list.txt", working.address() + "\r\n" + working.address() + "\r\n");
    const Outcome outcome = runProgram(directory(), {"list.txt"}, [] {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        const rlimit none{0, RLIM_INFINITY};
        if (::sigaction(SIGXFSZ, &ignore, nullptr) != 0 || ::setrlimit(RLIMIT_FSIZE, &none) != 0)
            ::_exit(126);
    });
    EXPECT_EQ(outcome.status, 1) << outcome.errorOutput;
    EXPECT_NE(
        outcome.errorOutput.find("error: cannot save results to \"可用代理.txt\": File too large"),
        std::string::npos)
        << outcome.errorOutput;
    EXPECT_NE(outcome.errorOutput.find("2 working, written to \"可用代理.txt\""), std::string::npos)
        << outcome.errorOutput;
    EXPECT_NE(outcome.errorOutput.find("2 could not be saved"), std::string::npos)
        << outcome.errorOutput;
}

// Someone who may read an output holds `flock -s` on it for the whole run: the records wait for
// the lock once, not once each, and stderr says so once. An output the program makes is readable
// by its owner only, so nobody else can hold its lock.
TEST_F(ConsoleFaultTest, ALockKeptOnAnOutputDelaysOneRecordAndIsToldOnce)
{
    using Clock = std::chrono::steady_clock;
    constexpr int ROWS = 8;
    ScriptedServer working(Behaviour::workingProxy());
    std::string list;
    for (int row = 0; row < ROWS; ++row)
        list += working.address() + "\n";
    (void)scratch.write("list.txt", list);
    (void)scratch.write("found.txt", "");
    const int reader = ::open(path("found.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_SH), 0);
    const Clock::time_point started = Clock::now();
    const Outcome outcome = runProgram(directory(), {"list.txt", "-t", std::to_string(ROWS), "-o",
                                                     "found.txt", "--failed=failed.txt"});
    const auto took = Clock::now() - started;
    ::close(reader);

    EXPECT_EQ(outcome.status, 0) << outcome.errorOutput;
    EXPECT_LT(took, 3 * RESULT_LOCK_PATIENCE) << "the records waited for the lock more than once";
    const std::string told = "another program holds the lock of an output file";
    const std::size_t first = outcome.errorOutput.find(told);
    EXPECT_NE(first, std::string::npos) << outcome.errorOutput;
    EXPECT_EQ(outcome.errorOutput.find(told, first + 1), std::string::npos) << outcome.errorOutput;
    std::string expected;
    for (int row = 0; row < ROWS; ++row)
        expected += working.address() + "\r\n";
    EXPECT_EQ(fileContent(path("found.txt")), expected);
    struct stat made {};
    ASSERT_EQ(::stat(path("failed.txt").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0600U);
}

// While one record waits for a lock that another program holds, the checks under way go on: a
// proxy that answers at once is not timed as if it had waited for that record, nor does its
// connect time out meanwhile.
TEST_F(ConsoleFaultTest, ARecordWaitingForALockHoldsUpNoOtherCheck)
{
    constexpr int WORKING = 24;
    // Far below the lock's wait, far above a loopback answer on a loaded machine.
    constexpr int64_t AT_ONCE_MILLISECONDS = 1500;
    ScriptedServer refusing(Behaviour::refuse());
    ScriptedServer working(Behaviour::workingProxy());
    std::string list = refusing.address() + "\n";
    for (int row = 0; row < WORKING; ++row)
        list += working.address() + "\n";
    (void)scratch.write("list.txt", list);
    (void)scratch.write("failed.jsonl", "");
    const int reader = ::open(path("failed.jsonl").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_SH), 0);
    const Outcome outcome = runProgram(
        directory(), {"list.txt", "-t", std::to_string(WORKING + 1), "-o", "found.jsonl",
                      "--format=jsonl", "--failed=failed.jsonl", "--connect-timeout=1000"});
    ::close(reader);

    EXPECT_EQ(outcome.status, 0) << outcome.errorOutput;
    const std::string records = fileContent(path("found.jsonl"));
    int ok = 0;
    for (std::size_t at = 0; (at = records.find("\"reason\":\"ok\"", at)) != std::string::npos;
         ++at) {
        ++ok;
        const std::size_t ms = records.find("\"ms\":", at);
        ASSERT_NE(ms, std::string::npos) << records;
        EXPECT_LT(std::stoll(records.substr(ms + 5)), AT_ONCE_MILLISECONDS) << records;
    }
    EXPECT_EQ(ok, WORKING) << records;
}

// --help and --version that nobody gets (standard output full or closed) are no answer: status 1
// and why, on stderr.
TEST_F(ConsoleFaultTest, AnswerThatCannotBeWrittenEndsWithStatus1)
{
    struct AnswerCase {
        const char* option;
        bool closed; // else /dev/full
        const char* why;
    };
    const AnswerCase cases[] = {{"--help", false, "No space left on device"},
                                {"--version", false, "No space left on device"},
                                {"--help", true, "it was closed"},
                                {"--version", true, "it was closed"}};
    for (const AnswerCase& c : cases) {
        const bool closed = c.closed;
        const Outcome outcome = runProgram(directory(), {c.option}, [closed] {
            if (closed) {
                ::close(STDOUT_FILENO);
                return;
            }
            const int full = ::open("/dev/full", O_WRONLY);
            if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0)
                ::_exit(126);
        });
        EXPECT_EQ(outcome.status, 1) << c.option << ": " << outcome.errorOutput;
        EXPECT_EQ(outcome.errorOutput,
                  std::string("proxyverify-cli: cannot write to standard output: ") + c.why + "\n")
            << c.option;
    }
}

// A huge argument is echoed short wherever it stands: a message never grows with it.
TEST_F(ConsoleFaultTest, AHugeArgumentMakesAShortMessage)
{
    constexpr std::size_t MESSAGE_BYTES_ALLOWED = 1000;
    const std::string huge(100'000, 'x');
    (void)scratch.write("list.txt", "127.0.0.1:1\n");
    const std::vector<std::vector<std::string>> commandLines = {
        {huge},
        {"--" + huge},
        {"-t", huge, "list.txt"},
        {"--url=" + huge, "list.txt"},
        {"--format=" + huge, "list.txt"},
        {"list.txt", huge},
        {"list.txt", "-o", huge + "/found.txt"},
    };
    for (const std::vector<std::string>& arguments : commandLines) {
        const Outcome outcome = runProgram(directory(), arguments);
        EXPECT_NE(outcome.status, 0);
        EXPECT_LT(outcome.errorOutput.size(), MESSAGE_BYTES_ALLOWED)
            << outcome.errorOutput.substr(0, 200);
        EXPECT_NE(outcome.errorOutput.find("bytes)"), std::string::npos)
            << outcome.errorOutput.substr(0, 200);
    }
}

// `-o -` with standard output closed (`>&-`): what the program would write goes to the /dev/null
// put there at its start, so nothing would be saved while the run said it was.
TEST_F(ConsoleFaultTest, StandardOutputClosedAtStartIsAnOutputThatCannotBeOpened)
{
    ScriptedServer working(Behaviour::workingProxy());
    (void)scratch.write("list.txt", working.address() + "\r\n");
    const Outcome outcome =
        runProgram(directory(), {"list.txt", "-o", "-"}, [] { ::close(STDOUT_FILENO); });
    EXPECT_EQ(outcome.status, 1) << outcome.errorOutput;
    EXPECT_NE(outcome.errorOutput.find("cannot open standard output"), std::string::npos)
        << outcome.errorOutput;
    EXPECT_TRUE(working.requests().empty()) << "nothing is checked for a lost output";
}

// /dev/null is an output like any (a dry run that only counts), written as a stream.
TEST_F(ConsoleFaultTest, DevNullIsTakenAsAnOutput)
{
    ScriptedServer working(Behaviour::workingProxy());
    (void)scratch.write("list.txt", working.address() + "\r\n");
    const Outcome outcome = runProgram(directory(), {"list.txt", "-o", "/dev/null"});
    EXPECT_EQ(outcome.status, 0) << outcome.errorOutput;
    EXPECT_NE(outcome.errorOutput.find("1 working, written to \"/dev/null\""), std::string::npos)
        << outcome.errorOutput;
}

// Under `ulimit -f` a write past the limit raises SIGXFSZ, which ends a process that does not
// ignore it (status 153 from a shell). Here the child keeps the signal's default, as a shell
// does: the program itself must ignore it, then report the failed saves like a full disk.
TEST_F(ConsoleFaultTest, FileSizeLimitIsToldAsAFailedSaveNotASignal)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's runtime writes a file of its own before main, so under the limit the
    // signal's default ends the child before the program can ignore it.
    GTEST_SKIP() << "ThreadSanitizer writes a file before the program starts";
#endif
    ScriptedServer working(Behaviour::workingProxy());
    (void)scratch.write("list.txt", working.address() + "\r\n" + working.address() + "\r\n");
    const Outcome outcome = runProgram(directory(), {"list.txt"}, [] {
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        const rlimit none{0, RLIM_INFINITY};
        if (::sigaction(SIGXFSZ, &byDefault, nullptr) != 0 || ::setrlimit(RLIMIT_FSIZE, &none) != 0)
            ::_exit(126);
    });
    EXPECT_EQ(outcome.status, 1) << "128 + " << SIGXFSZ
                                 << " is the signal: " << outcome.errorOutput;
    EXPECT_NE(outcome.errorOutput.find("cannot save results to \"可用代理.txt\": File too large"),
              std::string::npos)
        << outcome.errorOutput;
}

// Only a regular file takes the results: a device or a FIFO is refused before any check.
TEST_F(ConsoleFaultTest, ResultFileThatIsNoRegularFileIsRefused)
{
    (void)scratch.write("list.txt", "127.0.0.1:9\r\n");
    const std::string fifo = path("out.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string out;
        const char* reason;
    };
    for (const Case& c : {Case{fifo, "not a regular file or a character device"},
                          Case{directory(), "Is a directory"}}) {
        const Outcome outcome = runProgram(directory(), {"list.txt", "--out", c.out});
        EXPECT_EQ(outcome.status, 1) << c.out;
        EXPECT_NE(outcome.errorOutput.find(c.reason), std::string::npos) << outcome.errorOutput;
    }
}

// A character device is a stream output: /dev/full takes it, and its full-disk failure is told
// like any failed save.
TEST_F(ConsoleFaultTest, DeviceThatFailsEveryWriteIsToldAsAFailedSave)
{
    ScriptedServer working(Behaviour::workingProxy());
    (void)scratch.write("list.txt", working.address() + "\r\n");
    const Outcome outcome = runProgram(directory(), {"list.txt", "--out", "/dev/full"});
    EXPECT_EQ(outcome.status, 1) << outcome.errorOutput;
    EXPECT_NE(outcome.errorOutput.find("cannot save results to \"/dev/full\""), std::string::npos)
        << outcome.errorOutput;
}

// A list that never ends is read only up to its first zero byte, as the import takes it: here
// nothing comes before it, so the list holds no proxy.
TEST_F(ConsoleFaultTest, EndlessListEndsAtItsFirstZeroByte)
{
    const Outcome outcome = runProgram(directory(), {"/dev/zero"});
    EXPECT_EQ(outcome.status, 1) << outcome.errorOutput;
    EXPECT_NE(outcome.errorOutput.find("holds no proxy"), std::string::npos) << outcome.errorOutput;
}

// "-" is standard input, read to its end and split like a file.
TEST_F(ConsoleFaultTest, StandardInputIsAList)
{
    ScriptedServer working(Behaviour::workingProxy());
    const std::string list = scratch.write("list.txt", working.address() + "\r\n");
    const Outcome outcome = runProgram(directory(), {"-"}, [&list] {
        const int fd = ::open(list.c_str(), O_RDONLY);
        if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0)
            ::_exit(126);
    });
    EXPECT_EQ(outcome.status, 0) << outcome.errorOutput;
    EXPECT_EQ(fileContent(path("可用代理.txt")), working.address() + "\r\n");
}

// A FIFO whose writer sends nothing: the program waits for the list, and a stop signal still
// ends it.
TEST_F(ConsoleFaultTest, FifoListThatSendsNothingStillHearsTheStopSignal)
{
    const std::string fifo = path("list.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string program = PROXYVERIFY_CLI;
    std::string listArgument = fifo;
    char* argv[] = {program.data(), listArgument.data(), nullptr};
    const pid_t child = ::fork();
    if (child == 0) {
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull < 0 || ::dup2(devNull, STDERR_FILENO) < 0)
            ::_exit(126);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    // Opening the write end without waiting succeeds once the program has the read end open.
    int writer = -1;
    for (int attempt = 0; attempt < 60'000 && writer < 0; ++attempt) {
        writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0)
            ::usleep(1000);
    }
    EXPECT_GE(writer, 0) << "the program never opened the FIFO";
    ::kill(child, SIGTERM);
    int wait = 0;
    bool ended = false;
    for (int slice = 0; slice < 3000 && !ended; ++slice) { // a hang is cut off after 30 s
        ended = ::waitpid(child, &wait, WNOHANG) == child;
        if (!ended)
            ::usleep(10'000);
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &wait, 0);
    }
    if (writer >= 0)
        ::close(writer);
    EXPECT_TRUE(ended) << "the stop signal went unheard while the list was awaited";
    EXPECT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 130);
}

} // namespace
