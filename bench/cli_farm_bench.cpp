// The console program against a farm of local proxies, beside the shell's way of doing the same:
// `xargs -P N` over `curl -x PROXY` with the same timeouts, grepping for the marker.
//
// The farm (answering and refusing proxies, no silent ones, each listed several times) runs in
// this process; both contenders run as child processes on the same list, at the same
// concurrency. Printed for each: wall time, CPU time (user + system of the child and every
// process it waited for), the largest resident set of one process, the peak of the anonymous
// (private) memory of the whole process tree, sampled every 100 ms, and how many working proxies
// it found. The ratios are curl+xargs over the console program. A second benchmark sets the
// twin's txt output beside its jsonl records on the same farm.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/measured_child.h"
#include "cli/check_record.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "verify/check/check_reason.h"
#include "verify/run/run_context.h"
#include "web/http_client.h"

#ifndef PROXYVERIFY_CLI
#error "PROXYVERIFY_CLI must name the console program"
#endif

namespace {

constexpr std::size_t ANSWERING_PROXIES = 1600;
constexpr std::size_t REFUSING_PROXIES = 400;
constexpr int LIST_REPEATS = 10; // 20,000 checks per run

struct Figures {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long largestProcessKb = 0;
    long peakTreeAnonKb = 0;
    std::size_t found = 0;
    int status = -1;
};

// One farm for every run; its proxies are listed in the list LIST_REPEATS times.
struct Farm {
    Farm()
        : answering(ANSWERING_PROXIES, testbed::Behaviour::workingProxy()),
          refusing(REFUSING_PROXIES, testbed::Behaviour::refuse())
    {
        std::vector<std::string> proxies = answering.addresses();
        const std::vector<std::string> refused = refusing.addresses();
        proxies.insert(proxies.end(), refused.begin(), refused.end());
        std::string crlf;
        std::string lf;
        for (int repeat = 0; repeat < LIST_REPEATS; ++repeat) {
            for (const std::string& proxy : proxies) {
                crlf += proxy + "\r\n";
                lf += proxy + "\n";
            }
        }
        (void)scratch.write("list.txt", crlf);
        (void)scratch.write("list-lf.txt", lf);
    }

    testbed::ScratchDirectory scratch;
    testbed::ServerFarm answering;
    testbed::ServerFarm refusing;
};

long readStatusKb(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return 0;
}

pid_t parentOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    char state = 0;
    int parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2)
        return 0;
    return parent;
}

// Anonymous resident memory of `root` and all its descendants.
long treeAnonKb(pid_t root)
{
    std::map<pid_t, std::vector<pid_t>> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr)
        return 0;
    while (const dirent* entry = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid > 0)
            children[parentOf(pid)].push_back(pid);
    }
    ::closedir(proc);
    long total = 0;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        total += readStatusKb(pid, "RssAnon");
        const auto found = children.find(pid);
        if (found != children.end())
            pending.insert(pending.end(), found->second.begin(), found->second.end());
    }
    return total;
}

std::size_t lineCount(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return static_cast<std::size_t>(
        std::count(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(), '\n'));
}

Figures runMeasured(const std::string& command, const std::string& directory,
                    const std::string& resultPath)
{
    Figures figures;
    const bench::ChildFigures child = bench::RunMeasuredChild(command, directory, [&](pid_t pid) {
        figures.peakTreeAnonKb = std::max(figures.peakTreeAnonKb, treeAnonKb(pid));
    });
    figures.wallSeconds = child.wallSeconds;
    figures.cpuSeconds = child.cpuSeconds;
    figures.largestProcessKb = child.maxResidentKb;
    figures.status = child.status;
    figures.found = lineCount(directory + "/" + resultPath);
    return figures;
}

std::string twinCommand(int concurrency)
{
    return std::string("rm -f twin.txt; exec ") + PROXYVERIFY_CLI + " list.txt --threads " +
           std::to_string(concurrency) + " --out twin.txt 2>twin.log";
}

// One word for sh: in single quotes, each ' as '\''.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The same request as the console program's check: the proxy, the probe URL, the user agent,
// 5 s to connect, 5 s without data ends it (curl's nearest to a receive timeout), 60 s in all.
std::string curlCommand(int concurrency)
{
    const std::string curl = "curl -s -x \"$1\" --connect-timeout " +
                             std::to_string(CHECK_TIMEOUT_MILLISECONDS / 1000) + " -y " +
                             std::to_string(CHECK_TIMEOUT_MILLISECONDS / 1000) + " -Y 1 -m " +
                             std::to_string(MAX_SEND_MILLISECONDS / 1000) + " -A '" +
                             std::string(HTTP_USER_AGENT) + "' " + PROBE_URL;
    const std::string check = curl + " | grep -q " + MARKER_TEXT_UTF8 + " && echo \"$1\"";
    return "rm -f curl.txt; xargs -P " + std::to_string(concurrency) + " -I{} sh -c " +
           shellQuoted(check) + " _ {} < list-lf.txt > curl.txt";
}

void printFigures(const char* name, int concurrency, const Figures& figures)
{
    std::printf("%-12s N=%-5d wall %8.2f s  cpu %8.2f s  largest process %8.1f MB  "
                "tree anon peak %8.1f MB  found %zu  exit %d\n",
                name, concurrency, figures.wallSeconds, figures.cpuSeconds,
                figures.largestProcessKb / 1024.0, figures.peakTreeAnonKb / 1024.0, figures.found,
                figures.status);
}

void BM_ConsoleProgramVersusCurlXargs(benchmark::State& state)
{
    static Farm farm;
    const int concurrency = static_cast<int>(state.range(0));
    const std::string directory = farm.scratch.path().string();
    Figures twin;
    Figures curl;
    for (auto _ : state) {
        twin = runMeasured(twinCommand(concurrency), directory, "twin.txt");
        curl = runMeasured(curlCommand(concurrency), directory, "curl.txt");
        state.SetIterationTime(twin.wallSeconds);
    }
    printFigures("twin", concurrency, twin);
    printFigures("curl+xargs", concurrency, curl);
    std::printf(
        "ratio        N=%-5d wall %.1fx  cpu %.1fx  tree anon peak %.1fx  (curl+xargs / twin)\n",
        concurrency, curl.wallSeconds / twin.wallSeconds, curl.cpuSeconds / twin.cpuSeconds,
        static_cast<double>(curl.peakTreeAnonKb) / static_cast<double>(twin.peakTreeAnonKb));
    std::fflush(stdout);
    state.counters["twin_cpu_s"] = twin.cpuSeconds;
    state.counters["curl_wall_s"] = curl.wallSeconds;
    state.counters["curl_cpu_s"] = curl.cpuSeconds;
    state.counters["wall_ratio"] = curl.wallSeconds / twin.wallSeconds;
    state.counters["cpu_ratio"] = curl.cpuSeconds / twin.cpuSeconds;
    state.counters["checks"] =
        static_cast<double>((ANSWERING_PROXIES + REFUSING_PROXIES) * LIST_REPEATS);
}

std::string formatCommand(const char* format, int concurrency)
{
    return std::string("rm -f out.") + format + "; exec " + PROXYVERIFY_CLI + " list.txt -t " +
           std::to_string(concurrency) + " --format=" + format + " -o out." + format +
           " 2>format.log";
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// What writing a record per check costs the twin: the same farm checked with --format=txt (one
// line per working proxy) and --format=jsonl (one JSON record per check), runs interleaved so a
// change in the machine's load falls on both alike. Printed: checks per second of the wall time
// and of the twin's CPU time, each run and the median of each format.
void BM_RecordFormats(benchmark::State& state)
{
    static Farm farm;
    constexpr int ROUNDS = 7;
    const int concurrency = static_cast<int>(state.range(0));
    const std::string directory = farm.scratch.path().string();
    const double checks =
        static_cast<double>((ANSWERING_PROXIES + REFUSING_PROXIES) * LIST_REPEATS);
    std::vector<double> txtRates;
    std::vector<double> jsonlRates;
    std::vector<double> txtCpu;
    std::vector<double> jsonlCpu;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            const Figures txt =
                runMeasured(formatCommand("txt", concurrency), directory, "out.txt");
            const Figures jsonl =
                runMeasured(formatCommand("jsonl", concurrency), directory, "out.jsonl");
            txtRates.push_back(checks / txt.wallSeconds);
            jsonlRates.push_back(checks / jsonl.wallSeconds);
            txtCpu.push_back(txt.cpuSeconds);
            jsonlCpu.push_back(jsonl.cpuSeconds);
            std::printf("formats      N=%-5d round %d  txt %6.0f checks/s cpu %5.2f s (%zu lines, "
                        "exit %d)  jsonl %6.0f checks/s cpu %5.2f s (%zu records, exit %d)\n",
                        concurrency, round + 1, txtRates.back(), txt.cpuSeconds, txt.found,
                        txt.status, jsonlRates.back(), jsonl.cpuSeconds, jsonl.found, jsonl.status);
        }
        state.SetIterationTime(checks / median(txtRates));
    }
    const double txtRate = median(txtRates);
    const double jsonlRate = median(jsonlRates);
    std::printf("formats      N=%-5d median  txt %6.0f checks/s cpu %5.2f s  jsonl %6.0f checks/s "
                "cpu %5.2f s  jsonl/txt %.3f (checks/s)\n",
                concurrency, txtRate, median(txtCpu), jsonlRate, median(jsonlCpu),
                jsonlRate / txtRate);
    std::fflush(stdout);
    state.counters["txt_checks_per_s"] = txtRate;
    state.counters["jsonl_checks_per_s"] = jsonlRate;
    state.counters["jsonl_over_txt"] = jsonlRate / txtRate;
}

// The formatting alone, in this process: what one record costs a worker, for a failed check
// with a reply (the longest record: status, Chinese reason and redirect host).
void BM_FormatRecord(benchmark::State& state)
{
    CheckReport report;
    report.proxy = "socks5h://user:secret@127.0.0.1:1080";
    report.sent = true;
    report.outcome = {HttpOutcomeKind::Replied, 404, "www.example.com"};
    report.milliseconds = 312;
    report.reason = DescribeCheck(report.outcome, ReplyVerdict::NoMarker, report.milliseconds);
    const auto format = static_cast<ResultFormat>(state.range(0));
    const RecordStamp stamp = StampNow();
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatCheckRecord(report, format, stamp));
    state.SetLabel(format == ResultFormat::Txt     ? "txt"
                   : format == ResultFormat::Jsonl ? "jsonl"
                                                   : "csv");
}

// What a long run of dead proxies keeps: 1,000,000 rows cycling the farm's refusing proxies,
// 1000 threads. The peak memory of the twin shows whether anything grows with the rows checked.
void BM_MillionRefusedRows(benchmark::State& state)
{
    constexpr std::size_t ROWS = 1'000'000;
    constexpr int CONCURRENCY = 1000;
    static Farm farm;
    const std::vector<std::string> proxies = farm.refusing.addresses();
    std::string list;
    for (std::size_t row = 0; row < ROWS; ++row)
        list += proxies[row % proxies.size()] + "\r\n";
    (void)farm.scratch.write("refused.txt", list);
    const std::string command = std::string("rm -f refused-out.txt; exec ") + PROXYVERIFY_CLI +
                                " refused.txt --threads " + std::to_string(CONCURRENCY) +
                                " --out refused-out.txt 2>refused.log";
    Figures twin;
    for (auto _ : state) {
        twin = runMeasured(command, farm.scratch.path().string(), "refused-out.txt");
        state.SetIterationTime(twin.wallSeconds);
    }
    std::printf("refused      N=%-5d rows %zu  wall %.2f s  cpu %.2f s  peak %.1f MB (largest "
                "process)  tree anon peak %.1f MB  exit %d\n",
                CONCURRENCY, ROWS, twin.wallSeconds, twin.cpuSeconds,
                twin.largestProcessKb / 1024.0, twin.peakTreeAnonKb / 1024.0, twin.status);
    std::fflush(stdout);
    state.counters["rows"] = static_cast<double>(ROWS);
    state.counters["twin_cpu_s"] = twin.cpuSeconds;
    state.counters["twin_peak_MB"] = twin.largestProcessKb / 1024.0;
    state.counters["twin_tree_anon_peak_MB"] = twin.peakTreeAnonKb / 1024.0;
}

BENCHMARK(BM_FormatRecord)
    ->Arg(static_cast<int>(ResultFormat::Txt))
    ->Arg(static_cast<int>(ResultFormat::Jsonl))
    ->Arg(static_cast<int>(ResultFormat::Csv));

BENCHMARK(BM_RecordFormats)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK(BM_MillionRefusedRows)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK(BM_ConsoleProgramVersusCurlXargs)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
