// The program itself (the real window, offscreen, in a child process) against local proxy farms,
// beside what a user would reach for without it: `xargs -P 1000` over `curl -x PROXY` with the
// same timeouts, grepping for the marker. The farms run in this process; both contenders are
// child processes on the same farm and list, so the CPU and memory figures are theirs alone.
//
// Two farms:
//  - the farm run: 10,000 proxies, most answering at once, 300 refusing, 10 silent (the farm of
//    farm_bench), 1000 workers or 1000 concurrent curls;
//  - the silent wait: 1000 silent proxies, so that all 1000 workers (or curls) wait at once for
//    the receive timeout: the peak memory of 1000 waiting checks.
//
// Figures per contender: wall time from start to exit; CPU time (user + system of the child and
// of every process it waited for, from wait4); the peak, sampled every 100 ms, of the sum of the
// resident memory of the child and all its descendants, of their private (anonymous) memory, and
// of the largest single process; how many working proxies it found. The program also reports
// from inside: the CPU time of the run alone and of its window's thread, the longest gap between
// two turns of its event loop, its resident memory before the run and its peak (VmHWM). wait4's
// ru_maxrss is no use here: a child started from this large process inherits its peak at exec.
//
// Timeouts: the program's checks use 5 s to connect, 5 s as the longest wait for data and the
// 60 s send cap. curl gets --connect-timeout 5, -m 60 and, for the receive timeout, -y 5 -Y 1
// (abort when under 1 byte/s for 5 s): curl has no per-wait timeout, and this is the nearest,
// equal for a silent proxy, which sends nothing.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/startup.h"
#include "tests/app/window_test_support.h"
#include "tests/support/process_memory.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "verify/run_context.h"
#include "web/http_client.h"

extern char** environ;

namespace {

using testbed::Behaviour;

constexpr const char* PROGRAM_ARGUMENT = "--program";
constexpr int FARM_ROWS = 10'000;
constexpr int FARM_REFUSING = 300;
constexpr int FARM_SILENT = 10;
constexpr int SILENT_ROWS = 1'000;
constexpr int WORKERS = 1'000;
constexpr auto SAMPLE_INTERVAL = std::chrono::milliseconds(100);
constexpr int TICK_MILLISECONDS = 5;

double cpuSeconds(const rusage& usage)
{
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// ---------------------------------------------------------------------------------------------
// The child: the program, run as a user runs it, reporting from inside once the run has ended.

// Longest interval between two ticks of a timer: a tick can only come when the window's thread
// serves its events.
class LoopGapMeter {
  public:
    LoopGapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_longest = std::max(m_longest, m_clock.nsecsElapsed());
            m_clock.restart();
        });
        m_clock.start();
        m_timer.start(TICK_MILLISECONDS);
    }
    double longestMilliseconds() const { return static_cast<double>(m_longest) / 1e6; }

  private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

int RunProgramChild(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    QApplication app(argc, argv);
    const std::string list = argv[3];
    const std::string workers = argv[4];
    ProgramOptions options;
    options.programDirectory = argv[2];
    options.onShown = [list, workers](RunContext& context, MainWindow& mainWindow) {
        const int64_t residentBefore = testbed::ReadResidentMemory().currentKibibytes;
        rusage before{};
        rusage windowBefore{};
        getrusage(RUSAGE_SELF, &before);
        getrusage(RUSAGE_THREAD, &windowBefore);
        LoopGapMeter gaps;
        ImportAndStart(context, mainWindow, list, workers);
        context.window.waitServing([] { return WiredWindow::completionBox() != nullptr; });
        rusage after{};
        rusage windowAfter{};
        getrusage(RUSAGE_SELF, &after);
        getrusage(RUSAGE_THREAD, &windowAfter);
        std::printf("run_cpu_s=%.3f window_thread_cpu_s=%.3f loop_gap_ms=%.1f "
                    "resident_before_kib=%lld resident_peak_kib=%lld\n",
                    cpuSeconds(after) - cpuSeconds(before),
                    cpuSeconds(windowAfter) - cpuSeconds(windowBefore), gaps.longestMilliseconds(),
                    static_cast<long long>(residentBefore),
                    static_cast<long long>(testbed::ReadResidentMemory().peakKibibytes));
        std::fflush(stdout);
        // The figures are out; the exit routine and the close prompt are not part of the run.
        std::_Exit(0);
    };
    return RunProgram(options);
}

// ---------------------------------------------------------------------------------------------
// The parent: the farms, the two contenders, the measurement.

struct Figures {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    int64_t peakTreeResidentKib = 0;
    int64_t peakTreeAnonymousKib = 0;
    int32_t peakProcesses = 0;
    int64_t largestProcessKib = 0;
    std::size_t found = 0;
    std::map<std::string, double> reported; // the program's own figures
};

std::size_t lineCount(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return static_cast<std::size_t>(
        std::count(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(), '\n'));
}

// "key=value key=value" as the child prints it.
std::map<std::string, double> parseReport(const std::string& text)
{
    std::map<std::string, double> values;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const std::size_t equals = word.find('=');
        if (equals != std::string::npos)
            values[word.substr(0, equals)] = std::atof(word.c_str() + equals + 1);
    }
    return values;
}

// Runs `argv` in `directory` with its stdout in a pipe, sampling its tree until it ends.
Figures runMeasured(std::vector<std::string> words, const std::string& directory,
                    const std::string& resultPath)
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::remove(resultPath.c_str());
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    Figures figures;
    if (spawned != 0) {
        close(out[0]);
        return figures;
    }
    std::string report;
    std::thread reader([fd = out[0], &report] {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(fd, buffer, sizeof buffer)) > 0)
            report.append(buffer, static_cast<std::size_t>(got));
        close(fd);
    });
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        const testbed::TreeMemory tree = testbed::ReadTreeMemory(pid);
        figures.peakTreeResidentKib = std::max(figures.peakTreeResidentKib, tree.residentKibibytes);
        figures.peakTreeAnonymousKib =
            std::max(figures.peakTreeAnonymousKib, tree.anonymousKibibytes);
        figures.peakProcesses = std::max(figures.peakProcesses, tree.processes);
        figures.largestProcessKib = std::max(figures.largestProcessKib, tree.largestKibibytes);
        std::this_thread::sleep_for(SAMPLE_INTERVAL);
    }
    reader.join();
    figures.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.cpuSeconds = cpuSeconds(usage);
    figures.found = lineCount(resultPath);
    figures.reported = parseReport(report);
    return figures;
}

// One word for sh: in single quotes, each ' as '\''.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<std::string> curlWords(int concurrency)
{
    const int timeout = CHECK_TIMEOUT_MILLISECONDS / 1000;
    const std::string curl = "curl -s -x \"$1\" --connect-timeout " + std::to_string(timeout) +
                             " -y " + std::to_string(timeout) + " -Y 1 -m " +
                             std::to_string(MAX_SEND_MILLISECONDS / 1000) + " -A " +
                             shellQuoted(std::string(HTTP_USER_AGENT)) + " " + PROBE_URL;
    const std::string check = curl + " | grep -q " + MARKER_TEXT_UTF8 + " && echo \"$1\"";
    return {"/bin/sh", "-c",
            "exec xargs -P " + std::to_string(concurrency) + " -I{} sh -c " + shellQuoted(check) +
                " _ {} < list-lf.txt > curl.txt"};
}

// A farm in this process with its list in both line-end forms, and the two contenders on it.
class Contest {
  public:
    explicit Contest(const std::vector<Behaviour>& behaviours) : m_farm(behaviours)
    {
        std::string crlf;
        std::string lf;
        for (const std::string& proxy : m_farm.addresses()) {
            crlf += proxy + "\r\n";
            lf += proxy + "\n";
        }
        m_list = m_scratch.write("list.txt", crlf);
        (void)m_scratch.write("list-lf.txt", lf);
    }

    std::size_t rows() const { return m_farm.size(); }

    Figures runProgram()
    {
        const std::string directory = m_scratch.path().string() + "/";
        return runMeasured(
            {"/proc/self/exe", PROGRAM_ARGUMENT, directory, m_list, std::to_string(WORKERS)},
            directory, directory + RESULT_FILE_NAME);
    }

    Figures runCurl()
    {
        const std::string directory = m_scratch.path().string() + "/";
        return runMeasured(curlWords(WORKERS), directory, directory + "curl.txt");
    }

  private:
    testbed::ScratchDirectory m_scratch;
    testbed::ServerFarm m_farm;
    std::string m_list;
};

std::vector<Behaviour> farmBehaviours()
{
    std::vector<Behaviour> behaviours(FARM_ROWS, Behaviour::workingProxy());
    std::vector<int> places(FARM_ROWS);
    for (int i = 0; i < FARM_ROWS; ++i)
        places[i] = i;
    std::shuffle(places.begin(), places.end(), std::mt19937(20240601));
    for (int i = 0; i < FARM_REFUSING + FARM_SILENT; ++i)
        behaviours[places[i]] = i < FARM_REFUSING ? Behaviour::refuse() : Behaviour::silent();
    return behaviours;
}

void setCounters(benchmark::State& state, const char* prefix, const Figures& figures)
{
    const std::string p(prefix);
    state.counters[p + "wall_s"] = figures.wallSeconds;
    state.counters[p + "cpu_s"] = figures.cpuSeconds;
    state.counters[p + "tree_rss_peak_MiB"] =
        static_cast<double>(figures.peakTreeResidentKib) / 1024;
    state.counters[p + "tree_anon_peak_MiB"] =
        static_cast<double>(figures.peakTreeAnonymousKib) / 1024;
    state.counters[p + "largest_process_MiB"] =
        static_cast<double>(figures.largestProcessKib) / 1024;
    state.counters[p + "processes_peak"] = figures.peakProcesses;
    state.counters[p + "found"] = static_cast<double>(figures.found);
}

void printFigures(const char* name, const Figures& figures)
{
    std::printf("%-10s wall %7.2f s  cpu %7.2f s  tree rss peak %8.1f MiB  tree anon peak %8.1f "
                "MiB  largest process %7.1f MiB  processes %5d  found %zu\n",
                name, figures.wallSeconds, figures.cpuSeconds,
                static_cast<double>(figures.peakTreeResidentKib) / 1024,
                static_cast<double>(figures.peakTreeAnonymousKib) / 1024,
                static_cast<double>(figures.largestProcessKib) / 1024, figures.peakProcesses,
                figures.found);
    std::fflush(stdout);
}

void runContest(benchmark::State& state, const std::vector<Behaviour>& behaviours)
{
    Contest contest(behaviours);
    Figures program;
    Figures curl;
    for (auto _ : state) {
        program = contest.runProgram();
        curl = contest.runCurl();
        state.SetIterationTime(program.wallSeconds);
    }
    printFigures("program", program);
    printFigures("curl+xargs", curl);
    setCounters(state, "program_", program);
    setCounters(state, "curl_", curl);
    for (const auto& [key, value] : program.reported)
        state.counters["program_" + key] = value;
    state.counters["rows"] = static_cast<double>(contest.rows());
    state.counters["workers"] = WORKERS;
}

void BM_ProgramVersusCurlOnTheFarm(benchmark::State& state)
{
    runContest(state, farmBehaviours());
}
BENCHMARK(BM_ProgramVersusCurlOnTheFarm)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ThousandChecksWaitingOnSilentProxies(benchmark::State& state)
{
    runContest(state, std::vector<Behaviour>(SILENT_ROWS, Behaviour::silent()));
}
BENCHMARK(BM_ThousandChecksWaitingOnSilentProxies)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    if (argc > 1 && std::strcmp(argv[1], PROGRAM_ARGUMENT) == 0)
        return RunProgramChild(argc, argv);
    HttpClient_GlobalInit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
