#include "cli/console_program.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/cli_options.h"
#include "cli/console_events.h"
#include "cli/console_window.h"
#include "cli/list_file.h"
#include "cli/progress_line.h"
#include "verify/descriptor_budget.h"
#include "verify/import_splitter.h"
#include "verify/result_file.h"
#include "verify/run_context.h"
#include "verify/run_control.h"
#include "verify/run_session.h"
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

// The same budget as the window's start: only a hard limit that cannot carry the count refuses it.
bool threadsFitOpenFileLimit(int32_t threads, rlim_t perWorker)
{
    const WorkerBudget budget = CurrentWorkerBudget(perWorker);
    if (budget.carries(threads))
        return true;
    const std::string why = perWorker == DESCRIPTORS_PER_CHECK
                                ? ""
                                : ", as the list names proxies by host name";
    say("--threads " + std::to_string(threads) + " needs an open-file limit of at least " +
        std::to_string(DescriptorsNeededFor(threads, perWorker)) + " (" +
        std::to_string(perWorker) + " per thread" + why + ", and " +
        std::to_string(RESERVED_DESCRIPTORS) + " besides), but the limit is " +
        std::to_string(budget.openFileLimit) + "; use at most " +
        std::to_string(budget.maxWorkers) +
        " threads, or raise the hard limit (ulimit -Hn) first");
    return false;
}

class ConsoleRun {
public:
    ConsoleRun(const CliOptions& options, ConsoleEvents& events)
        : m_options(options), m_events(events), m_session(m_window),
          m_context(m_session.context()),
          m_progress(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1)
    {}

    ConsoleRun(const ConsoleRun&) = delete;
    ConsoleRun& operator=(const ConsoleRun&) = delete;

    // False, having said why, when the result file cannot be opened: a run that saves nothing
    // is of no use to a script.
    bool openResultFile()
    {
        if (OpenResultFileAt(m_context.resultFile, m_options.resultPath))
            return true;
        say("cannot open the result file \"" + m_options.resultPath + "\" for appending");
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
        const int32_t workers = StartRun(m_context, m_options.threads);
        if (workers == 0) {
            say("no worker thread could be started");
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
            sayStopping();
        endRun();
        report(stopped);
        return stopped ? EXIT_STOPPED : EXIT_RUN_COMPLETED;
    }

private:
    void prepare()
    {
        // Without a window there is no window thread to keep free: post as fast as the pool
        // takes work.
        m_context.dispatchPacingMicroseconds = 0;
        m_window.setEventServer([this](std::chrono::milliseconds limit) { serveEvents(limit); });
        m_window.setCompletionListener([this] { m_events.wake(); });
        m_started = std::chrono::steady_clock::now();
    }

    // The stop that follows (StopRun in endRun) ends every queued check unchecked and lets the
    // running ones finish.
    void sayStopping()
    {
        const int64_t running = m_window.startedCount() - m_window.checkedCount();
        m_progress.writeLine(std::string(PROGRAM_NAME) + ": stopping: queued checks end unchecked; " +
                             std::to_string(running) + " running checks finish, each within " +
                             std::to_string(LONGEST_CHECK_SECONDS) +
                             " s. Ctrl+C again ends at once, with every working proxy found saved.");
    }

    // The session's StopRun serves the events (so a second signal still ends the program) while
    // it waits.
    void endRun() { m_session.end(); }

    void serveEvents(std::chrono::milliseconds limit)
    {
        m_stopSignals += m_events.wait(limit);
        if (m_stopSignals >= 2)
            endAtOnce();
        m_progress.update(figures(), std::chrono::steady_clock::now());
    }

    // Every working proxy was written with one write() as it was found, so nothing is lost.
    [[noreturn]] void endAtOnce()
    {
        const RunFigures now = figures();
        m_progress.writeLine(std::string(PROGRAM_NAME) + ": ended at once: " +
                             std::to_string(now.working) + " working proxies found are in \"" +
                             m_options.resultPath + "\"");
        ::_exit(EXIT_STOPPED);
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
        const std::string found = std::to_string(end.working) + " working, appended to \"" +
                                  m_options.resultPath + "\"";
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
    RunSession m_session;
    RunContext& m_context;
    ProgressDisplay m_progress;
    std::chrono::steady_clock::time_point m_started;
    int64_t m_total = 0;
    rlim_t m_descriptorsPerWorker = DESCRIPTORS_PER_CHECK;
    int32_t m_stopSignals = 0;
};

// Reads and splits the list into the run's rows. False, having said why, when it is unreadable.
bool loadList(ConsoleRun& run, const std::string& path)
{
    std::variant<std::string, ReadFailure> read = ReadListFile(path);
    if (const auto* failure = std::get_if<ReadFailure>(&read)) {
        say("cannot read the proxy list \"" + path + "\": " + failure->reason);
        return false;
    }
    const std::string& bytes = std::get<std::string>(read);
    const std::vector<std::string_view> lines = SplitImportText(bytes);
    run.addRows(lines);
    return true;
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
    if (!loadList(run, options.listPath) ||
        !threadsFitOpenFileLimit(options.threads, run.descriptorsPerWorker()) ||
        !run.openResultFile())
        return EXIT_NOT_RUN;
    if (run.rowCount() == 0) {
        say("the proxy list \"" + options.listPath + "\" holds no proxy: nothing to check");
        return EXIT_RUN_COMPLETED;
    }
    HttpClient_GlobalInit();
    return run.run();
}
