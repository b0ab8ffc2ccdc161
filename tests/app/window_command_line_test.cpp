// The window program's --help and --version, run as a user runs them: a child process without a
// display (no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM), where making the window's
// application object would abort.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

extern char** environ;

namespace {

struct Ended {
    int status = -1; // the exit status; -1 when the child did not exit by itself
    std::string out;
    std::string err;
};

std::string readAll(int fd)
{
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    return text;
}

bool isDisplayVariable(const char* entry)
{
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}) {
        if (std::strncmp(entry, name, std::strlen(name)) == 0)
            return true;
    }
    return false;
}

// Where the child's standard output goes.
enum class Output { Pipe, DevFull, Closed };

// Runs the program with `argument` (none when null), its standard output as `output` says;
// stderr is read after stdout has ended.
Ended runWithoutDisplay(const char* argument, Output output = Output::Pipe)
{
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!isDisplayVariable(*entry))
            environment.push_back(*entry);
    }
    environment.push_back(nullptr);
    std::string program = PV_PROGRAM_FILE;
    std::string word = argument != nullptr ? argument : "";
    char* argv[] = {program.data(), argument != nullptr ? word.data() : nullptr, nullptr};

    int out[2];
    int err[2];
    Ended ended;
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
        ADD_FAILURE() << "pipe failed";
        return ended;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output == Output::Pipe)
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    else if (output == Output::DevFull)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    for (const int fd : {out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ADD_FAILURE() << "posix_spawn failed: " << std::strerror(spawned);
    } else {
        ended.out = readAll(out[0]);
        ended.err = readAll(err[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(out[0]);
    ::close(err[0]);
    return ended;
}

struct AnswerCase {
    const char* name;
    const char* argument; // none when null
    Output output;
    int status;
    const char* outStart;  // what standard output begins with
    const char* errorPart; // what standard error holds; it is empty when null
};

void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowCommandLineTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(WindowCommandLineTest, AnswersWithoutADisplay)
{
    const AnswerCase& c = GetParam();
    const Ended ended = runWithoutDisplay(c.argument, c.output);
    EXPECT_EQ(ended.status, c.status) << "-1: ended by a signal; " << ended.err;
    EXPECT_EQ(ended.out.rfind(c.outStart, 0), 0U) << ended.out;
    if (c.errorPart == nullptr) {
        EXPECT_EQ(ended.err, "");
    } else {
        EXPECT_NE(ended.err.find(c.errorPart), std::string::npos) << ended.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowCommandLineTest,
    testing::Values(
        AnswerCase{"Help", "--help", Output::Pipe, 0, "Usage: proxyverify [OPTION]... [LIST]...\n",
                   nullptr},
        AnswerCase{"ShortHelp", "-h", Output::Pipe, 0, "Usage: proxyverify [OPTION]... [LIST]...\n",
                   nullptr},
        AnswerCase{"Version", "--version", Output::Pipe, 0, "proxyverify " PV_TEST_VERSION "\n",
                   nullptr},
        AnswerCase{"ShortVersion", "-v", Output::Pipe, 0, "proxyverify " PV_TEST_VERSION "\n",
                   nullptr},
        AnswerCase{"UnknownOption", "--bogus", Output::Pipe, 2, "", "Try 'proxyverify --help'."},
        // An answer nobody gets is no answer.
        AnswerCase{"HelpToAFullOutput", "--help", Output::DevFull, 1, "",
                   "proxyverify: cannot write to standard output: No space left on device"},
        AnswerCase{"VersionToAClosedOutput", "--version", Output::Closed, 1, "",
                   "proxyverify: cannot write to standard output: it was closed"},
        // The window itself, where it cannot be shown: a clear refusal, not SIGABRT.
        AnswerCase{"WindowWithoutADisplay", nullptr, Output::Pipe, 2, "",
                   "proxyverify: cannot open the window: no display can be used"}),
    testbed::CaseName());

// A huge option, also of bytes that are no UTF-8: the refusal stays short.
TEST(WindowCommandLineRefusalTest, AHugeArgumentMakesAShortMessage)
{
    constexpr std::size_t MESSAGE_BYTES_ALLOWED = 1000;
    for (const std::string& argument :
         {"--" + std::string(100'000, 'x'), "--" + std::string(100'000, '\xFF')}) {
        const Ended ended = runWithoutDisplay(argument.c_str());
        EXPECT_EQ(ended.status, 2);
        EXPECT_LT(ended.err.size(), MESSAGE_BYTES_ALLOWED) << ended.err.substr(0, 200);
        EXPECT_NE(ended.err.find("Try 'proxyverify --help'."), std::string::npos)
            << ended.err.substr(0, 200);
    }
}

// The help names the files, the settings file and the keys, as the manual page does.
TEST(WindowCommandLineHelpTest, NamesTheFilesTheSettingsAndTheKeys)
{
    const std::string help = runWithoutDisplay("--help").out;
    for (const char* part : {"可用代理.txt", "$XDG_DATA_HOME/proxyverify",
                             "$XDG_CONFIG_HOME/proxyverify/proxyverify.conf", "Ctrl+O", "Esc"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

} // namespace
