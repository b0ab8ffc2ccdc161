// How soon a stop ends a run on the real window (offscreen): 10,000 rows of silent proxies, 1000
// workers, every row posted and 1000 checks that have just begun to wait for a reply when 停止
// is pressed, so the stop has thousands of queued checks to end unchecked and 1000 running ones
// to wait for, each with its whole receive timeout ahead.
// Prints the time from the press to the caption "开始" (goal: under the 5 s receive timeout plus
// 1 s), and, for the program as a whole, the time from the No of the close prompt to the return
// of the program's entry, after which the process ends.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "app/program/startup.h"
#include "bench/support/bench_window.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "verify/open_file_limit.h"
#include "verify/row_status.h"
#include "verify/row_store.h"
#include "verify/run_context.h"
#include "verify/system_texts.h"
#include "verify/text_encoding.h"
#include "web/json.h"

namespace {

using testbed::Behaviour;
using Clock = std::chrono::steady_clock;

constexpr int32_t ROWS = 10'000;
constexpr int32_t WORKERS = 1000;

std::string listOf(const testbed::ServerFarm& farm)
{
    std::string list;
    for (const std::string& address : farm.addresses())
        list += address + "\n";
    return list;
}

int32_t rowsWithStatus(QtWindow& port, RowStatus status)
{
    int32_t count = 0;
    for (int32_t row = 0; row < port.itemCount(); ++row)
        count += port.rowStore().status(row) == status ? 1 : 0;
    return count;
}

QtWindow& portOf(RunContext& context)
{
    return dynamic_cast<QtWindow&>(context.view);
}

int32_t rowsPosted(RunState& state)
{
    std::lock_guard lock(state.documentLock);
    return JSON_ArrayLength(state.taskParameters);
}

// The program's port: the run's view is the window itself.
Window& portOf(RunContext& context)
{
    return dynamic_cast<Window&>(context.view);
}

// Starts a run of every row and serves the window until all are posted, at least `checked` rows
// have failed and every worker waits on a silent proxy.
void startAndFillTheWorkers(RunContext& context, MainWindow& window, int32_t checked = 0)
{
    portOf(context).setThreadCountText(std::to_string(WORKERS));
    window.按钮1->click();
    portOf(context).waitServing([&] {
        return rowsPosted(context.state) == ROWS &&
               rowsWithStatus(portOf(context), RowStatus::Failed) >= checked &&
               rowsWithStatus(portOf(context), RowStatus::Checking) == WORKERS;
    });
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_StopWithEveryRowQueuedOnSilentProxies(benchmark::State& state)
{
    (void)RaiseOpenFileLimit();
    testbed::ServerFarm farm(ROWS, Behaviour::silent());
    testbed::ScratchDirectory scratch;
    const std::string listPath = scratch.write("silent.txt", listOf(farm));

    BenchWindow bench(listPath, scratch.path().string() + "/");
    MainWindow& window = bench.window;
    QtWindow& port = bench.port;
    RunContext& context = bench.context;

    for (auto _ : state) {
        // Pressed as the third thousand checks have just begun, the worst moment: each of them
        // has all of its 5 s receive timeout still to wait.
        startAndFillTheWorkers(context, window, 2 * WORKERS);
        const Clock::time_point pressed = Clock::now();
        window.按钮1->click(); // returns once the stop has ended
        const double stopSeconds = secondsSince(pressed);
        state.SetIterationTime(stopSeconds);
        state.counters["stop_to_caption_s"] = stopSeconds;
        state.counters["caption_is_start"] =
            port.caption(WindowButton::StartStop) == Texts().start ? 1 : 0;
        state.counters["rows_left_unchecked"] = rowsWithStatus(port, RowStatus::Waiting);
        state.counters["rows_checked"] = rowsWithStatus(port, RowStatus::Failed);
    }
    state.counters["rows"] = ROWS;
    state.counters["workers"] = WORKERS;
}
BENCHMARK(BM_StopWithEveryRowQueuedOnSilentProxies)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Answers the close prompt with No and notes when.
class ClosePromptAnswerer : public QObject {
  public:
    ClosePromptAnswerer() { qApp->installEventFilter(this); }
    ~ClosePromptAnswerer() override { qApp->removeEventFilter(this); }
    ClosePromptAnswerer(const ClosePromptAnswerer&) = delete;
    ClosePromptAnswerer& operator=(const ClosePromptAnswerer&) = delete;

    std::optional<Clock::time_point> answered;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box == nullptr || event->type() != QEvent::Show ||
            box->windowTitle() != QString::fromStdString(AnsiToUtf8(Texts().closeTitle))) {
            return false;
        }
        QMetaObject::invokeMethod(
            box,
            [this, box] {
                answered = Clock::now();
                box->button(QMessageBox::No)->click();
            },
            Qt::QueuedConnection);
        return false;
    }
};

void BM_CloseDuringARunOnSilentProxies(benchmark::State& state)
{
    (void)RaiseOpenFileLimit();
    testbed::ServerFarm farm(ROWS, Behaviour::silent());
    testbed::ScratchDirectory scratch;
    for (auto _ : state) {
        ClosePromptAnswerer answerer;
        int32_t queuedWhenClosed = 0;
        ProgramOptions options;
        options.programDirectory = scratch.path().string() + "/";
        options.probe.url = "http://127.0.0.1:9/"; // the silent proxies never pass it on
        options.onShown = [&](RunContext& context, MainWindow& window) {
            for (const std::string& address : farm.addresses()) {
                const int32_t row = portOf(context).insertRow();
                portOf(context).setCellText(row, 1, address);
            }
            startAndFillTheWorkers(context, window);
            queuedWhenClosed = rowsWithStatus(portOf(context), RowStatus::Waiting);
            window.close();
        };
        (void)RunProgram(options);
        const double seconds = answerer.answered ? secondsSince(*answerer.answered) : -1;
        state.SetIterationTime(seconds);
        state.counters["close_no_to_end_s"] = seconds;
        state.counters["queued_when_closed"] = queuedWhenClosed;
    }
    state.counters["rows"] = ROWS;
    state.counters["workers"] = WORKERS;
}
BENCHMARK(BM_CloseDuringARunOnSilentProxies)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
