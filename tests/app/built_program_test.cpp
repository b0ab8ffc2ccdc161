// The built program itself, run as a child process: it finds its directory from its own file and
// opens /dev/null in place of closed standard descriptors.

#include "tests/app/program_test_support.h"

#include "skin/embedded_skin.h"
#include "tests/support/scratch_directory.h"
#include "verify/files/result_file.h"
#include "verify/text/system_texts.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The built program finds its directory from its own file, wherever it is started from.
TEST(BuiltProgramTest, WritesItsFilesBesideItselfNotInTheCurrentDirectory)
{
    testbed::ScratchDirectory scratch;
    const fs::path programDirectory = scratch.path() / "program";
    const fs::path elsewhere = scratch.path() / "elsewhere";
    fs::create_directory(programDirectory);
    fs::create_directory(elsewhere);
    const fs::path program = programDirectory / "proxyverify";
    fs::copy_file(PV_PROGRAM_FILE, program);

    // Woken by every file made in either directory; the limit only keeps a broken program from
    // hanging the suite.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, programDirectory.c_str(), IN_CREATE), 0);
    ASSERT_GE(inotify_add_watch(watch, elsewhere.c_str(), IN_CREATE), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(elsewhere.c_str()) != 0) {
            _exit(5);
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(6);
    }

    // The result file is opened after both skin files have been written whole.
    const fs::path resultFile = programDirectory / fs::u8path(RESULT_FILE_NAME);
    const fs::path misplacedResultFile = elsewhere / fs::u8path(RESULT_FILE_NAME);
    bool created = false;
    bool exited = false;
    int exitStatus = 0;
    for (int slice = 0; slice < 1200 && !created && !exited; ++slice) {
        pollfd ready{watch, POLLIN, 0};
        static_cast<void>(poll(&ready, 1, 100));
        alignas(inotify_event) char events[4096];
        while (read(watch, events, sizeof events) > 0) {
        }
        created = fs::exists(resultFile) || fs::exists(misplacedResultFile);
        exited = waitpid(child, &exitStatus, WNOHANG) == child;
    }
    close(watch);
    if (!exited) {
        kill(child, SIGKILL);
        waitpid(child, &exitStatus, 0);
    }

    ASSERT_TRUE(created) << "the program ended or hung before it opened its result file";
    EXPECT_FALSE(exited) << "the program ended by itself, status " << exitStatus;
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(readFile(programDirectory / "skinh.she"), bytesOf(SkinFileData()));
    EXPECT_EQ(readFile(programDirectory / "SkinH_EL.dll"), bytesOf(SkinLibraryData()));
    ASSERT_TRUE(fs::exists(resultFile));
    EXPECT_EQ(fs::file_size(resultFile), 0u);
}

// Started with standard input, output and error closed, the program puts /dev/null there before
// it opens anything, so none of its files (the result file above all) becomes one of them.
TEST(BuiltProgramTest, ClosedStandardDescriptorsAreOpenedOnDevNull)
{
    testbed::ScratchDirectory scratch;
    const fs::path program = scratch.path() / "proxyverify";
    fs::copy_file(PV_PROGRAM_FILE, program);
    const fs::path resultFile = scratch.path() / fs::u8path(RESULT_FILE_NAME);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(6);
    }
    // The result file is opened once the skin files are written; then the descriptors are set.
    bool opened = false;
    int exitStatus = 0;
    bool exited = false;
    for (int slice = 0; slice < 3000 && !opened && !exited; ++slice) {
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd")) {
            std::error_code ignored;
            opened = opened || fs::read_symlink(entry.path(), ignored) == resultFile;
        }
        exited = waitpid(child, &exitStatus, WNOHANG) == child;
        if (!opened && !exited)
            usleep(10'000);
    }
    std::vector<std::string> standard;
    for (int fd = 0; fd <= 2; ++fd) {
        std::error_code ignored;
        standard.push_back(
            fs::read_symlink("/proc/" + std::to_string(child) + "/fd/" + std::to_string(fd),
                             ignored)
                .string());
    }
    if (!exited) {
        kill(child, SIGKILL);
        waitpid(child, &exitStatus, 0);
    }
    ASSERT_TRUE(opened) << "the program never opened its result file";
    EXPECT_EQ(standard, (std::vector<std::string>(3, "/dev/null")));
}

} // namespace
