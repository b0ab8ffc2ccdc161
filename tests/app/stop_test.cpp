// A stop in the middle of a run on the whole program, offscreen, whatever the proxies under way
// do: 停止, the close answered No, and SIGTERM or SIGHUP to the window. Each ends within a second
// of the press (the bound asserted is wider, so load never fails it; the time is printed), the
// checks under way are cut off (their rows go back to "等待操作" and record nothing), and the
// result file holds exactly the working proxies checked before the stop, in whole lines.
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/program/startup.h"
#include "app/window/gbk_text.h"
#include "app/window/main_window.h"
#include "app/window/pane_status_bar.h"
#include "tests/support/hostile_farm.h"
#include "tests/support/qt/close_prompt_no.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/stalling_proxies.h"
#include "tests/support/test_servers.h"
#include "verify/files/result_file.h"
#include "verify/list/row_status.h"
#include "verify/port/window.h"
#include "verify/run/run_context.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"

namespace {

using Clock = std::chrono::steady_clock;
using testbed::Behaviour;
using testbed::ScriptedServer;
using testbed::StallCase;
using testbed::StallingProxies;

using testbed::STALLED_ROWS;
using testbed::STOP_SECONDS_ALLOWED;
using testbed::WORKING_ROWS;

enum class Press { StopButton, CloseWithNo, Sigterm, Sigint, Sighup };

struct StopCase {
    const char* name;
    Press press;
};

using Case = testbed::StallAndStop<StopCase>;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<std::string> sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Fills the list with `proxies` and starts a run with a worker per row. The window's port.
Window& startRunOf(const std::vector<std::string>& proxies, RunContext& context, MainWindow& window)
{
    auto& port = dynamic_cast<Window&>(*context.view);
    for (const std::string& proxy : proxies)
        (void)context.rows.appendRow({}, proxy);
    port.setThreadCountText(std::to_string(proxies.size()));
    window.按钮1->click();
    return port;
}

class StopTest : public testing::TestWithParam<Case> {
  protected:
    StopTest() : m_savedDirectory(std::filesystem::current_path()) {}
    ~StopTest() override
    {
        std::filesystem::current_path(m_savedDirectory);
        qApp->setStyleSheet(QString());
    }

    [[nodiscard]] std::string directory() const { return scratch.path().string() + "/"; }

    // Fills the list, starts a run with a worker per row, and serves the window until the working
    // rows have ended and every stalled check has reached its proxy.
    void startAndStall(RunContext& context, MainWindow& window)
    {
        std::vector<std::string> proxies = working.addresses();
        for (const std::string& proxy : stalled.proxies())
            proxies.push_back(proxy);
        Window& port = startRunOf(proxies, context, window);
        port.waitServing([&] {
            for (std::size_t row = 0; row < WORKING_ROWS; ++row) {
                if (context.rows.status(static_cast<int32_t>(row)) != RowStatus::Working)
                    return false;
            }
            return stalled.everyCheckArrived();
        });
    }

    void expectCutOffRows(const RowStore& rows)
    {
        for (std::size_t row = WORKING_ROWS; row < WORKING_ROWS + STALLED_ROWS; ++row)
            EXPECT_EQ(rows.status(static_cast<int32_t>(row)), RowStatus::Waiting) << "row " << row;
    }

    void expectTheWorkingProxiesInWholeLines()
    {
        const testbed::ResultFileLines result =
            testbed::ReadResultFileLines(directory() + RESULT_FILE_NAME);
        EXPECT_TRUE(result.whole);
        EXPECT_EQ(sorted(result.lines), sorted(working.addresses()));
    }

    testbed::ScratchDirectory scratch;
    testbed::ServerFarm working{WORKING_ROWS, Behaviour::workingProxy()};
    StallingProxies stalled{GetParam().stall.stall, STALLED_ROWS};

  private:
    std::filesystem::path m_savedDirectory;
};

TEST_P(StopTest, EndsWithinASecondAndKeepsExactlyWhatWasFound)
{
    const Press press = GetParam().way.press;
    ClosePromptNo prompt;
    std::optional<Clock::time_point> pressed;
    double stopSeconds = -1;
    ProgramOptions options;
    options.programDirectory = directory();
    options.probe.url = "http://127.0.0.1:9/"; // the working proxies answer the probe themselves
    options.onShown = [&](RunContext& context, MainWindow& window) {
        startAndStall(context, window);
        pressed = Clock::now();
        switch (press) {
        case Press::StopButton:
            window.按钮1->click(); // returns once the stop has ended
            stopSeconds = secondsSince(*pressed);
            EXPECT_EQ(window.按钮1->text(), DecodeGbk(Texts().start));
            EXPECT_EQ(window.状态条1->paneText(MESSAGE_PANE), DecodeGbk(Texts().runStopped));
            expectCutOffRows(context.rows);
            window.close();
            break;
        case Press::CloseWithNo:
            window.close();
            break;
        case Press::Sigterm:
            ::kill(::getpid(), SIGTERM);
            break;
        case Press::Sigint:
            ::kill(::getpid(), SIGINT);
            break;
        case Press::Sighup:
            ::kill(::getpid(), SIGHUP);
            break;
        }
    };
    const int status = RunProgram(options);
    const double endSeconds = press == Press::CloseWithNo
                                  ? (prompt.answered ? secondsSince(*prompt.answered) : -1)
                                  : secondsSince(pressed.value_or(Clock::now()));

    EXPECT_EQ(status, 0);
    ASSERT_TRUE(pressed.has_value());
    if (press == Press::StopButton) {
        std::printf("停止 to the caption 开始: %.3f s\n", stopSeconds);
        EXPECT_GE(stopSeconds, 0);
        EXPECT_LT(stopSeconds, STOP_SECONDS_ALLOWED);
    } else {
        std::printf("%s to the program's end: %.3f s\n", GetParam().way.name, endSeconds);
        EXPECT_GE(endSeconds, 0);
        EXPECT_LT(endSeconds, STOP_SECONDS_ALLOWED);
    }
    // The signals give no prompt; the close asks once.
    EXPECT_EQ(prompt.answered.has_value(),
              press == Press::StopButton || press == Press::CloseWithNo);
    expectTheWorkingProxiesInWholeLines();
}

const std::vector<StopCase> STOPS{{"StopButton", Press::StopButton},
                                  {"CloseWithNo", Press::CloseWithNo},
                                  {"Sigterm", Press::Sigterm},
                                  {"Sigint", Press::Sigint},
                                  {"Sighup", Press::Sighup}};

INSTANTIATE_TEST_SUITE_P(Stalls, StopTest, testing::ValuesIn(testbed::EveryStallWith(STOPS)),
                         testbed::StallAndStopName());

// A signal while the close prompt is up (nobody answers it) ends the prompt as a No and the
// program as the close would.
TEST(StopSignalTest, SignalWhileTheClosePromptIsUpEndsTheProgram)
{
    testbed::ScratchDirectory scratch;
    const std::filesystem::path savedDirectory = std::filesystem::current_path();
    std::optional<Clock::time_point> signalled;
    bool promptUp = false;
    ProgramOptions options;
    options.programDirectory = scratch.path().string() + "/";
    options.probe.url = "http://127.0.0.1:9/";
    options.onShown = [&](RunContext&, MainWindow& window) {
        // Once the prompt runs its own loop.
        QTimer::singleShot(50, [&] {
            const QWidget* modal = QApplication::activeModalWidget();
            promptUp =
                modal != nullptr &&
                modal->windowTitle() == QString::fromStdString(AnsiToUtf8(Texts().closeTitle));
            signalled = Clock::now();
            ::kill(::getpid(), SIGTERM);
        });
        window.close();
    };
    const int status = RunProgram(options);
    std::filesystem::current_path(savedDirectory);
    qApp->setStyleSheet(QString());

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(promptUp);
    ASSERT_TRUE(signalled.has_value());
    EXPECT_LT(secondsSince(*signalled), STOP_SECONDS_ALLOWED);
}

// A storm of SIGTERM, SIGHUP and SIGINT while the close prompt is up over a busy run, kept up
// through the whole shutdown and after the entry has returned: each is heard as the close, or
// dropped once the program is ending, none ends the process by its default action, and the entry
// returns 0.
TEST(StopSignalTest, StormOfSignalsWhileTheClosePromptIsUpNeverEndsTheProcess)
{
    constexpr int SIGNALS_AFTER_THE_END = 500;
    testbed::ScratchDirectory scratch;
    StallingProxies stalled(testbed::Stall::SilentAfterConnect, STALLED_ROWS);
    const std::filesystem::path savedDirectory = std::filesystem::current_path();
    std::atomic<bool> programEnded{false};
    bool promptUp = false;
    std::optional<Clock::time_point> stormBegan;
    std::thread storm;
    QTimer waitForPrompt;
    ProgramOptions options;
    options.programDirectory = scratch.path().string() + "/";
    options.probe.url = "http://127.0.0.1:9/";
    options.onShown = [&](RunContext& context, MainWindow& window) {
        Window& port = startRunOf(stalled.proxies(), context, window);
        port.waitServing([&] { return stalled.everyCheckArrived(); });
        // Looks from inside the prompt's own loop; the storm begins once the prompt is up.
        QObject::connect(&waitForPrompt, &QTimer::timeout, &waitForPrompt, [&] {
            const QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr ||
                modal->windowTitle() != QString::fromStdString(AnsiToUtf8(Texts().closeTitle)))
                return;
            waitForPrompt.stop();
            promptUp = true;
            stormBegan = Clock::now();
            storm = std::thread([&programEnded] {
                const int stormSignals[] = {SIGTERM, SIGHUP, SIGINT};
                for (int sent = 0, afterTheEnd = 0; afterTheEnd < SIGNALS_AFTER_THE_END; ++sent) {
                    ::kill(::getpid(), stormSignals[sent % 3]);
                    if (programEnded.load())
                        ++afterTheEnd;
                    std::this_thread::yield();
                }
            });
        });
        waitForPrompt.start(1);
        window.close();
    };
    const int status = RunProgram(options);
    const double endSeconds = stormBegan ? secondsSince(*stormBegan) : -1;
    programEnded = true;
    if (storm.joinable())
        storm.join();
    std::filesystem::current_path(savedDirectory);
    qApp->setStyleSheet(QString());

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(promptUp);
    std::printf("the storm's begin to the program's end: %.3f s\n", endSeconds);
    EXPECT_GE(endSeconds, 0);
    EXPECT_LT(endSeconds, STOP_SECONDS_ALLOWED);
}

} // namespace
