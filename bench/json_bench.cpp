// The task document's traffic in a run: the dispatcher's per-row pattern, and a check task taking
// its record back out.
#include "verify/text/system_texts.h"
#include "web/json.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string PROXY = "123.45.67.89:8080";

// Builds one row's record and appends it, as the dispatcher does.
void dispatchRow(JSON& document, int32_t row)
{
    JSON record;
    (void)JSON_Parse(record, "{}");
    JSON_SetMember(record, Texts().memberIndex, row);
    JSON_SetMember(record, Texts().memberProxy, PROXY);
    JSON_ArrayAppend(document, std::cref(record));
    benchmark::DoNotOptimize(JSON_ArrayLength(document));
}

// A run of state.range(0) rows, from the reset of the document to its last append.
void BM_DispatchRun(benchmark::State& state)
{
    const auto rows = static_cast<int32_t>(state.range(0));
    JSON document;
    for (auto _ : state) {
        (void)JSON_Parse(document, "{}");
        for (int32_t row = 0; row < rows; ++row)
            dispatchRow(document, row);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_DispatchRun)->Arg(1000)->Arg(100000);

void BM_TaskReadsItsRecord(benchmark::State& state)
{
    constexpr int32_t ROWS = 10000;
    JSON document;
    for (int32_t row = 0; row < ROWS; ++row)
        dispatchRow(document, row);
    int32_t row = 0;
    for (auto _ : state) {
        const JSON record = JSON_ArrayItem(document, row);
        benchmark::DoNotOptimize(JSON_GetMember(record, Texts().memberIndex));
        benchmark::DoNotOptimize(JSON_GetMember(record, Texts().memberProxy));
        row = (row + 1) % ROWS;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TaskReadsItsRecord);

} // namespace
