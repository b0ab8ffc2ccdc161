// The list's row commands through the real window (offscreen) on a list of a million rows:
// "去除重复代理" on a scraped list where most lines are repeats, and "整理列表" on one with
// comments and notes. Wall time of the command, and the longest time the window's thread went
// without serving events meanwhile (the view's reset at the next frame included).
//
// Goals: under 1 s each, no gap over 50 ms.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/features/list_menu_and_keys.h"
#include "app/port/qt_window.h"
#include "app/window/main_window.h"
#include "bench/support/gap_meter.h"
#include "verify/list/proxy_import.h"
#include "verify/run/run_context.h"
#include "verify/run/run_session.h"

namespace {

constexpr int ROWS = 1'000'000;

std::string address(int i)
{
    return "10." + std::to_string((i >> 16) % 256) + '.' + std::to_string((i >> 8) % 256) + '.' +
           std::to_string(i % 256) + ':' + std::to_string(1024 + i % 60000);
}

// One line in ten is new, the rest repeat earlier ones: a list scraped from several sites.
std::vector<std::string> scrapedLines()
{
    std::vector<std::string> lines;
    lines.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i)
        lines.push_back(address(i % 10 == 0 ? i : i % (ROWS / 10)));
    return lines;
}

// A heading every 100 lines, a note after every third address, the port in a column of its own
// in every seventh.
std::vector<std::string> messyLines()
{
    std::vector<std::string> lines;
    lines.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i) {
        std::string line = address(i);
        if (i % 100 == 0)
            line = "# 第 " + std::to_string(i / 100) + " 页";
        else if (i % 7 == 0)
            line.replace(line.rfind(':'), 1, "\t");
        else if (i % 3 == 0)
            line += "  # 香港 高匿";
        lines.push_back(std::move(line));
    }
    return lines;
}

void runCommand(benchmark::State& state, const std::vector<std::string>& lines,
                QAction* ListMenuAndKeys::*command)
{
    double longestGap = 0;
    double commandMilliseconds = 0;
    double frameMilliseconds = 0; // the frame that shows the new list
    int32_t rowsAfter = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RunSession session;
        RunContext& context = session.context();
        MainWindow window(context.rows);
        QtWindow port(window);
        session.attachView(port);
        window.load();
        ImportState importState;
        ListMenuAndKeys extras(window, port, context, importState, QString());
        extras.setNotice([](const QString&) {});
        int64_t number = 0;
        for (const std::string& line : lines)
            (void)context.rows.appendRow(std::to_string(++number), line);
        port.deliverFrame();
        QApplication::processEvents();
        GapMeter gaps;
        gaps.start();
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        (extras.*command)->trigger();
        commandMilliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        port.deliverFrame(); // the view's reset
        QApplication::processEvents();
        frameMilliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;

        state.PauseTiming();
        longestGap = gaps.stopAndGetLongestMilliseconds();
        rowsAfter = context.rows.itemCount();
        window.close();
        session.end();
        state.ResumeTiming();
    }
    state.counters["rows_before"] = static_cast<double>(lines.size());
    state.counters["rows_after"] = rowsAfter;
    state.counters["command_ms"] = commandMilliseconds;
    state.counters["frame_ms"] = frameMilliseconds;
    state.counters["longest_gap_ms"] = longestGap;
}

void BM_RemoveRepeatedProxies(benchmark::State& state)
{
    static const std::vector<std::string> lines = scrapedLines();
    runCommand(state, lines, &ListMenuAndKeys::dedupeAction);
}

void BM_TidyList(benchmark::State& state)
{
    static const std::vector<std::string> lines = messyLines();
    runCommand(state, lines, &ListMenuAndKeys::tidyAction);
}

BENCHMARK(BM_RemoveRepeatedProxies)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TidyList)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
