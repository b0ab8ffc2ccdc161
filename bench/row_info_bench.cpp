// The info texts of a long list: what a million typed rows cost in the row store before any has
// its reason (row_bytes_per_row), what the reasons add, how long setting one takes on the list's
// model, and how long a tip takes to read.
//
// Goal: a million reasons add well under 100 MB to the list.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>
#include <vector>

#include "app/window/proxy_list_model.h"
#include "verify/check/check_reason.h"

namespace {

double heapMegabytes()
{
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// Reasons as a run of a public list gives them: mostly timeouts and refusals, some working.
std::vector<std::string> typicalReasons(int count)
{
    const HttpOutcome outcomes[] = {
        {HttpOutcomeKind::ConnectTimedOut, 0, ""}, {HttpOutcomeKind::ConnectRefused, 0, ""},
        {HttpOutcomeKind::ReceiveTimedOut, 0, ""}, {HttpOutcomeKind::Replied, 403, ""},
        {HttpOutcomeKind::Replied, 200, ""},
    };
    std::vector<std::string> reasons;
    reasons.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const HttpOutcome& outcome = outcomes[i % 5];
        reasons.push_back(DescribeCheck(
            outcome, i % 5 == 4 ? ReplyVerdict::Works : ReplyVerdict::NoMarker, 40 + i % 5000));
    }
    return reasons;
}

void BM_MillionRowsWithReasons(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const std::vector<std::string> reasons = typicalReasons(rows);
    double addedMegabytes = 0;
    double rowsMegabytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RowStore store;
        ProxyListModel model(store);
        const double empty = heapMegabytes();
        for (int i = 0; i < rows; ++i) {
            const int32_t row = store.appendRow(std::to_string(i % 1000 + 1),
                                                "123.45." + std::to_string(i % 256) + ".67:8080");
            store.setStatus(row, RowStatus::Failed);
        }
        (void)model.showChanges();
        const double filled = heapMegabytes();
        state.ResumeTiming();

        for (int i = 0; i < rows; ++i)
            store.setRowInfo(i, reasons[static_cast<std::size_t>(i)]);

        state.PauseTiming();
        rowsMegabytes = filled - empty;
        addedMegabytes = heapMegabytes() - filled;
        state.ResumeTiming();
    }
    state.counters["rows_MB"] = rowsMegabytes;
    state.counters["row_bytes_per_row"] = rowsMegabytes * 1024 * 1024 / rows;
    state.counters["reasons_MB"] = addedMegabytes;
    state.counters["reason_bytes_per_row"] = addedMegabytes * 1024 * 1024 / rows;
    state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(BM_MillionRowsWithReasons)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReadATip(benchmark::State& state)
{
    RowStore store;
    ProxyListModel model(store);
    model.rows().setRowInfo(model.rows().appendRow({}, {}), typicalReasons(1).front());
    (void)model.showChanges();
    const QModelIndex cell = model.index(0, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(cell.data(Qt::ToolTipRole));
}

BENCHMARK(BM_ReadATip);

void BM_DescribeCheck(benchmark::State& state)
{
    const HttpOutcome outcome{HttpOutcomeKind::Replied, 404, "redirected.example"};
    for (auto _ : state)
        benchmark::DoNotOptimize(DescribeCheck(outcome, ReplyVerdict::NoMarker, 1234));
}

BENCHMARK(BM_DescribeCheck);

} // namespace
