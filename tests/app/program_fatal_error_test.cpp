// The fatal end: a skin library that cannot be used, or a client used across threads, shows the
// error box and ends the program with status 255.

#include "tests/app/program_test_support.h"

#include "skin/embedded_skin.h"
#include "tests/support/case_name.h"
#include "verify/port/run_view.h"
#include "web/fatal_error.h"

#include <QMessageBox>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A fatal error ends the process, so each case runs in a child process: a fresh run of this test
// binary (the thread-safe death test style) that shares the parent's scratch directory.
constexpr const char* CHILD_DIRECTORY_VARIABLE = "PV_STARTUP_TEST_DIRECTORY";
constexpr const char* EXPECTED_BOX_SEEN = "the fatal error box as expected";

// A cut-off library (as a start killed while writing it, or a full disk, leaves one) would crash
// the loader with SIGBUS; a FIFO of its name would hang the start.
enum class FatalCause {
    NotALibrary,
    LibraryWithoutEntry,
    WorkerThread,
    Truncated4096,
    Truncated8192,
    Truncated12288,
    FifoLibrary,
    // A whole library behind a link: what the link names could change after any check of it.
    LibraryThroughALink,
    // `ulimit -f` below the library's size, with SIGXFSZ at its default as a shell leaves it: the
    // library cannot be written whole, which must end in the box and not in the signal.
    FileSizeLimit
};

struct FatalCase {
    const char* name;
    FatalCause cause;
    const char* expectedText; // after "运行时出错!", a blank line and "错误信息："
};

void PrintTo(const FatalCase& fatalCase, std::ostream* out)
{
    *out << fatalCase.name;
}

// The skin library with its entry's name changed in every symbol table: it loads, but has no
// SkinH_Attach.
std::string libraryWithoutEntry()
{
    std::string bytes = bytesOf(SkinLibraryData());
    const std::string entry = "SkinH_Attach";
    for (auto at = bytes.find(entry); at != std::string::npos; at = bytes.find(entry, at)) {
        bytes[at + entry.size() - 1] = 'X';
    }
    return bytes;
}

// In the child: runs the program to its fatal error. Any box but the expected one, or a return
// from the program, ends the child with another status.
void runToFatalError(const FatalCase& fatalCase, const fs::path& directory)
{
    const std::string dir = directory.string() + "/";
    if (fatalCase.cause == FatalCause::NotALibrary) {
        std::ofstream(dir + "SkinH_EL.dll", std::ios::binary) << "not a shared library";
    } else if (fatalCase.cause == FatalCause::LibraryWithoutEntry) {
        std::ofstream(dir + "SkinH_EL.dll", std::ios::binary) << libraryWithoutEntry();
    } else if (fatalCase.cause == FatalCause::FifoLibrary) {
        if (mkfifo((dir + "SkinH_EL.dll").c_str(), 0600) != 0) {
            std::_Exit(5);
        }
    } else if (fatalCase.cause == FatalCause::LibraryThroughALink) {
        std::ofstream(dir + "library.so", std::ios::binary) << bytesOf(SkinLibraryData());
        if (symlink((dir + "library.so").c_str(), (dir + "SkinH_EL.dll").c_str()) != 0) {
            std::_Exit(5);
        }
    } else if (fatalCase.cause == FatalCause::FileSizeLimit) {
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        const rlimit limit{4096, RLIM_INFINITY};
        if (sigaction(SIGXFSZ, &byDefault, nullptr) != 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            std::_Exit(5);
        }
    } else if (fatalCase.cause != FatalCause::WorkerThread) {
        const std::size_t kept = fatalCase.cause == FatalCause::Truncated4096   ? 4096
                                 : fatalCase.cause == FatalCause::Truncated8192 ? 8192
                                                                                : 12288;
        std::ofstream(dir + "SkinH_EL.dll", std::ios::binary)
            << bytesOf(SkinLibraryData()).substr(0, kept);
    }
    const QString expected =
        QStringLiteral("运行时出错!\n\n错误信息：") + QString::fromUtf8(fatalCase.expectedText);
    BoxAnswerer answerer([&expected](const ShownBox& box) {
        if (box.title != QStringLiteral("错误") || box.icon != QMessageBox::Critical ||
            box.buttons != QMessageBox::Ok || box.text != expected) {
            std::fprintf(stderr, "unexpected box: %s\n", box.text.toStdString().c_str());
            std::_Exit(3);
        }
        std::fprintf(stderr, "%s\n", EXPECTED_BOX_SEEN);
        return QMessageBox::Ok;
    });
    ProgramOptions options;
    options.programDirectory = dir;
    options.onShown = [](RunContext& context, MainWindow&) {
        std::thread worker([] { RaiseFatalError("WEB客户不能跨线程使用。"); });
        worker.detach();
        context.view->waitServing([] { return false; });
    };
    static_cast<void>(RunProgram(options));
    std::_Exit(4);
}

class FatalErrorTest : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalErrorTest, ShowsTheErrorBoxThenEndsWithStatus255)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::optional<testbed::ScratchDirectory> own;
    fs::path directory;
    if (const char* inherited = std::getenv(CHILD_DIRECTORY_VARIABLE)) {
        directory = inherited;
    } else {
        own.emplace();
        directory = own->path();
        setenv(CHILD_DIRECTORY_VARIABLE, directory.c_str(), 1);
    }
    EXPECT_EXIT(runToFatalError(GetParam(), directory), ::testing::ExitedWithCode(255),
                EXPECTED_BOX_SEEN);
    unsetenv(CHILD_DIRECTORY_VARIABLE);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FatalErrorTest,
    ::testing::Values(FatalCase{"NotALibrary", FatalCause::NotALibrary,
                                "无法找到指定DLL库文件“SkinH_EL.dll”中的输出命令“SkinH_Attach”\n"},
                      FatalCase{"LibraryWithoutEntry", FatalCause::LibraryWithoutEntry,
                                "无法找到指定DLL库文件“SkinH_EL.dll”中的输出命令“SkinH_Attach”\n"},
                      FatalCase{"WorkerThread", FatalCause::WorkerThread,
                                "WEB客户不能跨线程使用。"},
                      FatalCase{"Truncated4096", FatalCause::Truncated4096,
                                "无法找到指定DLL库文件“SkinH_EL.dll”中的输出命令“SkinH_Attach”\n"},
                      FatalCase{"Truncated8192", FatalCause::Truncated8192,
                                "无法找到指定DLL库文件“SkinH_EL.dll”中的输出命令“SkinH_Attach”\n"},
                      FatalCase{"Truncated12288", FatalCause::Truncated12288,
                                "无法找到指定DLL库文件“SkinH_EL.dll”中的输出命令“SkinH_Attach”\n"},
                      FatalCase{"FifoLibrary", FatalCause::FifoLibrary,
                                "无法找到指定DLL库文件“SkinH_EL.dll”中的输出命令“SkinH_Attach”\n"},
                      FatalCase{"LibraryThroughALink", FatalCause::LibraryThroughALink,
                                "无法找到指定DLL库文件“SkinH_EL.dll”中的输出命令“SkinH_Attach”\n"},
                      FatalCase{"FileSizeLimit", FatalCause::FileSizeLimit,
                                "无法找到指定DLL库文件“SkinH_EL.dll”中的输出命令“SkinH_Attach”\n"}),
    testbed::CaseName());

} // namespace
