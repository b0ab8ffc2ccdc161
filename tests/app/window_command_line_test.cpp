// The window program's --help and --version, run as a user runs them: a child process without a
// display (no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM), where making the window's
// application object would abort.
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

// Runs the program with `argument`; stderr goes to a file so that the two pipes cannot block
// each other.
Ended runWithoutDisplay(const std::string& argument)
{
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!isDisplayVariable(*entry))
            environment.push_back(*entry);
    }
    environment.push_back(nullptr);
    std::string program = PV_PROGRAM_FILE;
    std::string word = argument;
    char* argv[] = {program.data(), word.data(), nullptr};

    int out[2];
    int err[2];
    Ended ended;
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
        ADD_FAILURE() << "pipe failed";
        return ended;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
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
    const char* argument;
    int status;
    const char* outStart; // what standard output begins with
};

void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowCommandLineTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(WindowCommandLineTest, AnswersWithoutADisplay)
{
    const AnswerCase& c = GetParam();
    const Ended ended = runWithoutDisplay(c.argument);
    EXPECT_EQ(ended.status, c.status) << ended.err;
    EXPECT_EQ(ended.out.rfind(c.outStart, 0), 0U) << ended.out;
    if (c.status == 0) {
        EXPECT_EQ(ended.err, "");
    } else {
        EXPECT_NE(ended.err.find("Try 'proxyverify --help'."), std::string::npos) << ended.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowCommandLineTest,
    testing::Values(AnswerCase{"Help", "--help", 0, "Usage: proxyverify [OPTION]... [LIST]...\n"},
                    AnswerCase{"ShortHelp", "-h", 0, "Usage: proxyverify [OPTION]... [LIST]...\n"},
                    AnswerCase{"Version", "--version", 0, "proxyverify " PV_TEST_VERSION "\n"},
                    AnswerCase{"ShortVersion", "-v", 0, "proxyverify " PV_TEST_VERSION "\n"},
                    AnswerCase{"UnknownOption", "--bogus", 2, ""}),
    testbed::CaseName());

// The help names the files, the settings file and the keys, as the manual page does.
TEST(WindowCommandLineHelpTest, NamesTheFilesTheSettingsAndTheKeys)
{
    const std::string help = runWithoutDisplay("--help").out;
    for (const char* part : {"可用代理.txt", "$XDG_DATA_HOME/proxyverify",
                             "$XDG_CONFIG_HOME/proxyverify/proxyverify.conf", "Ctrl+O", "Esc"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

} // namespace
