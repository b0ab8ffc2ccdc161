// The list's row commands through the real window (offscreen) on a list of a million rows:
// "去除重复代理" on a scraped list where most lines are repeats, "整理列表" on one with
// comments and notes, and "删除失效代理" on a list where half the proxies failed; each on a list
// as it stands before a run, shown in list order, and on one checked, shown sorted by "耗时"
// (the view orders every row again at the list's reset). Wall time of the command, and the
// longest time the window's thread went without serving events meanwhile (the view's reset and
// the next frame included); each the longest of the iterations.
//
// Goals: under 1 s each, no gap over 50 ms.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/features/list_menu_and_keys.h"
#include "app/port/qt_window.h"
#include "app/window/main_window.h"
#include "app/window/sort_filter_list_model.h"
#include "bench/support/gap_meter.h"
#include "verify/check/check_reason.h"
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

// Every row as a run leaves it: one in two failed on a timeout, the others working, each with
// its milliseconds and its tip.
void checkEveryRow(RowStore& rows)
{
    const HttpOutcome timedOut{HttpOutcomeKind::ConnectTimedOut, 0, ""};
    const HttpOutcome replied{HttpOutcomeKind::Replied, 200, ""};
    const uint32_t generation = rows.generation();
    for (int32_t row = 0; row < rows.itemCount(); ++row) {
        const RowRef ref{row, generation};
        const bool works = row % 2 == 0;
        const HttpOutcome& outcome = works ? replied : timedOut;
        RowOutcome ended;
        ended.status = works ? RowStatus::Working : RowStatus::Failed;
        ended.reasonCode = OutcomeCode(outcome);
        // Times in no order, as a run gives them: sorting by them is a real sort.
        ended.milliseconds =
            40 + static_cast<int32_t>(static_cast<uint32_t>(row) * 2654435761U % 5000);
        ended.info = DescribeCheck(outcome, works ? ReplyVerdict::Works : ReplyVerdict::NoMarker,
                                   ended.milliseconds);
        (void)rows.beginCheck(ref);
        (void)rows.endCheck(ref, ended);
    }
}

// How the list stands before the command.
enum class ListState {
    Unchecked,           // as imported, in list order
    Checked,             // every row checked (checkEveryRow), in list order
    CheckedSortedByTime, // the same, shown sorted by "耗时"
};

void runCommand(benchmark::State& state, const std::vector<std::string>& lines,
                QAction* ListMenuAndKeys::*command, ListState listState)
{
    double longestGap = 0;
    double commandMilliseconds = 0;
    double frameMilliseconds = 0; // the frame after the command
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
        if (listState != ListState::Unchecked) {
            checkEveryRow(context.rows);
            context.rows.setSelection(-1);
        }
        port.deliverFrame();
        if (listState == ListState::CheckedSortedByTime)
            window.viewModel().sort(TIME_COLUMN, Qt::AscendingOrder);
        QApplication::processEvents();
        GapMeter gaps;
        gaps.start();
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        (extras.*command)->trigger();
        commandMilliseconds =
            std::max(commandMilliseconds, static_cast<double>(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        port.deliverFrame(); // what the command left to show
        QApplication::processEvents();
        frameMilliseconds =
            std::max(frameMilliseconds, static_cast<double>(clock.nsecsElapsed()) / 1e6);

        state.PauseTiming();
        longestGap = std::max(longestGap, gaps.stopAndGetLongestMilliseconds());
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

void BM_RemoveRepeatedProxies(benchmark::State& state, ListState listState)
{
    static const std::vector<std::string> lines = scrapedLines();
    runCommand(state, lines, &ListMenuAndKeys::dedupeAction, listState);
}

void BM_TidyList(benchmark::State& state, ListState listState)
{
    static const std::vector<std::string> lines = messyLines();
    runCommand(state, lines, &ListMenuAndKeys::tidyAction, listState);
}

// The addresses of the scraped list, each once.
std::vector<std::string> distinctLines()
{
    std::vector<std::string> lines;
    lines.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i)
        lines.push_back(address(i));
    return lines;
}

void BM_RemoveFailedProxies(benchmark::State& state, ListState listState)
{
    static const std::vector<std::string> lines = distinctLines();
    runCommand(state, lines, &ListMenuAndKeys::deleteFailedAction, listState);
}

// Three times each, in milliseconds.
void thrice(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK_CAPTURE(BM_RemoveRepeatedProxies, list_order, ListState::Unchecked)->Apply(thrice);
BENCHMARK_CAPTURE(BM_RemoveRepeatedProxies, checked_sorted_by_time, ListState::CheckedSortedByTime)
    ->Apply(thrice);
BENCHMARK_CAPTURE(BM_TidyList, list_order, ListState::Unchecked)->Apply(thrice);
BENCHMARK_CAPTURE(BM_TidyList, checked_sorted_by_time, ListState::CheckedSortedByTime)
    ->Apply(thrice);
BENCHMARK_CAPTURE(BM_RemoveFailedProxies, checked_list_order, ListState::Checked)->Apply(thrice);
BENCHMARK_CAPTURE(BM_RemoveFailedProxies, checked_sorted_by_time, ListState::CheckedSortedByTime)
    ->Apply(thrice);

} // namespace
