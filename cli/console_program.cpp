#include "cli/console_program.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <mutex>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/cli_options.h"
#include "cli/console_events.h"
#include "cli/console_window.h"
#include "cli/descriptor_budget.h"
#include "cli/list_file.h"
#include "cli/progress_line.h"
#include "pool/thread_pool.h"
#include "verify/check_task.h"
#include "verify/dispatcher.h"
#include "verify/import_splitter.h"
#include "verify/open_file_limit.h"
#include "verify/result_file.h"
#include "verify/run_context.h"
#include "verify/run_control.h"
#include "web/http_client.h"

namespace {

constexpr const char* PROGRAM_NAME = "proxyverify-cli";
// The main loop's longest wait: the progress line's pace on a terminal.
constexpr auto LOOP_TICK = std::chrono::milliseconds(100);
// A stop lets the running checks end; none lasts longer than the client's cap on one request.
constexpr int32_t LONGEST_CHECK_SECONDS = MAX_SEND_MILLISECONDS / 1000;

void say(const std::string& line)
{
    const std::string bytes = std::string(PROGRAM_NAME) + ": " + line + "\n";
    (void)::write(STDERR_FILENO, bytes.data(), bytes.size());
}

int usageError(const std::string& message)
{
    say(message);
    const std::string usage = UsageText();
    (void)::write(STDERR_FILENO, usage.data(), usage.size());
    return EXIT_NOT_RUN;
}

// Raises the soft limit as far as it goes first, so only a hard limit refuses a count.
bool threadsFitOpenFileLimit(int32_t threads, rlim_t perWorker)
{
    (void)RaiseOpenFileLimit();
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || threads <= MaxWorkersFor(limit.rlim_cur, perWorker))
        return true;
    const std::string why = perWorker == DESCRIPTORS_PER_CHECK
                                ? ""
                                : ", as the list names proxies by host name";
    say("--threads " + std::to_string(threads) + " needs an open-file limit of at least " +
        std::to_string(DescriptorsNeededFor(threads, perWorker)) + " (" +
        std::to_string(perWorker) + " per thread" + why + ", and " +
        std::to_string(RESERVED_DESCRIPTORS) + " besides), but the limit is " +
        std::to_string(limit.rlim_cur) + "; use at most " +
        std::to_string(MaxWorkersFor(limit.rlim_cur, perWorker)) +
        " threads, or raise the hard limit (ulimit -Hn) first");
    return false;
}

// The splitter takes only CR LF as a line end, as the window's import does. A list written with
// LF alone therefore comes out as one long entry: say so rather than check it silently.
void warnAboutBareLineFeeds(const std::vector<std::string_view>& lines)
{
    const auto joined = std::count_if(lines.begin(), lines.end(), [](std::string_view line) {
        return line.find('\n') != std::string_view::npos;
    });
    if (joined > 0) {
        say("warning: lines of the list are split at CR LF only; " + std::to_string(joined) +
            " of its " + std::to_string(lines.size()) +
            " entries hold a line feed without CR and are checked as one proxy each");
    }
}

class ConsoleRun {
public:
    ConsoleRun(const CliOptions& options, ConsoleEvents& events)
        : m_options(options), m_events(events), m_context(m_window),
          m_progress(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1)
    {}

    ConsoleRun(const ConsoleRun&) = delete;
    ConsoleRun& operator=(const ConsoleRun&) = delete;

    // False, having said why, when the result file cannot be opened: a run that saves nothing
    // is of no use to a script.
    bool openResultFile()
    {
        std::string whyNot;
        if (OpenResultFileAt(m_context.resultFile, m_options.resultPath, &whyNot))
            return true;
        say("cannot open the result file \"" + m_options.resultPath + "\" for appending: " +
            whyNot);
        return false;
    }

    void addRows(const std::vector<std::string_view>& lines)
    {
        m_window.addRows(lines);
        m_total = static_cast<int64_t>(lines.size());
        m_descriptorsPerWorker = DescriptorsPerWorker(lines);
    }

    [[nodiscard]] int64_t rowCount() const { return m_total; }
    [[nodiscard]] rlim_t descriptorsPerWorker() const { return m_descriptorsPerWorker; }

    int run()
    {
        prepare();
        StartStopClicked(m_context);
        const int32_t workers = runningWorkers();
        if (workers == 0) {
            say("the run could not start: the system would not make the threads it needs; "
                "use fewer threads, or end other programs first");
            endRun();
            return EXIT_NOT_RUN;
        }
        if (workers < m_options.threads) {
            say("only " + std::to_string(workers) + " of " + std::to_string(m_options.threads) +
                " worker threads could be started; checking with those");
        }
        while (!m_window.runAnnounced() && m_stopSignals == 0)
            serveEvents(LOOP_TICK);
        const bool stopped = !m_window.runAnnounced();
        if (stopped)
            holdQueuedChecks();
        endRun();
        report(stopped);
        if (savedFigures().unsaved() > 0)
            return EXIT_NOT_ALL_SAVED;
        return stopped ? EXIT_STOPPED : EXIT_RUN_COMPLETED;
    }

private:
    void prepare()
    {
        // Without a window there is no window thread to keep free: post as fast as the pool
        // takes work.
        m_context.dispatchPacingMicroseconds = 0;
        m_window.setThreadCountText(std::to_string(m_options.threads));
        m_window.setEventServer([this](std::chrono::milliseconds limit) { serveEvents(limit); });
        m_window.setCompletionListener([this] { m_events.wake(); });
        SetActiveRunContext(&m_context);
        m_started = std::chrono::steady_clock::now();
    }

    // The started pool's worker count (a create on a pool that is not Closed starts nothing and
    // tells its count), 0 when no pool could be made.
    int32_t runningWorkers()
    {
        ThreadPool& pool = m_context.state.pool;
        if (ThreadPool_State(pool) != static_cast<int32_t>(PoolState::Normal))
            return 0;
        return ThreadPool_Create(pool, m_options.threads);
    }

    // A check that begins while the run is paused waits at its start, and one held there when a
    // stop begins ends without a check; so pausing first and then stopping makes every queued
    // check end unchecked while the running ones finish.
    void holdQueuedChecks()
    {
        m_context.state.paused.store(1);
        const int64_t running = m_window.startedCount() - m_window.checkedCount();
        m_progress.writeLine(std::string(PROGRAM_NAME) + ": stopping: queued checks end unchecked; " +
                             std::to_string(running) + " running checks finish, each within " +
                             std::to_string(LONGEST_CHECK_SECONDS) +
                             " s. Ctrl+C again ends at once, with every working proxy found saved.");
    }

    // StopRun serves the events (so a second signal still ends the program) while it waits.
    void endRun()
    {
        StopRun(m_context);
        WaitForDispatchers(m_context.state);
        SetActiveRunContext(nullptr);
    }

    void serveEvents(std::chrono::milliseconds limit)
    {
        m_stopSignals += m_events.wait(limit);
        if (m_stopSignals >= 2)
            endAtOnce();
        warnOfFirstSaveFailure();
        m_progress.update(figures(), std::chrono::steady_clock::now());
    }

    struct SavedFigures {
        int32_t found = 0;
        int32_t saved = 0;
        int error = 0;
        [[nodiscard]] int32_t unsaved() const { return found - saved; }
    };

    [[nodiscard]] SavedFigures savedFigures()
    {
        ResultFile& resultFile = m_context.resultFile;
        std::lock_guard lock(resultFile.recordLock);
        return {resultFile.availableCount, resultFile.savedCount, resultFile.lastSaveError};
    }

    // Said the moment it happens: a script watching stderr learns that the file is short.
    void warnOfFirstSaveFailure()
    {
        if (m_saveFailureTold)
            return;
        const SavedFigures saved = savedFigures();
        if (saved.unsaved() == 0)
            return;
        m_saveFailureTold = true;
        m_progress.writeLine(std::string(PROGRAM_NAME) + ": error: cannot save working proxies to \"" +
                             m_options.resultPath + "\": " + std::strerror(saved.error) +
                             "; they are still counted, and the exit status will be " +
                             std::to_string(EXIT_NOT_ALL_SAVED));
    }

    // What the result file holds of the working proxies found, for the last line.
    std::string savedText()
    {
        const SavedFigures saved = savedFigures();
        std::string text = std::to_string(saved.saved) + " appended to \"" + m_options.resultPath + "\"";
        if (saved.unsaved() > 0)
            text += ", " + std::to_string(saved.unsaved()) + " could not be saved (" +
                    std::strerror(saved.error) + ")";
        return text;
    }

    // Every working proxy was written whole as it was found, so nothing saved is lost.
    [[noreturn]] void endAtOnce()
    {
        const RunFigures now = figures();
        m_progress.writeLine(std::string(PROGRAM_NAME) + ": ended at once: " +
                             std::to_string(now.working) + " working proxies found, " +
                             savedText());
        ::_exit(savedFigures().unsaved() > 0 ? EXIT_NOT_ALL_SAVED : EXIT_STOPPED);
    }

    [[nodiscard]] RunFigures figures() const
    {
        RunFigures figures;
        figures.total = m_total;
        figures.checked = m_window.checkedCount();
        figures.working = m_window.workingCount();
        figures.elapsed = std::chrono::steady_clock::now() - m_started;
        return figures;
    }

    void report(bool stopped)
    {
        const RunFigures end = figures();
        const std::string took =
            FormatDuration(std::chrono::duration_cast<std::chrono::seconds>(end.elapsed));
        const std::string found = std::to_string(end.working) + " working, " + savedText();
        if (!stopped) {
            m_progress.writeLine(std::string(PROGRAM_NAME) + ": done: " +
                                 std::to_string(end.checked) + " proxies checked in " + took +
                                 ", " + found);
            return;
        }
        m_progress.writeLine(std::string(PROGRAM_NAME) + ": stopped: " +
                             std::to_string(end.checked) + " of " + std::to_string(end.total) +
                             " proxies checked in " + took + ", " + found + "; " +
                             std::to_string(end.total - end.checked) + " not checked");
    }

    const CliOptions& m_options;
    ConsoleEvents& m_events;
    ConsoleWindow m_window;
    RunContext m_context;
    ProgressDisplay m_progress;
    std::chrono::steady_clock::time_point m_started;
    int64_t m_total = 0;
    rlim_t m_descriptorsPerWorker = DESCRIPTORS_PER_CHECK;
    int32_t m_stopSignals = 0;
    bool m_saveFailureTold = false;
};

// Reads and splits the list into the run's rows, staying responsive to a stop signal while a
// FIFO or standard input is slow to come. Nothing, or the exit status when the program must end,
// having said why.
std::optional<int> loadList(ConsoleRun& run, ConsoleEvents& events, const std::string& path)
{
    const std::string shownPath = path == STANDARD_INPUT_LIST ? "standard input" : "\"" + path + "\"";
    try {
        std::variant<std::string, ReadFailure> read =
            ReadListFile(path, [&events](int fd) { return events.waitForInput(fd); });
        if (const auto* failure = std::get_if<ReadFailure>(&read)) {
            say("cannot read the proxy list " + shownPath + ": " + failure->reason);
            return failure->stopped ? EXIT_STOPPED : EXIT_NOT_RUN;
        }
        const std::string& bytes = std::get<std::string>(read);
        const std::vector<std::string_view> lines = SplitImportText(bytes);
        warnAboutBareLineFeeds(lines);
        run.addRows(lines);
    } catch (const std::bad_alloc&) {
        say("cannot take the proxy list " + shownPath + ": it is larger than the memory can hold");
        return EXIT_NOT_RUN;
    }
    return std::nullopt;
}

} // namespace

int RunConsoleProgram(const std::vector<std::string>& arguments)
{
    // First, while this is the only thread: every thread started later inherits the mask.
    ConsoleEvents events;
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (std::holds_alternative<HelpRequested>(parsed)) {
        const std::string usage = UsageText();
        (void)::write(STDOUT_FILENO, usage.data(), usage.size());
        return EXIT_RUN_COMPLETED;
    }
    if (const auto* error = std::get_if<UsageError>(&parsed))
        return usageError(error->message);
    const CliOptions& options = std::get<CliOptions>(parsed);
    if (!events.valid()) {
        say("cannot set up the handling of Ctrl+C");
        return EXIT_NOT_RUN;
    }
    ConsoleRun run(options, events);
    if (const std::optional<int> ended = loadList(run, events, options.listPath))
        return *ended;
    if (!threadsFitOpenFileLimit(options.threads, run.descriptorsPerWorker()) ||
        !run.openResultFile())
        return EXIT_NOT_RUN;
    if (run.rowCount() == 0) {
        say("the proxy list \"" + options.listPath + "\" holds no proxy: nothing to check");
        return EXIT_RUN_COMPLETED;
    }
    HttpClient_GlobalInit();
    return run.run();
}
