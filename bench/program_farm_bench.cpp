// The program itself (the real window in a child process, with its skin, offscreen or on the X
// server that QT_QPA_PLATFORM and DISPLAY name) against local proxy farms,
// beside what a user would reach for without it: `xargs -P 1000` over `curl -x PROXY` with the
// same timeouts, grepping for the marker. The farms run in this process; both contenders are
// child processes on the same farm and list, so the CPU and memory figures are theirs alone.
//
// The farms:
//  - the farm run: 10,000 proxies, most answering at once, 300 refusing, 10 silent (the farm of
//    farm_bench), 1000 workers or 1000 concurrent curls;
//  - the silent wait: 1000 silent proxies, so that all 1000 workers (or curls) wait at once for
//    the receive timeout: the peak memory of 1000 waiting checks;
//  - the pace run: 10,000 proxies answering at once and 500 refusing, 1000 workers, so that
//    nothing but the window and the dispatcher's 1 ms per row sets the pace. Its bound is the
//    rows times the measured cost of one 1 ms sleep, plus the slowest check (from the rows'
//    tips); goals: the run within 10% of it, at most 0.1 ms of the window's thread per row, no
//    event-loop gap over 50 ms, and at least 2x curl+xargs in wall time and 10x in CPU time;
//  - the long list: 100,000 rows cycling the pace farm: no gap over 50 ms, and the resident
//    memory flat after the import (sampled every 250 ms during the run);
//  - the judge run: the pace run's rows (10,000 answering, 500 refusing) through relaying
//    proxies that come out from 127.0.0.2 and 127.0.0.3, transparent, anonymous and elite, with
//    the probe settings naming the page behind them, a judge ("NAME = value" lines) and a small
//    country and network database: every working row then shows its exit address, anonymity,
//    country and network, in a window wide enough to show every column. Its bound is the pace
//    run's plus the slowest judge fetch: the judge adds a second fetch to every working check,
//    after the probe's (whose time alone the tips tell), so the last check can end that much
//    later; the dispatcher's pace is the same, as the checks under way stay far below the
//    workers. The fetch is timed by the relays, from the connection taken to the reply passed
//    on. Goal: the run within 5% of its bound. The same farm and window without a judge and a
//    database (the four columns hidden) runs beside it for comparison.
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
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/features/probe_settings_store.h"
#include "app/program/startup.h"
#include "app/window/main_window.h"
#include "app/window/proxy_list_model.h"
#include "app/window/proxy_list_view.h"
#include "tests/app/window_test_support.h"
#include "tests/support/geo_test_database.h"
#include "tests/support/judge_servers.h"
#include "tests/support/process_memory.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "verify/run/run_context.h"
#include "web/http_client.h"

extern char** environ;

namespace {

using testbed::Behaviour;

constexpr const char* PROGRAM_ARGUMENT = "--program";
constexpr int FARM_ROWS = 10'000;
constexpr int FARM_REFUSING = 300;
constexpr int FARM_SILENT = 10;
constexpr int SILENT_ROWS = 1'000;
constexpr int PACE_ANSWERING = 10'000;
constexpr int PACE_REFUSING = 500;
constexpr int LONG_LIST_ROWS = 100'000;
constexpr int RESIDENT_SAMPLE_MILLISECONDS = 250;
constexpr int SLEEP_COST_SAMPLES = 2'000;
constexpr int WORKERS = 1'000;
constexpr auto SAMPLE_INTERVAL = std::chrono::milliseconds(100);
constexpr int TICK_MILLISECONDS = 5;
// The judge run's proxies: each of the three styles from each of the two outgoing addresses,
// this many times; the list's rows cycle them.
constexpr int RELAYS_PER_KIND = 10;
// The child's arguments: the program directory, the list and the workers; and, for a run on a
// probe of its own, its page, its judge and its database (either may be empty).
constexpr int PLAIN_CHILD_ARGUMENTS = 5;
constexpr int PROBE_CHILD_ARGUMENTS = 8;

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

// The resident memory now and then, while the window's thread serves its events.
class ResidentSampler {
  public:
    ResidentSampler()
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_largest = std::max(m_largest, testbed::ReadResidentMemory().currentKibibytes);
        });
        m_timer.start(RESIDENT_SAMPLE_MILLISECONDS);
    }
    int64_t largestKibibytes() const { return m_largest; }

  private:
    QTimer m_timer;
    int64_t m_largest = 0;
};

// The longest check of the run, from the rows' tips ("…，耗时 N 毫秒"); 0 when none tells.
int64_t slowestCheckMilliseconds(MainWindow& mainWindow)
{
    const QString took = QStringLiteral("耗时 ");
    const QAbstractItemModel& model = mainWindow.listModel();
    int64_t slowest = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString tip = model.index(row, 0).data(Qt::ToolTipRole).toString();
        const qsizetype at = tip.lastIndexOf(took);
        if (at >= 0)
            slowest = std::max<int64_t>(
                slowest, tip.mid(at + took.size()).section(QLatin1Char(' '), 0, 0).toLongLong());
    }
    return slowest;
}

// How many rows show text in each findings column, how many of them grade "未知", how many of
// those columns the view shows and how wide the window is; printed after a run on a probe of its
// own.
void printFindingsFigures(MainWindow& mainWindow)
{
    const QAbstractItemModel& model = mainWindow.listModel();
    int shown = 0;
    std::string filled;
    for (int column = EXIT_COLUMN; column < LIST_COLUMN_COUNT; ++column) {
        shown += mainWindow.超级列表框1->isColumnHidden(column) ? 0 : 1;
        int rows = 0;
        for (int row = 0; row < model.rowCount(); ++row)
            rows += model.index(row, column).data().toString().isEmpty() ? 0 : 1;
        filled += " filled_" + std::to_string(column) + "=" + std::to_string(rows);
    }
    int unknown = 0;
    for (int row = 0; row < model.rowCount(); ++row)
        unknown += model.index(row, ANONYMITY_COLUMN).data().toString() == QStringLiteral("未知");
    std::printf("findings_columns_shown=%d%s anonymity_unknown=%d window_width=%d\n", shown,
                filled.c_str(), unknown, mainWindow.width());
}

// Widens the window until the list's viewport holds every column, as a user who wants to see the
// findings does.
void showEveryColumn(MainWindow& mainWindow)
{
    ProxyListView& view = *mainWindow.超级列表框1;
    const int missing = view.horizontalHeader()->length() - view.viewport()->width() +
                        view.verticalScrollBar()->sizeHint().width();
    if (missing > 0)
        mainWindow.resize(mainWindow.width() + missing, mainWindow.height());
}

// A probe of its own for the run: `page` in place of the built-in one, `judge` and `database`
// when not empty, kept where 探测设置… keeps it, in the program directory.
std::string keepProbe(const std::string& directory, const std::string& page,
                      const std::string& judge, const std::string& database)
{
    ProbeSettings probe;
    probe.url = page;
    probe.judgeUrl = judge;
    if (!database.empty())
        probe.geoDatabases = {database};
    const std::string file = directory + "probe.conf";
    return ProbeSettingsStore(QString::fromStdString(file)).save(probe) ? file : std::string();
}

int RunProgramChild(int argc, char** argv)
{
    if (argc != PLAIN_CHILD_ARGUMENTS && argc != PROBE_CHILD_ARGUMENTS)
        return 2;
    QApplication app(argc, argv);
    const std::string list = argv[3];
    const std::string workers = argv[4];
    const bool ownProbe = argc == PROBE_CHILD_ARGUMENTS;
    ProgramOptions options;
    options.programDirectory = argv[2];
    if (ownProbe) {
        options.probeSettingsFile = keepProbe(argv[2], argv[5], argv[6], argv[7]);
        if (options.probeSettingsFile.empty())
            return 2;
    }
    options.onShown = [list, workers, ownProbe](RunContext& context, MainWindow& mainWindow) {
        if (ownProbe)
            showEveryColumn(mainWindow);
        const int64_t residentBefore = testbed::ReadResidentMemory().currentKibibytes;
        rusage before{};
        rusage windowBefore{};
        getrusage(RUSAGE_SELF, &before);
        getrusage(RUSAGE_THREAD, &windowBefore);
        LoopGapMeter gaps;
        ImportAndStart(context, mainWindow, list, workers);
        const auto started = std::chrono::steady_clock::now();
        const int64_t residentAfterImport = testbed::ReadResidentMemory().currentKibibytes;
        ResidentSampler resident;
        context.view->waitServing([] { return WiredWindow::completionBox() != nullptr; });
        const double runWall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        rusage after{};
        rusage windowAfter{};
        getrusage(RUSAGE_SELF, &after);
        getrusage(RUSAGE_THREAD, &windowAfter);
        std::printf("run_wall_s=%.3f run_cpu_s=%.3f window_thread_cpu_s=%.3f loop_gap_ms=%.1f "
                    "resident_before_kib=%lld resident_peak_kib=%lld "
                    "resident_after_import_kib=%lld resident_run_largest_kib=%lld "
                    "resident_end_kib=%lld slowest_check_ms=%lld rows_shown=%d\n",
                    runWall, cpuSeconds(after) - cpuSeconds(before),
                    cpuSeconds(windowAfter) - cpuSeconds(windowBefore), gaps.longestMilliseconds(),
                    static_cast<long long>(residentBefore),
                    static_cast<long long>(testbed::ReadResidentMemory().peakKibibytes),
                    static_cast<long long>(residentAfterImport),
                    static_cast<long long>(resident.largestKibibytes()),
                    static_cast<long long>(testbed::ReadResidentMemory().currentKibibytes),
                    static_cast<long long>(slowestCheckMilliseconds(mainWindow)),
                    mainWindow.listModel().rowCount());
        if (ownProbe)
            printFindingsFigures(mainWindow);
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

// One of the figures the program reported; 0 when it reported none by that name.
double reportedFigure(const Figures& figures, const std::string& key)
{
    const auto found = figures.reported.find(key);
    return found == figures.reported.end() ? 0.0 : found->second;
}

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

// A list of a farm's proxies in both line-end forms, and the two contenders on it.
class Contest {
  public:
    // `rows` lines, cycling `proxies`; 0 for each proxy once.
    explicit Contest(const std::vector<std::string>& proxies, std::size_t rows = 0)
    {
        std::string crlf;
        std::string lf;
        m_rows = rows == 0 ? proxies.size() : rows;
        for (std::size_t row = 0; row < m_rows; ++row) {
            const std::string& proxy = proxies[row % proxies.size()];
            crlf += proxy + "\r\n";
            lf += proxy + "\n";
        }
        m_list = m_scratch.write("list.txt", crlf);
        (void)m_scratch.write("list-lf.txt", lf);
    }

    std::size_t rows() const { return m_rows; }

    // `probe`: nothing for the built-in probe, or the page, the judge and the database of a
    // probe of the run's own.
    Figures runProgram(const std::vector<std::string>& probe = {})
    {
        const std::string directory = m_scratch.path().string() + "/";
        std::vector<std::string> words = {"/proc/self/exe", PROGRAM_ARGUMENT, directory, m_list,
                                          std::to_string(WORKERS)};
        words.insert(words.end(), probe.begin(), probe.end());
        return runMeasured(words, directory, directory + RESULT_FILE_NAME);
    }

    Figures runCurl()
    {
        const std::string directory = m_scratch.path().string() + "/";
        return runMeasured(curlWords(WORKERS), directory, directory + "curl.txt");
    }

  private:
    testbed::ScratchDirectory m_scratch;
    std::string m_list;
    std::size_t m_rows = 0;
};

// The places 0 to `count` - 1 in the farms' one shuffled order: the first of them take the
// proxies that do not answer.
std::vector<std::size_t> shuffledPlaces(std::size_t count)
{
    std::vector<std::size_t> places(count);
    for (std::size_t i = 0; i < count; ++i)
        places[i] = i;
    std::shuffle(places.begin(), places.end(), std::mt19937(20240601));
    return places;
}

std::vector<Behaviour> farmBehaviours()
{
    std::vector<Behaviour> behaviours(FARM_ROWS, Behaviour::workingProxy());
    const std::vector<std::size_t> places = shuffledPlaces(behaviours.size());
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

// The program on a farm (`rows` lines cycling it, 0 for each proxy once), and curl+xargs on the
// same list when `withCurl`; returns the program's figures.
Figures runContest(benchmark::State& state, const std::vector<Behaviour>& behaviours,
                   bool withCurl = true, std::size_t rows = 0)
{
    const testbed::ServerFarm farm(behaviours);
    Contest contest(farm.addresses(), rows);
    Figures program;
    Figures curl;
    for (auto _ : state) {
        program = contest.runProgram();
        if (withCurl)
            curl = contest.runCurl();
        state.SetIterationTime(program.wallSeconds);
    }
    printFigures("program", program);
    setCounters(state, "program_", program);
    for (const auto& [key, value] : program.reported)
        state.counters["program_" + key] = value;
    if (withCurl) {
        printFigures("curl+xargs", curl);
        setCounters(state, "curl_", curl);
        std::printf("curl+xargs / program: wall %.1fx, CPU %.1fx\n",
                    curl.wallSeconds / program.wallSeconds, curl.cpuSeconds / program.cpuSeconds);
    }
    state.counters["rows"] = static_cast<double>(contest.rows());
    state.counters["workers"] = WORKERS;
    return program;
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

// What one 1 ms sleep really costs on this machine, in milliseconds: the dispatcher's pace.
double sleepCostMilliseconds()
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < SLEEP_COST_SAMPLES; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count() /
           SLEEP_COST_SAMPLES;
}

std::vector<Behaviour> paceBehaviours()
{
    std::vector<Behaviour> behaviours(PACE_ANSWERING + PACE_REFUSING, Behaviour::workingProxy());
    const std::vector<std::size_t> places = shuffledPlaces(behaviours.size());
    for (int i = 0; i < PACE_REFUSING; ++i)
        behaviours[places[i]] = Behaviour::refuse();
    return behaviours;
}

const char* platformName()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return platform && *platform ? platform : "offscreen";
}

// The window's own figures of one run, and its bound; `judgeMilliseconds`, when given, is the
// slowest judge fetch of the run, which the last check may add to the probe's time.
void reportPace(benchmark::State& state, const Figures& program, std::size_t rows,
                std::optional<double> judgeMilliseconds = std::nullopt)
{
    const auto figure = [&](const char* key) { return reportedFigure(program, key); };
    const double sleepCost = sleepCostMilliseconds();
    const double bound = static_cast<double>(rows) * sleepCost / 1000 +
                         (figure("slowest_check_ms") + judgeMilliseconds.value_or(0)) / 1000;
    const double perRow = 1000 * figure("window_thread_cpu_s") / static_cast<double>(rows);
    const std::string judgeTerm =
        judgeMilliseconds
            ? " + slowest judge fetch " + std::to_string(std::lround(*judgeMilliseconds)) + " ms"
            : std::string();
    std::printf("%s: %zu rows  run %.2f s  bound %.2f s (%zu x %.3f ms + slowest check %.0f ms%s)"
                "  run/bound %.2f  window thread %.3f ms CPU per row  longest loop gap %.1f ms\n",
                platformName(), rows, figure("run_wall_s"), bound, rows, sleepCost,
                figure("slowest_check_ms"), judgeTerm.c_str(), figure("run_wall_s") / bound, perRow,
                figure("loop_gap_ms"));
    std::printf("%s: resident after the import %.1f MiB, largest during the run %.1f MiB, at "
                "the end %.1f MiB\n",
                platformName(), figure("resident_after_import_kib") / 1024,
                figure("resident_run_largest_kib") / 1024, figure("resident_end_kib") / 1024);
    state.counters["sleep_cost_ms"] = sleepCost;
    state.counters["bound_s"] = bound;
    if (judgeMilliseconds)
        state.counters["slowest_judge_fetch_ms"] = *judgeMilliseconds;
    state.counters["window_thread_cpu_per_row_ms"] = perRow;
    std::fflush(stdout);
}

void BM_WindowKeepsPaceOnTheFarm(benchmark::State& state)
{
    const Figures program = runContest(state, paceBehaviours());
    reportPace(state, program, static_cast<std::size_t>(state.counters["rows"].value));
}
BENCHMARK(BM_WindowKeepsPaceOnTheFarm)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_HundredThousandRowsCyclingTheFarm(benchmark::State& state)
{
    const Figures program = runContest(state, paceBehaviours(), false, LONG_LIST_ROWS);
    reportPace(state, program, LONG_LIST_ROWS);
}
BENCHMARK(BM_HundredThousandRowsCyclingTheFarm)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The judge run's farm: the page behind the proxies, the judge, relaying proxies of every style
// from both outgoing addresses, refusing proxies, and the database that names the two addresses'
// countries and networks.
class JudgeFarm {
  public:
    JudgeFarm()
    {
        for (const RelayStyle style :
             {RelayStyle::Transparent, RelayStyle::Anonymous, RelayStyle::Elite}) {
            for (const char* outgoing : {"127.0.0.2", "127.0.0.3"}) {
                for (int i = 0; i < RELAYS_PER_KIND; ++i)
                    m_relays.push_back(std::make_unique<testbed::RelayProxy>(style, outgoing));
            }
        }
    }

    // The pace run's rows: the refusing ones where the pace farm has them, the relays cycled
    // over the others.
    std::vector<std::string> proxies() const
    {
        const std::vector<std::string> refusing = m_refusing.addresses();
        std::vector<std::string> proxies(PACE_ANSWERING + PACE_REFUSING);
        const std::vector<std::size_t> places = shuffledPlaces(proxies.size());
        std::size_t relayed = 0;
        for (std::size_t i = 0; i < places.size(); ++i) {
            proxies[places[i]] =
                i < PACE_REFUSING ? refusing[i] : m_relays[relayed++ % m_relays.size()]->address();
        }
        return proxies;
    }

    // The child's probe words: the page; the judge and the database, or two empty words.
    std::vector<std::string> probe(bool withJudge) const
    {
        return {m_page.url("/"), withJudge ? m_judge.url() : std::string(),
                withJudge ? m_database : std::string()};
    }

    // The longest judge fetch any relay carried, in milliseconds.
    double slowestJudgeFetchMilliseconds() const
    {
        std::chrono::microseconds slowest{0};
        for (const auto& relay : m_relays)
            slowest = std::max(slowest, relay->longestRelayTo(m_judge.address()));
        return static_cast<double>(slowest.count()) / 1000;
    }

    int judgeRequests() const { return m_judge.requests(); }

  private:
    using RelayStyle = testbed::RelayStyle;
    testbed::ScratchDirectory m_scratch;
    testbed::ScriptedServer m_page{Behaviour::workingProxy()};
    testbed::EchoJudge m_judge{testbed::JudgeForm::CgiLines};
    std::vector<std::unique_ptr<testbed::RelayProxy>> m_relays;
    testbed::ServerFarm m_refusing{static_cast<std::size_t>(PACE_REFUSING), Behaviour::refuse()};
    std::string m_database = MakeGeoDatabase(m_scratch, testbed::GeoLayout::MaxMind);
};

// Argument 1: with the judge and the database, the four columns shown and filled; 0: the same
// farm, page and window without them, the columns hidden.
void BM_WindowKeepsPaceWithTheJudgeColumns(benchmark::State& state)
{
    const bool withJudge = state.range(0) != 0;
    const JudgeFarm farm;
    Contest contest(farm.proxies());
    Figures program;
    for (auto _ : state) {
        program = contest.runProgram(farm.probe(withJudge));
        state.SetIterationTime(program.wallSeconds);
    }
    printFigures(withJudge ? "judge" : "no judge", program);
    setCounters(state, "program_", program);
    for (const auto& [key, value] : program.reported)
        state.counters["program_" + key] = value;
    const auto reported = [&](const std::string& key) { return reportedFigure(program, key); };
    if (withJudge) {
        std::printf(
            "%s: findings columns shown %.0f of 4 in a window %.0f px wide; rows filled: "
            "出口地址 %.0f, 匿名度 %.0f (未知 %.0f), 国家 %.0f, 网络 %.0f; judge requests %d\n",
            platformName(), reported("findings_columns_shown"), reported("window_width"),
            reported("filled_" + std::to_string(EXIT_COLUMN)),
            reported("filled_" + std::to_string(ANONYMITY_COLUMN)), reported("anonymity_unknown"),
            reported("filled_" + std::to_string(COUNTRY_COLUMN)),
            reported("filled_" + std::to_string(NETWORK_COLUMN)), farm.judgeRequests());
    }
    state.counters["rows"] = static_cast<double>(contest.rows());
    state.counters["workers"] = WORKERS;
    reportPace(state, program, contest.rows(),
               withJudge ? std::optional(farm.slowestJudgeFetchMilliseconds()) : std::nullopt);
}
BENCHMARK(BM_WindowKeepsPaceWithTheJudgeColumns)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen unless the caller names a platform (bench/run also runs it under Xvfb).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    if (argc > 1 && std::strcmp(argv[1], PROGRAM_ARGUMENT) == 0)
        return RunProgramChild(argc, argv);
    HttpClient_GlobalInit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
