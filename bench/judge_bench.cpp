// What the judge and the address databases cost. Printed: the console program's CPU time per
// working proxy on a local farm without and with a judge (the judge's fetch through every
// working proxy, its echo read and graded), and their ratio; and the time of 1,000,000 look-ups
// in a MaxMind-format database, country and network together.
//
// The farm (the probe's origin, the judge and relaying proxies) runs in this process; the console
// program runs as a child, so its CPU time is its own.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/measured_child.h"
#include "tests/support/geo_test_database.h"
#include "tests/support/judge_servers.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "verify/check/geo_database.h"

#ifndef PROXYVERIFY_CLI
#error "PROXYVERIFY_CLI must name the console program"
#endif

namespace {

constexpr std::size_t RELAYS = 50;
constexpr std::size_t CHECKS = 4000;
constexpr int THREADS = 50;
constexpr int LOOKUPS = 1'000'000;

struct Farm {
    testbed::ScratchDirectory scratch;
    testbed::ScriptedServer page{testbed::Behaviour::workingProxy()};
    testbed::EchoJudge judge{testbed::JudgeForm::CgiLines};
    std::vector<std::unique_ptr<testbed::RelayProxy>> relays;
    std::string list;

    Farm()
    {
        std::string lines;
        for (std::size_t i = 0; i < RELAYS; ++i) {
            relays.push_back(std::make_unique<testbed::RelayProxy>(
                testbed::RelayStyle::Anonymous, i % 2 == 0 ? "127.0.0.2" : "127.0.0.3"));
        }
        for (std::size_t i = 0; i < CHECKS; ++i)
            lines += relays[i % RELAYS]->address() + "\n";
        list = (scratch.path() / "list.txt").string();
        std::FILE* file = std::fopen(list.c_str(), "w");
        std::fwrite(lines.data(), 1, lines.size(), file);
        std::fclose(file);
    }

    double cpuPerWorking(const std::string& extra)
    {
        const std::string command = std::string(PROXYVERIFY_CLI) + " -t " +
                                    std::to_string(THREADS) + " -o /dev/null --url " +
                                    page.url("/") + " " + extra + " " + list + " 2>/dev/null";
        const bench::ChildFigures figures =
            bench::RunMeasuredChild(command, scratch.path().string());
        return figures.cpuSeconds / static_cast<double>(CHECKS);
    }
};

void BM_CpuPerWorkingProxyWithJudge(benchmark::State& state)
{
    Farm farm;
    double without = 0;
    double with = 0;
    for (auto _ : state) {
        without = farm.cpuPerWorking("");
        with = farm.cpuPerWorking("--judge " + farm.judge.url());
    }
    std::printf("CPU per working proxy: %.1f us without a judge, %.1f us with one: %.2fx "
                "(%zu checks, %d threads)\n",
                without * 1e6, with * 1e6, with / without, CHECKS, THREADS);
    state.counters["ratio"] = with / without;
}
BENCHMARK(BM_CpuPerWorkingProxyWithJudge)->Iterations(1)->Unit(benchmark::kSecond);

void BM_MillionDatabaseLookups(benchmark::State& state)
{
    const testbed::ScratchDirectory scratch;
    GeoDatabases databases;
    (void)databases.open({MakeGeoDatabase(scratch, testbed::GeoLayout::MaxMind)});
    std::vector<IpAddress> addresses;
    for (const char* text : {"127.0.0.2", "127.0.0.3", "127.0.0.9", "2001:db8::7"})
        addresses.push_back(*ParseIpAddress(text));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < LOOKUPS; ++i) {
            ProxyFindings findings;
            databases.lookUp(addresses[static_cast<std::size_t>(i) % addresses.size()], findings);
            benchmark::DoNotOptimize(findings);
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::printf("%d database look-ups (country and network): %.3f s\n", LOOKUPS, seconds);
}
BENCHMARK(BM_MillionDatabaseLookups)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
