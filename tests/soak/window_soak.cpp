// The hostile soak on the real window, offscreen: 20,000 proxies of every behaviour of the test
// bed and odd lines, imported through the list's menu and checked by 1000 workers, with a pause
// and a continue, a stop part-way and a second full run; then the program itself, in a child
// process, killed with SIGKILL part-way through a run.
//
// Too long for the ordinary suites: scripts/soak.sh builds and runs it (also under ASan+UBSan).
// Started with KILLED_PROGRAM_ARGUMENT, the executable is that child program instead.
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/port/qt_window.h"
#include "app/program/startup.h"
#include "app/window/main_window.h"
#include "app/window/pane_status_bar.h"
#include "app/window/proxy_list_model.h"
#include "tests/app/window_test_support.h"
#include "tests/support/hang_watchdog.h"
#include "tests/support/hostile_farm.h"
#include "tests/support/process_memory.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/soak_scenario.h"
#include "verify/list/list_encoding.h"
#include "verify/port/window.h"
#include "verify/run/run_context.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"
#include "web/http_client.h"

extern char** environ;

namespace {

using testbed::HostileFarm;
using testbed::HostileLine;

constexpr const char* KILLED_PROGRAM_ARGUMENT = "--killed-program";
constexpr std::size_t SOAK_ROWS = 20'000;
constexpr int32_t SOAK_WORKERS = 1000;
constexpr std::size_t KILLED_ROWS = 5'000;
// The child is killed once its file holds this many lines, well before its run can end.
constexpr std::size_t LINES_BEFORE_THE_KILL = 300;
// Smaller caps than the program's (64 KiB of 2 MiB, 8 s of 60 s): every large reply still
// reaches the reply cap, with 1000 of them at once well within memory, and a trickle reaches the
// send cap after 8 seconds instead of 60.
constexpr std::size_t REPLY_CAP_BYTES = std::size_t{64} * 1024;
constexpr int32_t SEND_CAP_MILLISECONDS = 8'000;
constexpr auto FILE_POLL = std::chrono::milliseconds(100);

ProbeSettings soakProbe(const std::string& url = {})
{
    ProbeSettings probe;
    probe.limits.maxReplyBytes = REPLY_CAP_BYTES;
    probe.limits.maxSendMilliseconds = SEND_CAP_MILLISECONDS;
    if (!url.empty())
        probe.url = url;
    return probe;
}

class QtSoakDriver final : public testbed::SoakDriver {
  public:
    explicit QtSoakDriver(MainWindow& window) : m_window(window) {}

    void pressStartStop() override { QTest::mouseClick(m_window.按钮1, Qt::LeftButton); }
    void pressPauseContinue() override { QTest::mouseClick(m_window.按钮2, Qt::LeftButton); }
    std::string paneText(int32_t pane) override
    {
        return Utf8ToAnsi(m_window.状态条1->paneText(pane).toStdString());
    }
    std::vector<RowStatus> statuses() override
    {
        const RowStore& model = m_window.listModel().rows();
        std::vector<RowStatus> all(static_cast<std::size_t>(model.itemCount()));
        for (std::size_t row = 0; row < all.size(); ++row)
            all[row] = model.status(static_cast<int32_t>(row)).value_or(RowStatus::Waiting);
        return all;
    }
    std::vector<std::string> rowInfos() override
    {
        const RowStore& model = m_window.listModel().rows();
        std::vector<std::string> all(static_cast<std::size_t>(model.itemCount()));
        for (std::size_t row = 0; row < all.size(); ++row)
            all[row] = model.rowInfo(static_cast<int32_t>(row));
        return all;
    }
    bool completionBoxShown() override { return WiredWindow::completionBox() != nullptr; }
    void closeCompletionBox() override
    {
        if (QMessageBox* box = WiredWindow::completionBox())
            box->close();
    }

  private:
    MainWindow& m_window;
};

// The first row whose proxy cell is not the line imported for it (each line read by the list's
// per-line rule: the UTF-8 ones come in converted), or -1.
int32_t firstMisimported(const RowStore& rows, const std::vector<HostileLine>& lines)
{
    if (rows.itemCount() != static_cast<int32_t>(lines.size()))
        return 0;
    for (std::size_t row = 0; row < lines.size(); ++row) {
        std::string imported;
        AppendLinesInAnsi(imported, lines[row].bytes, ListEncoding::PerLine);
        if (rows.cellText(static_cast<int32_t>(row), PROXY_COLUMN) != imported)
            return static_cast<int32_t>(row);
    }
    return -1;
}

class WindowSoak : public testing::Test, protected WiredWindow {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(ready);
        ASSERT_TRUE(resultFileOpen);
    }
};

TEST_F(WindowSoak, HostileListSurvivesPauseStopAndASecondRun)
{
    const HostileFarm farm(SOAK_ROWS, soakProbe());
    context.probe = soakProbe(farm.probeUrl());
    importFile(scratch.write("hostile.txt", farm.listFile()));
    ASSERT_EQ(firstMisimported(listStore, farm.lines()), -1);

    testbed::SoakPlan plan;
    plan.workers = SOAK_WORKERS;
    plan.resultFilePath = scratch.path().string() + "/" + RESULT_FILE_NAME;
    if (!testbed::UNDER_SANITIZER) {
        plan.residentBoundKibibytes = testbed::ResidentBoundKibibytes(
            testbed::ReadResidentMemory().currentKibibytes, SOAK_WORKERS, farm, context);
    }
    const auto bound =
        testbed::SoakBound(farm.lines().size(), SOAK_WORKERS, context, plan.rowsPostedWhilePaused);
    std::printf("soak bound %lld s, hang deadline %lld s\n",
                static_cast<long long>(bound.count() / 1000),
                static_cast<long long>(2 * bound.count() / 1000));
    testbed::HangWatchdog watchdog(2 * bound, "the hostile soak on the real window");
    QtSoakDriver driver(*window);
    testbed::RunHostileSoak(driver, context, farm, plan, watchdog);
}

// ---------------------------------------------------------------------------------------------
// The program killed part-way.

// The program as a user starts it, in its own process: start-up in `directory`, then, once the
// window is shown, the list imported through the menu and a run started with `workers`.
int RunKilledProgram(int argc, char** argv)
{
    if (argc != 6)
        return 2;
    QApplication app(argc, argv);
    const std::string list = argv[3];
    const std::string workers = argv[5];
    ProgramOptions options;
    options.programDirectory = argv[2];
    options.probe = soakProbe(argv[4]);
    options.onShown = [list, workers](RunContext& context, MainWindow& mainWindow) {
        ImportAndStart(context, mainWindow, list, workers);
    };
    return RunProgram(options);
}

// The program started from this executable; killed with SIGKILL when it goes away.
class KilledProgram {
  public:
    KilledProgram(const std::string& directory, const std::string& list, const std::string& url)
    {
        std::vector<std::string> words{"/proc/self/exe",
                                       KILLED_PROGRAM_ARGUMENT,
                                       directory,
                                       list,
                                       url,
                                       std::to_string(SOAK_WORKERS)};
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
    }
    ~KilledProgram()
    {
        if (m_pid > 0 && !m_status)
            static_cast<void>(kill());
    }
    KilledProgram(const KilledProgram&) = delete;
    KilledProgram& operator=(const KilledProgram&) = delete;

    bool started() const { return m_pid > 0; }
    bool exited()
    {
        int status = 0;
        if (!m_status && waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_status = status;
        return m_status.has_value();
    }
    // The wait status after SIGKILL.
    int kill()
    {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (!m_status && waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!m_status)
            m_status = status;
        return *m_status;
    }

  private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

std::size_t wholeLines(const std::string& path)
{
    return testbed::ReadResultFileLines(path).lines.size();
}

TEST(KilledProgramTest, LeavesOnlyWholeLinesOfWorkingProxies)
{
    const HostileFarm farm(KILLED_ROWS, soakProbe());
    testbed::ScratchDirectory programDirectory;
    const std::string directory = programDirectory.path().string() + "/";
    const std::string list = programDirectory.write("hostile.txt", farm.listFile());
    const std::string resultPath = directory + RESULT_FILE_NAME;
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, directory.c_str(), IN_CREATE | IN_MODIFY), 0);

    testbed::HangWatchdog watchdog(2 * testbed::RunBound(KILLED_ROWS, SOAK_WORKERS,
                                                         WINDOW_DISPATCH_PACING_MICROSECONDS,
                                                         soakProbe()),
                                   "the run of the program to be killed");
    KilledProgram program(directory, list, farm.probeUrl());
    ASSERT_TRUE(program.started());
    // Woken by every write to the directory's files.
    while (wholeLines(resultPath) < LINES_BEFORE_THE_KILL) {
        ASSERT_FALSE(program.exited()) << "the program ended by itself";
        pollfd ready{watch, POLLIN, 0};
        static_cast<void>(poll(&ready, 1, static_cast<int>(FILE_POLL.count())));
        alignas(inotify_event) char events[4096];
        while (read(watch, events, sizeof events) > 0) {
        }
    }
    const int status = program.kill();
    close(watch);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

    const testbed::ResultFileLines file = testbed::ReadResultFileLines(resultPath);
    EXPECT_TRUE(file.whole) << "the file ends inside a line";
    std::map<std::string, std::size_t> rowsOfLine;
    std::size_t workingRows = 0;
    for (const HostileLine& line : farm.lines()) {
        if (line.expect != testbed::Expect::Fails)
            ++rowsOfLine[line.bytes];
        workingRows += line.expect == testbed::Expect::Works ? 1 : 0;
    }
    EXPECT_GE(file.lines.size(), LINES_BEFORE_THE_KILL);
    EXPECT_LT(file.lines.size(), workingRows) << "the run had ended before the kill";
    std::map<std::string, std::size_t> recorded;
    for (const std::string& line : file.lines)
        ++recorded[line];
    for (const auto& [line, times] : recorded) {
        const auto rows = rowsOfLine.find(line);
        EXPECT_TRUE(rows != rowsOfLine.end() && times <= rows->second)
            << "recorded " << times << " times, not a working proxy's line that often: '"
            << line.substr(0, 60) << "'";
    }
    std::printf("killed after %zu of %zu working rows had been recorded\n", file.lines.size(),
                workingRows);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    if (argc > 1 && std::strcmp(argv[1], KILLED_PROGRAM_ARGUMENT) == 0)
        return RunKilledProgram(argc, argv);
    QApplication app(argc, argv);
    HttpClient_GlobalInit();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
