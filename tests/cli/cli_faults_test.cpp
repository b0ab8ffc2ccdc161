// The console program in a hostile environment: closed standard descriptors, a result file that
// cannot take every line, a list that never ends or is no file, and no threads to spare.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"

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
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string errorOutput;
};

// Runs the program in `directory` with `arguments`; `prepare` runs in the child before exec (only
// async-signal-safe calls). stderr is collected unless `prepare` closes it.
Outcome runProgram(const std::string& directory, std::vector<std::string> arguments,
                   const std::function<void()>& prepare = {})
{
    arguments.insert(arguments.begin(), PROXYVERIFY_CLI);
    std::vector<char*> argv;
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

} // namespace
