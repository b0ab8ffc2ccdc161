// A whole run on the real window (offscreen): 10,000 local proxies, most answering at once, some
// refusing, a few silent, checked by 1000 workers. Prints the run's wall and CPU time, the peak
// memory and the longest gap between two turns of the window's event loop; run once with the
// list in its own order and once sorted by status, with the caption's progress on, to compare
// the window thread's CPU per row (goal: sorted within 20% of unsorted). A second benchmark
// times one reorder of a sorted view of 100,000 rows (goal: within a frame, 16.7 ms, since a
// sorted view reorders at most once a second).
//
// The process's figures include the local proxy farm, which runs in the same process.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/features/run_progress_caption.h"
#include "app/port/qt_window.h"
#include "app/window/main_window.h"
#include "app/window/proxy_list_model.h"
#include "app/window/sort_filter_list_model.h"
#include "bench/support/bench_window.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "verify/list/row_status.h"
#include "verify/run/run_context.h"
#include "verify/run/run_control.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"
#include "web/http_client.h"

namespace {

using testbed::Behaviour;

constexpr int ROWS = 10'000;
constexpr int REFUSING = 300;
constexpr int SILENT = 10;
// How often the window's thread is asked to take a turn; a turn that comes later than this shows
// how long the loop was kept busy.
constexpr int TICK_MILLISECONDS = 5;

// RUSAGE_SELF: the whole process; RUSAGE_THREAD: the calling thread, here the window's thread,
// which serves every list and pane change.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double peakResidentMebibytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

// Working proxies with refusing and silent ones spread among them at fixed random places.
std::vector<Behaviour> farmBehaviours()
{
    std::vector<Behaviour> behaviours(ROWS, Behaviour::workingProxy());
    std::vector<int> places(ROWS);
    for (int i = 0; i < ROWS; ++i)
        places[i] = i;
    std::shuffle(places.begin(), places.end(), std::mt19937(20240601));
    for (int i = 0; i < REFUSING; ++i)
        behaviours[places[i]] = Behaviour::refuse();
    for (int i = REFUSING; i < REFUSING + SILENT; ++i)
        behaviours[places[i]] = Behaviour::silent();
    return behaviours;
}

QMessageBox* completionBox()
{
    const QString title = QString::fromStdString(AnsiToUtf8(Texts().tipTitle));
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible() && box->windowTitle() == title)
            return box;
    }
    return nullptr;
}

void BM_FarmRunOnTheWindow(benchmark::State& state)
{
    testbed::ServerFarm farm(farmBehaviours());
    testbed::ScratchDirectory scratch;
    std::string list;
    for (const std::string& address : farm.addresses())
        list += address + "\r\n";
    const std::string listPath = scratch.write("farm.txt", list);

    BenchWindow bench(listPath, scratch.path().string() + "/");
    MainWindow& window = bench.window;
    QtWindow& port = bench.port;
    RunContext& context = bench.context;
    RunProgressCaption progress(window, context);
    const bool sortedByStatus = state.range(0) == 1;
    port.setThreadCountText("1000");
    if (sortedByStatus)
        window.viewModel().sort(STATUS_COLUMN, Qt::AscendingOrder);

    for (auto _ : state) {
        QElapsedTimer sinceTick;
        qint64 longestGapNanoseconds = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            longestGapNanoseconds = std::max(longestGapNanoseconds, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        const double windowCpuBefore = cpuSeconds(RUSAGE_THREAD);
        const auto wallBefore = std::chrono::steady_clock::now();
        tick.start(TICK_MILLISECONDS);
        sinceTick.start();

        window.按钮1->click();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (completionBox())
                loop.quit();
        });
        poll.start(1);
        loop.exec();

        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
        const double cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
        tick.stop();
        state.SetIterationTime(wall.count());
        state.counters["wall_s"] = wall.count();
        state.counters["cpu_s"] = cpu;
        const double windowCpu = cpuSeconds(RUSAGE_THREAD) - windowCpuBefore;
        state.counters["window_thread_cpu_s"] = windowCpu;
        state.counters["window_cpu_us_per_row"] = windowCpu * 1e6 / ROWS;
        state.counters["longest_loop_gap_ms"] = longestGapNanoseconds / 1e6;
        state.counters["working"] = context.resultFile.availableCount;

        completionBox()->close();
        window.按钮1->click(); // stops the finished run: its idle workers end
    }
    state.counters["rows"] = ROWS;
    state.counters["peak_rss_MiB"] = peakResidentMebibytes();
}
BENCHMARK(BM_FarmRunOnTheWindow)
    ->ArgName("sorted_by_status")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// 100,000 rows sorted by status, a thousand of them changed since the last reorder (about what
// a second of a run changes): the window thread's time for the reorder that takes them in, with
// the view shown and a row selected.
void BM_ReorderOf100000SortedRows(benchmark::State& state)
{
    constexpr int BIG_LIST = 100'000;
    constexpr int CHANGED_PER_SECOND = 1000;
    RowStore rows;
    MainWindow window(rows);
    window.load();
    QtWindow port(window);
    const RowStatus statuses[] = {RowStatus::Waiting, RowStatus::Working, RowStatus::Failed};
    for (int i = 0; i < BIG_LIST; ++i) {
        const int32_t row = rows.appendRow(std::to_string(i + 1),
                                           "127.0.0.1:" + std::to_string(10'000 + i % 50'000));
        rows.setStatus(row, statuses[i % 3]);
    }
    window.listModel().showChanges();
    SortFilterListModel& view = window.viewModel();
    view.sort(STATUS_COLUMN, Qt::AscendingOrder);
    port.rowStore().setSelection(BIG_LIST / 2);
    std::mt19937 random(7);
    double longestMilliseconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < CHANGED_PER_SECOND; ++i)
            rows.setStatus(static_cast<int32_t>(random() % BIG_LIST), statuses[random() % 3]);
        const double before = cpuSeconds(RUSAGE_THREAD);
        view.reorderNow();
        QApplication::processEvents(); // the view takes in the new layout
        const double milliseconds = (cpuSeconds(RUSAGE_THREAD) - before) * 1e3;
        longestMilliseconds = std::max(longestMilliseconds, milliseconds);
        state.SetIterationTime(milliseconds / 1e3);
    }
    state.counters["rows"] = BIG_LIST;
    state.counters["longest_reorder_ms"] = longestMilliseconds;
}
BENCHMARK(BM_ReorderOf100000SortedRows)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
