// A whole run on the real window (offscreen): 10,000 local proxies, most answering at once, some
// refusing, a few silent, checked by 1000 workers. Prints the run's wall and CPU time, the peak
// memory and the longest gap between two turns of the window's event loop.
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

#include "app/list_commands.h"
#include "app/main_window.h"
#include "app/qt_window.h"
#include "app/run_wiring.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "verify/check_task.h"
#include "verify/dispatcher.h"
#include "verify/proxy_import.h"
#include "verify/run_context.h"
#include "verify/run_control.h"
#include "verify/system_texts.h"
#include "verify/text_encoding.h"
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
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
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

    MainWindow window;
    window.load();
    QtWindow port(window);
    port.setFileChooser(
        [&](const std::string&, const std::string&) { return std::optional<std::string>(listPath); });
    ImportState importState;
    ConnectListCommands(window, port, importState);
    RunContext context(port);
    ConnectRunControl(window, context);
    (void)OpenResultFile(context.resultFile, scratch.path().string() + "/");
    SetActiveRunContext(&context);
    window.importAction->trigger();
    port.setThreadCountText("1000");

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
        state.counters["window_thread_cpu_s"] = cpuSeconds(RUSAGE_THREAD) - windowCpuBefore;
        state.counters["longest_loop_gap_ms"] = longestGapNanoseconds / 1e6;
        state.counters["working"] = context.resultFile.availableCount;

        completionBox()->close();
        window.按钮1->click();  // stops the finished run: its idle workers end
    }
    state.counters["rows"] = ROWS;
    state.counters["peak_rss_MiB"] = peakResidentMebibytes();
    window.close();
    WaitForDispatchers(context.state);
    SetActiveRunContext(nullptr);
}
BENCHMARK(BM_FarmRunOnTheWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
