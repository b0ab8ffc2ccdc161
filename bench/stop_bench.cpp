// How soon a stop ends a run on the real window (offscreen): 10,000 rows, 1,000 of them trickling
// proxies (a 200 head, then one byte every 2 s, for ever) and 9,000 silent ones, 1000 workers,
// every row posted and every worker inside a check when 停止 is pressed. A trickle never meets a
// timeout, so a stop that waits for the checks under way waits for the 60 s cap on one request; one
// that cuts them off ends at once. Prints the time from the press to the caption "开始" (goal:
// under 1 s), and, for the program as a whole, the time from the No of the close prompt to the
// return of the program's entry, after which the process ends (goal: under 1 s).
#include <QApplication>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/program/startup.h"
#include "bench/support/bench_window.h"
#include "tests/support/qt/close_prompt_no.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "verify/files/open_file_limit.h"
#include "verify/list/row_status.h"
#include "verify/list/row_store.h"
#include "verify/run/run_context.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"
#include "web/json.h"

namespace {

using testbed::Behaviour;
using Clock = std::chrono::steady_clock;

constexpr int32_t ROWS = 10'000;
constexpr int32_t TRICKLING_EVERY = 10; // every tenth row: 1,000 trickling, 9,000 silent
constexpr int32_t WORKERS = 1000;
constexpr auto TRICKLE_INTERVAL = std::chrono::seconds(2);

std::vector<Behaviour> trickleAndSilence()
{
    std::vector<Behaviour> behaviours;
    behaviours.reserve(ROWS);
    for (int32_t row = 0; row < ROWS; ++row) {
        behaviours.push_back(row % TRICKLING_EVERY == 0
                                 ? Behaviour::trickle(std::string(1000, 'x'), TRICKLE_INTERVAL)
                                 : Behaviour::silent());
    }
    return behaviours;
}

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
    for (int32_t row = 0; row < port.rowStore().itemCount(); ++row)
        count += port.rowStore().status(row) == status ? 1 : 0;
    return count;
}

QtWindow& portOf(RunContext& context)
{
    return dynamic_cast<QtWindow&>(*context.view);
}

int32_t rowsPosted(RunState& state)
{
    std::lock_guard lock(state.documentLock);
    return JSON_ArrayLength(state.taskParameters);
}

// Starts a run of every row and serves the window until all are posted and every worker is inside
// a check.
void startAndFillTheWorkers(RunContext& context, MainWindow& window)
{
    portOf(context).setThreadCountText(std::to_string(WORKERS));
    window.按钮1->click();
    portOf(context).waitServing([&] {
        return rowsPosted(context.state) == ROWS &&
               rowsWithStatus(portOf(context), RowStatus::Checking) == WORKERS;
    });
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_StopOnTricklingAndSilentProxies(benchmark::State& state)
{
    (void)RaiseOpenFileLimit();
    testbed::ServerFarm farm(trickleAndSilence());
    testbed::ScratchDirectory scratch;
    const std::string listPath = scratch.write("proxies.txt", listOf(farm));

    BenchWindow bench(listPath, scratch.path().string() + "/");
    MainWindow& window = bench.window;
    QtWindow& port = bench.port;
    RunContext& context = bench.context;

    for (auto _ : state) {
        startAndFillTheWorkers(context, window);
        const Clock::time_point pressed = Clock::now();
        window.按钮1->click(); // returns once the stop has ended
        const double stopSeconds = secondsSince(pressed);
        state.SetIterationTime(stopSeconds);
        state.counters["stop_to_caption_s"] = stopSeconds;
        state.counters["caption_is_start"] =
            port.caption(WindowButton::StartStop) == Texts().start ? 1 : 0;
        state.counters["rows_waiting"] = rowsWithStatus(port, RowStatus::Waiting);
        state.counters["rows_checked"] = rowsWithStatus(port, RowStatus::Failed);
    }
    state.counters["rows"] = ROWS;
    state.counters["workers"] = WORKERS;
}
BENCHMARK(BM_StopOnTricklingAndSilentProxies)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_CloseOnTricklingAndSilentProxies(benchmark::State& state)
{
    (void)RaiseOpenFileLimit();
    testbed::ServerFarm farm(trickleAndSilence());
    testbed::ScratchDirectory scratch;
    for (auto _ : state) {
        ClosePromptNo answerer;
        int32_t queuedWhenClosed = 0;
        ProgramOptions options;
        options.programDirectory = scratch.path().string() + "/";
        options.probe.url = "http://127.0.0.1:9/"; // these proxies never pass it on
        options.onShown = [&](RunContext& context, MainWindow& window) {
            for (const std::string& address : farm.addresses())
                (void)context.rows.appendRow({}, address);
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
BENCHMARK(BM_CloseOnTricklingAndSilentProxies)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
