// The console program past one machine, on local farms: its peak memory over a list of ten
// million lines, how closely --rate keeps its pace, and four shards of one dead list run at once
// as four processes (standing in for four machines) against one run over the whole list.
// Printed figures only.

#include <benchmark/benchmark.h>

#include <json-c/json.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/measured_child.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"

#ifndef PROXYVERIFY_CLI
#error "PROXYVERIFY_CLI must name the console program"
#endif

namespace {

// A list of `lines` lines cycling `proxies`, written in pieces so the bench holds little of it.
void writeList(const std::string& path, const std::vector<std::string>& proxies, int64_t lines)
{
    std::ofstream list(path, std::ios::binary);
    std::string piece;
    for (int64_t line = 0; line < lines; ++line) {
        piece += proxies[static_cast<std::size_t>(line) % proxies.size()] + "\n";
        if (piece.size() > (1 << 20)) {
            list << piece;
            piece.clear();
        }
    }
    list << piece;
}

std::string program(const std::string& arguments)
{
    return std::string("exec ") + PROXYVERIFY_CLI + " " + arguments;
}

// The "time" members of a jsonl file, in milliseconds since the epoch, sorted.
std::vector<double> recordTimes(const std::string& path)
{
    std::vector<double> times;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        json_object* record = json_tokener_parse(line.c_str());
        json_object* time = nullptr;
        if (record != nullptr && json_object_object_get_ex(record, "time", &time)) {
            const std::string text = json_object_get_string(time); // 2024-06-01T12:34:56.789Z
            const double seconds = std::stod(text.substr(11, 2)) * 3600 +
                                   std::stod(text.substr(14, 2)) * 60 +
                                   std::stod(text.substr(17, 6));
            times.push_back(seconds * 1000);
        }
        json_object_put(record);
    }
    std::sort(times.begin(), times.end());
    return times;
}

// Lists of refusing proxies, a million lines of each checked: all of a list of a million, every
// tenth of a list of ten million (--shard 1/10), which is read whole all the same. The peak
// resident memory stays what a thousand workers need, whatever the list's length (goal: flat,
// under 300 MiB).
void BM_TenMillionLineListMemory(benchmark::State& state)
{
    const auto lines = static_cast<int64_t>(state.range(0));
    const auto shards = static_cast<int64_t>(state.range(1));
    testbed::ServerFarm refusing(200, testbed::Behaviour::refuse());
    testbed::ScratchDirectory scratch;
    writeList((scratch.path() / "list.txt").string(), refusing.addresses(), lines);
    bench::ChildFigures figures;
    for (auto _ : state) {
        figures =
            bench::RunMeasuredChild(program("list.txt -t 1000 --shard 1/" + std::to_string(shards) +
                                            " --format=jsonl -o /dev/null 2>run.log"),
                                    scratch.path().string());
        state.SetIterationTime(figures.wallSeconds);
    }
    const auto checks = static_cast<double>(lines / shards);
    std::printf("list of %lld lines, every %lld. checked (%.0f checks), 1000 threads: wall %.1f s "
                "(%.0f checks/s), cpu %.1f s, peak resident %.1f MiB, exit %d\n",
                static_cast<long long>(lines), static_cast<long long>(shards), checks,
                figures.wallSeconds, checks / figures.wallSeconds, figures.cpuSeconds,
                figures.maxResidentKb / 1024.0, figures.status);
    std::fflush(stdout);
    state.counters["peak_MiB"] = figures.maxResidentKb / 1024.0;
}

// --rate 500 over refusing proxies, which end as they begin: the pace of their ends is the pace
// of the checks begun (goal: 500 +- 5%).
void BM_RateHoldsItsPace(benchmark::State& state)
{
    constexpr int RATE = 500;
    constexpr int64_t LINES = 10 * RATE;
    testbed::ServerFarm refusing(100, testbed::Behaviour::refuse());
    testbed::ScratchDirectory scratch;
    writeList((scratch.path() / "list.txt").string(), refusing.addresses(), LINES);
    double pace = 0;
    for (auto _ : state) {
        const bench::ChildFigures figures =
            bench::RunMeasuredChild(program("list.txt -t 200 --rate " + std::to_string(RATE) +
                                            " --format=jsonl -o out.jsonl 2>run.log"),
                                    scratch.path().string());
        state.SetIterationTime(figures.wallSeconds);
        const std::vector<double> times = recordTimes((scratch.path() / "out.jsonl").string());
        pace = times.size() > 1
                   ? (static_cast<double>(times.size()) - 1) * 1000 / (times.back() - times.front())
                   : 0;
        std::remove((scratch.path() / "out.jsonl").c_str());
    }
    std::printf("--rate %d over %lld lines: %.1f checks begun/s (%+.2f%%)\n", RATE,
                static_cast<long long>(LINES), pace, (pace / RATE - 1) * 100);
    std::fflush(stdout);
    state.counters["checks_per_s"] = pace;
}

// A dead list (connects that hang until the 1 s connect timeout): one run over all of it, then
// four shards of it at once, each a process of its own with as many threads (goal: at least
// 3.5 times the pace).
void BM_FourShardsAtOnce(benchmark::State& state)
{
    constexpr int64_t LINES = 16'000;
    constexpr int THREADS = 2000;
    testbed::ServerFarm dead(50, testbed::Behaviour::backlogged());
    testbed::ScratchDirectory scratch;
    writeList((scratch.path() / "list.txt").string(), dead.addresses(), LINES);
    const std::string options = " --threads " + std::to_string(THREADS) +
                                " --connect-timeout 1000 --format=jsonl -o /dev/null";
    double one = 0;
    double four = 0;
    for (auto _ : state) {
        one = bench::RunMeasuredChild(program("list.txt" + options + " 2>one.log"),
                                      scratch.path().string())
                  .wallSeconds;
        std::string shards;
        for (int k = 1; k <= 4; ++k)
            shards += std::string(PROXYVERIFY_CLI) + " list.txt --shard " + std::to_string(k) +
                      "/4" + options + " 2>shard" + std::to_string(k) + ".log & ";
        four = bench::RunMeasuredChild(shards + "wait", scratch.path().string()).wallSeconds;
        state.SetIterationTime(one + four);
    }
    std::printf("dead list of %lld lines, %d threads a process: one run %.2f s (%.0f/s), four "
                "shards at once %.2f s (%.0f/s): %.2fx\n",
                static_cast<long long>(LINES), THREADS, one, LINES / one, four, LINES / four,
                one / four);
    std::fflush(stdout);
    state.counters["speed_up"] = one / four;
}

} // namespace

BENCHMARK(BM_TenMillionLineListMemory)
    ->Args({1'000'000, 1})
    ->Args({10'000'000, 10})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_RateHoldsItsPace)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FourShardsAtOnce)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
