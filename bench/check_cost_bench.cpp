// What a check costs the console program, beside the machine's limit: the reference client of
// bench/support (one thread, epoll, the check's request and marker search, no libcurl) on the
// same local farm. Printed, each as "twin / reference": CPU time per check of answering, refused
// and silent proxies; system calls per check (strace -f -c, the difference between a run of N and
// of 2N checks, so start-up and thread creation drop out); 5,000 silent proxies 5,000 at once,
// also against the same run with a thread per check (--pooled-checks), CPU and peak memory;
// and 200,000 dead rows (half refused, half hanging in their connect behind a full accept queue)
// 10,000 at once, or as many as the open-file limit carries, with a thread per check
// (--pooled-checks) and on the transfer loops, with checks per second, CPU time and peak memory;
// then the same rows with the connect pass before the checks (--connect-first), whose connects
// take one descriptor each, against the run with a thread per check.
//
// The farm runs in this process; the console program runs as a child (PV_TWIN names another
// build of it, to measure an earlier version on the same farm).

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/measured_child.h"
#include "bench/support/reference_client.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "verify/check/probe_settings.h"
#include "verify/run/descriptor_budget.h"
#include "verify/run/thread_count.h"

#ifndef PROXYVERIFY_CLI
#error "PROXYVERIFY_CLI must name the console program"
#endif

namespace {

using testbed::Behaviour;
using testbed::ServerFarm;

constexpr std::size_t ANSWERING_SERVERS = 1600;
constexpr std::size_t REFUSING_SERVERS = 400;
constexpr std::size_t SILENT_SERVERS = 5000;
constexpr std::size_t CPU_CHECKS = 20'000;
constexpr int CPU_THREADS = 1000;
constexpr int SILENT_THREADS = 5000;
constexpr std::size_t DEAD_ROWS_EACH = 100'000;
constexpr int DEAD_ROW_THREADS = 10'000;
// Each hangs every connect made to it; making one takes a filler's connect timeout.
constexpr std::size_t HANGING_SERVERS = 64;
constexpr std::size_t STRACE_CHECKS = 2000;
constexpr std::size_t STRACE_SILENT_CHECKS = 200;
constexpr int STRACE_THREADS = 100;

std::string twinPath()
{
    const char* other = std::getenv("PV_TWIN");
    return other && *other ? other : PROXYVERIFY_CLI;
}

void raiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        (void)setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// `count` lines taken round the addresses of `farm` in turn.
std::vector<std::string> listOf(const ServerFarm& farm, std::size_t count)
{
    const std::vector<std::string> addresses = farm.addresses();
    std::vector<std::string> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back(addresses[i % addresses.size()]);
    return lines;
}

struct Farm {
    Farm()
        : answering((raiseOpenFileLimit(), ANSWERING_SERVERS), Behaviour::workingProxy()),
          refusing(REFUSING_SERVERS, Behaviour::refuse()),
          silent(SILENT_SERVERS, Behaviour::silent())
    {
    }

    // Writes the list for the twin and returns its file name.
    std::string write(const std::string& name, const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        (void)scratch.write(name, text);
        return name;
    }

    testbed::ScratchDirectory scratch;
    ServerFarm answering;
    ServerFarm refusing;
    ServerFarm silent;
};

Farm& farm()
{
    static Farm instance;
    return instance;
}

std::string twinCommand(const std::string& list, int threads, const std::string& prefix = {},
                        const std::string& options = {})
{
    return "rm -f twin.txt; exec " + prefix + twinPath() + " " + list + " --threads " +
           std::to_string(threads) + options + " --out twin.txt 2>twin.log";
}

bench::ChildFigures runTwin(const std::vector<std::string>& lines, int threads,
                            const std::string& options = {})
{
    const std::string list = farm().write("list.txt", lines);
    return bench::RunMeasuredChild(twinCommand(list, threads, {}, options),
                                   farm().scratch.path().string());
}

// strace's call count of each system call, and "total", for one run of the twin on `lines`.
std::map<std::string, double> straceCalls(const std::vector<std::string>& lines, int threads)
{
    const std::string list = farm().write("list.txt", lines);
    const std::string directory = farm().scratch.path().string();
    (void)bench::RunMeasuredChild(twinCommand(list, threads, "strace -f -c -o strace.txt "),
                                  directory);
    std::ifstream report(directory + "/strace.txt");
    std::string line;
    // "% time  seconds  usecs/call  calls  [errors]  syscall"; the total line has no usecs/call
    // in some versions of strace, so the calls are the first integer behind the seconds.
    const std::regex row(R"(^\s*[\d.]+\s+[\d.]+\s+(?:\d+\s+)?(\d+)\s+(?:\d+\s+)?(\w+)\s*$)");
    std::map<std::string, double> calls;
    while (std::getline(report, line)) {
        std::smatch match;
        if (std::regex_search(line, match, row))
            calls[match[2]] = std::stod(match[1]);
    }
    return calls;
}

// The system calls that `once` and `twice` (runs of N and 2N checks) differ by, per check, the
// largest first.
std::string largestPerCheck(const std::map<std::string, double>& once,
                            const std::map<std::string, double>& twice, double checks)
{
    std::vector<std::pair<double, std::string>> extra;
    for (const auto& [name, count] : twice) {
        const auto earlier = once.find(name);
        const double perCheck = (count - (earlier == once.end() ? 0 : earlier->second)) / checks;
        if (name != "total" && perCheck >= 0.5)
            extra.emplace_back(perCheck, name);
    }
    std::sort(extra.rbegin(), extra.rend());
    std::ostringstream text;
    for (const auto& [perCheck, name] : extra)
        text << name << " " << std::fixed << std::setprecision(1) << perCheck << "  ";
    return text.str();
}

double ratio(double twin, double reference)
{
    return reference > 0 ? twin / reference : 0;
}

// One printed figure; bench/run shows these lines as they are.
void printFigure(const std::string& name, double twin, double other, const char* unit,
                 const char* otherName = "reference")
{
    std::printf("figure | %s | twin %.3f %s | %s %.3f %s | twin/%s %.2fx\n", name.c_str(), twin,
                unit, otherName, other, unit, otherName, ratio(twin, other));
    std::fflush(stdout);
}

void printTwinOnly(const std::string& name, double twin, const char* unit)
{
    std::printf("figure | %s | twin %.3f %s | reference n/a | twin/reference n/a\n", name.c_str(),
                twin, unit);
    std::fflush(stdout);
}

enum class Kind { Answering, Refused, Silent };

const char* kindName(Kind kind)
{
    return kind == Kind::Answering ? "answering" : kind == Kind::Refused ? "refused" : "silent";
}

std::vector<std::string> listFor(Kind kind, std::size_t count)
{
    Farm& f = farm();
    return listOf(kind == Kind::Answering ? f.answering
                  : kind == Kind::Refused ? f.refusing
                                          : f.silent,
                  count);
}

bench::ReferenceFigures runReference(const std::vector<std::string>& lines, int concurrency)
{
    bench::ReferenceOptions options;
    options.concurrency = static_cast<std::size_t>(concurrency);
    options.timeout = std::chrono::milliseconds(CHECK_TIMEOUT_MILLISECONDS);
    return bench::RunReferenceChecks(lines, options);
}

struct Contest {
    bench::ChildFigures twin;
    bench::ReferenceFigures reference;
};

// The twin, then the reference, on the same lines at the same concurrency.
Contest runBoth(benchmark::State& state, const std::vector<std::string>& lines, int threads)
{
    Contest contest;
    for (auto _ : state) {
        contest.twin = runTwin(lines, threads);
        contest.reference = runReference(lines, threads);
        state.SetIterationTime(contest.twin.wallSeconds);
    }
    return contest;
}

void BM_CpuPerCheck(benchmark::State& state)
{
    const auto kind = static_cast<Kind>(state.range(0));
    const bool silent = kind == Kind::Silent;
    const std::size_t checks = silent ? SILENT_SERVERS : CPU_CHECKS;
    const int threads = silent ? SILENT_THREADS : CPU_THREADS;
    const auto [twin, reference] = runBoth(state, listFor(kind, checks), threads);
    const double n = static_cast<double>(checks);
    const std::string what = std::string("CPU per check, ") + kindName(kind) + ", " +
                             std::to_string(checks) + " checks at " + std::to_string(threads) +
                             " threads";
    printFigure(what, 1000 * twin.cpuSeconds / n, 1000 * reference.cpuSeconds / n, "ms");
    if (silent) {
        printFigure("5,000 silent proxies x 5,000 at once, CPU in all", twin.cpuSeconds,
                    reference.cpuSeconds, "s");
        printFigure("5,000 silent proxies x 5,000 at once, wall", twin.wallSeconds,
                    reference.wallSeconds, "s");
        // The same checks each on a thread of its own, as before the transfer loops.
        const bench::ChildFigures pooled =
            runTwin(listFor(kind, checks), threads, " --pooled-checks");
        printFigure("5,000 silent proxies x 5,000 at once, CPU in all", twin.cpuSeconds,
                    pooled.cpuSeconds, "s", "pooled-checks");
        printFigure("5,000 silent proxies x 5,000 at once, peak resident memory",
                    twin.peakResidentMiB, pooled.peakResidentMiB, "MiB", "pooled-checks");
    }
    state.counters["twin_cpu_ms_per_check"] = 1000 * twin.cpuSeconds / n;
    state.counters["reference_cpu_ms_per_check"] = 1000 * reference.cpuSeconds / n;
}

void BM_SystemCallsPerCheck(benchmark::State& state)
{
    const auto kind = static_cast<Kind>(state.range(0));
    const std::size_t checks = kind == Kind::Silent ? STRACE_SILENT_CHECKS : STRACE_CHECKS;
    const int threads =
        kind == Kind::Silent ? static_cast<int>(STRACE_SILENT_CHECKS) : STRACE_THREADS;
    double perCheck = 0;
    std::string largest;
    bench::ReferenceFigures reference;
    for (auto _ : state) {
        const auto once = straceCalls(listFor(kind, checks), threads);
        const auto twice = straceCalls(listFor(kind, 2 * checks), threads);
        const auto total = [](const std::map<std::string, double>& calls) {
            const auto found = calls.find("total");
            return found == calls.end() ? 0.0 : found->second;
        };
        perCheck = (total(twice) - total(once)) / static_cast<double>(checks);
        largest = largestPerCheck(once, twice, static_cast<double>(checks));
        reference = runReference(listFor(kind, checks), threads);
    }
    const std::string what = std::string("system calls per check, ") + kindName(kind);
    printFigure(what, perCheck,
                static_cast<double>(reference.systemCalls) / static_cast<double>(checks), "calls");
    std::printf("note | %s: %s\n", what.c_str(), largest.c_str());
    state.counters["twin_calls_per_check"] = perCheck;
}

// Connects that hang until their timeout: listeners whose accept queue is full. Made only for
// the dead rows, as each takes a moment to fill.
const std::vector<std::string>& hangingAddresses()
{
    static const testbed::ServerFarm hanging(HANGING_SERVERS, Behaviour::backlogged());
    static const std::vector<std::string> addresses = hanging.addresses();
    return addresses;
}

// The rate that waves of timeouts allow: `concurrent` connects hang at once, each for the
// timeout, and the refused rows take no time.
double wavesBound(std::size_t rows, std::size_t hangingRows, int64_t concurrent)
{
    const auto waves = static_cast<double>((hangingRows + concurrent - 1) / concurrent);
    return static_cast<double>(rows) / (waves * (CHECK_TIMEOUT_MILLISECONDS / 1000.0));
}

// Dead lists at the machine's pace: every check either refused at once or hanging in its connect
// to its timeout; with a thread per check (as before the transfer loops), on the loops, and with
// the connect pass.
void BM_DeadRows(benchmark::State& state)
{
    std::vector<std::string> lines;
    const std::vector<std::string> refused = listFor(Kind::Refused, DEAD_ROWS_EACH);
    const std::vector<std::string>& hanging = hangingAddresses();
    for (std::size_t i = 0; i < DEAD_ROWS_EACH; ++i) {
        lines.push_back(refused[i]);
        lines.push_back(hanging[i % hanging.size()]);
    }
    raiseOpenFileLimit();
    const auto carriedAt = [](rlim_t perCheck) {
        const WorkerBudget budget = CurrentWorkerBudget(perCheck);
        return static_cast<int>(std::min<int64_t>(DEAD_ROW_THREADS, budget.maxWorkers));
    };
    const int pooledThreads = carriedAt(DESCRIPTORS_PER_CHECK);
    const int loopChecks = carriedAt(DESCRIPTORS_PER_LOOP_CHECK);
    // A dead list needs few checks beside the pass: the window's default count.
    const int passThreads = DEFAULT_WORKERS;
    const WorkerBudget passBudget = CurrentWorkerBudget(DESCRIPTORS_PER_LOOP_CHECK);
    const int64_t passConnects =
        ShareSpareDescriptors(passBudget, passThreads, true, DESCRIPTORS_PER_LOOKING_UP_LOOP_CHECK)
            .passConnects;
    const bench::ChildFigures pooled = runTwin(lines, pooledThreads, " --pooled-checks");
    const auto [twin, reference] = runBoth(state, lines, loopChecks);
    const bench::ChildFigures withPass = runTwin(lines, passThreads, " --connect-first");
    for (const auto& [run, figures] : {std::pair{"with a thread per check", pooled},
                                       {"on the loops", twin},
                                       {"with the pass", withPass}}) {
        if (figures.status != 0)
            std::printf("note | the run %s ended with status %d\n", run, figures.status);
    }
    const double n = static_cast<double>(lines.size());
    const std::string before =
        "200,000 dead rows, a thread per check (" + std::to_string(pooledThreads) + " threads)";
    printFigure(before + ", checks/s against the bound", n / pooled.wallSeconds,
                wavesBound(lines.size(), DEAD_ROWS_EACH, pooledThreads), "checks/s", "bound");
    printFigure(before + ", CPU in all", pooled.cpuSeconds, reference.cpuSeconds, "s");
    printTwinOnly(before + ", peak resident memory", pooled.peakResidentMiB, "MiB");

    const std::string what =
        "200,000 dead rows on the loops (" + std::to_string(loopChecks) + " at once)";
    printFigure(what + ", checks/s", n / twin.wallSeconds, n / reference.wallSeconds, "checks/s");
    printFigure(what + ", checks/s against the bound", n / twin.wallSeconds,
                wavesBound(lines.size(), DEAD_ROWS_EACH, loopChecks), "checks/s", "bound");
    printFigure(what + ", checks/s against a thread per check", n / twin.wallSeconds,
                n / pooled.wallSeconds, "checks/s", "thread-per-check");
    printFigure(what + ", CPU in all", twin.cpuSeconds, reference.cpuSeconds, "s");
    printTwinOnly(what + ", peak resident memory", twin.peakResidentMiB, "MiB");

    const std::string passed = "200,000 dead rows, --connect-first (" +
                               std::to_string(passConnects) + " connects at once, " +
                               std::to_string(passThreads) + " checks)";
    printFigure(passed + ", checks/s against a thread per check", n / withPass.wallSeconds,
                n / pooled.wallSeconds, "checks/s", "thread-per-check");
    printFigure(passed + ", checks/s against the bound", n / withPass.wallSeconds,
                wavesBound(lines.size(), DEAD_ROWS_EACH, passConnects), "checks/s", "bound");
    printFigure(passed + ", CPU in all", withPass.cpuSeconds, pooled.cpuSeconds, "s",
                "thread-per-check");
    printFigure(passed + ", peak resident memory", withPass.peakResidentMiB, pooled.peakResidentMiB,
                "MiB", "thread-per-check");
    state.counters["pooled_checks_per_s"] = n / pooled.wallSeconds;
    state.counters["twin_checks_per_s"] = n / twin.wallSeconds;
    state.counters["connect_first_checks_per_s"] = n / withPass.wallSeconds;
}

// A million lines as public lists are: 5% answering, the rest dead, half refusing and half hanging
// in their connect to its timeout, checked with the connect pass, the way for a mostly dead list.
// Wall time, peak memory (goal: under 3 minutes and 300 MiB) and the working proxies found.
void BM_MillionMostlyDeadLines(benchmark::State& state)
{
    constexpr std::size_t LINES = 1'000'000;
    constexpr std::size_t ANSWERING_OF_FORTY = 2; // 5%
    constexpr int CHECKS = 200;
    const std::vector<std::string> answering = farm().answering.addresses();
    const std::vector<std::string> refusing = farm().refusing.addresses();
    const std::vector<std::string>& hanging = hangingAddresses();
    std::vector<std::string> lines;
    lines.reserve(LINES);
    std::size_t answeringLines = 0;
    for (std::size_t i = 0; i < LINES; ++i) {
        const std::size_t kind = i % 40;
        if (kind < ANSWERING_OF_FORTY) {
            lines.push_back(answering[i % answering.size()]);
            ++answeringLines;
        } else {
            lines.push_back(kind % 2 == 0 ? refusing[i % refusing.size()]
                                          : hanging[i % hanging.size()]);
        }
    }
    raiseOpenFileLimit();
    bench::ChildFigures figures;
    for (auto _ : state) {
        figures = runTwin(lines, CHECKS, " --connect-first");
        state.SetIterationTime(figures.wallSeconds);
    }
    std::ifstream found(farm().scratch.path() / "twin.txt");
    std::size_t foundLines = 0;
    for (std::string line; std::getline(found, line);)
        ++foundLines;
    const std::string what = "1,000,000 lines, 5% answering, 95% dead, --connect-first, " +
                             std::to_string(CHECKS) + " checks";
    printTwinOnly(what + ", wall", figures.wallSeconds, "s");
    printTwinOnly(what + ", CPU in all", figures.cpuSeconds, "s");
    printTwinOnly(what + ", peak resident memory", figures.peakResidentMiB, "MiB");
    std::printf("note | %s: %zu working found of %zu answering lines, exit %d\n", what.c_str(),
                foundLines, answeringLines, figures.status);
    state.counters["wall_s"] = figures.wallSeconds;
}

BENCHMARK(BM_CpuPerCheck)
    ->Arg(static_cast<int>(Kind::Answering))
    ->Arg(static_cast<int>(Kind::Refused))
    ->Arg(static_cast<int>(Kind::Silent))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_MillionMostlyDeadLines)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SystemCallsPerCheck)
    ->Arg(static_cast<int>(Kind::Answering))
    ->Arg(static_cast<int>(Kind::Refused))
    ->Arg(static_cast<int>(Kind::Silent))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_DeadRows)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
