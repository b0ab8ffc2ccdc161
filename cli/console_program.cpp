#include "cli/console_program.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "cli/check_record.h"
#include "cli/cli_options.h"
#include "cli/console_events.h"
#include "cli/console_feed.h"
#include "cli/console_window.h"
#include "cli/list_feed.h"
#include "cli/list_file.h"
#include "cli/progress_line.h"
#include "cli/record_filter.h"
#include "cli/result_output.h"
#include "verify/check/check_reason.h"
#include "verify/check/geo_database.h"
#include "verify/files/file_size_signal.h"
#include "verify/files/result_file.h"
#include "verify/files/standard_descriptors.h"
#include "verify/run/descriptor_budget.h"
#include "verify/run/run_context.h"
#include "verify/run/run_control.h"
#include "verify/run/run_progress.h"
#include "verify/run/run_session.h"
#include "verify/run/transfer_checks.h"
#include "verify/text/message_echo.h"
#include "web/http_client.h"

namespace {

constexpr const char* PROGRAM_NAME = "proxyverify-cli";
// The main loop's longest wait: the progress line's pace on a terminal.
constexpr auto LOOP_TICK = std::chrono::milliseconds(100);

void say(const std::string& line)
{
    const std::string bytes = std::string(PROGRAM_NAME) + ": " + line + "\n";
    (void)::write(STDERR_FILENO, bytes.data(), bytes.size());
}

int usageError(const std::string& message)
{
    say(message);
    const std::string hint = std::string("Try '") + PROGRAM_NAME + " --help'.\n";
    (void)::write(STDERR_FILENO, hint.data(), hint.size());
    return EXIT_USAGE;
}

// --help and --version: an answer that cannot be written (standard output full or closed) is no
// answer, and ends with EXIT_NOT_RUN.
int answer(const std::string& text)
{
    const int error = WriteStandardOutput(text);
    if (error == 0)
        return EXIT_RUN_COMPLETED;
    say("cannot write to standard output: " + StandardOutputFailure(error));
    return EXIT_NOT_RUN;
}

std::string whereResultsGo(const std::string& path)
{
    return path == STANDARD_STREAM_NAME ? std::string("standard output")
                                        : "\"" + MessageEcho(path) + "\"";
}

// The same budget as the window's start: only a hard limit that cannot carry the count refuses
// it. The list is read as it is checked, so whether a line names its proxy by host name (whose
// look-up takes more descriptors) is not known before: such checks are held to as many at once as
// the descriptors left over carry, beside the connects of a pass when there is one. A check on a
// transfer loop holds fewer than one on a pool thread. Nothing when the count is refused or
// leaves the pass no room (having said why).
std::optional<SpareDescriptors> descriptorsBeside(int32_t threads, bool connectFirst, bool pooled)
{
    const rlim_t perCheck = pooled ? DESCRIPTORS_PER_CHECK : DESCRIPTORS_PER_LOOP_CHECK;
    const rlim_t perLookingUpCheck =
        pooled ? DESCRIPTORS_PER_LOOKING_UP_CHECK : DESCRIPTORS_PER_LOOKING_UP_LOOP_CHECK;
    const WorkerBudget budget = CurrentWorkerBudget(perCheck);
    if (!budget.carries(threads)) {
        say("--threads " + std::to_string(threads) + " needs an open-file limit of at least " +
            std::to_string(DescriptorsNeededFor(threads, perCheck)) + " (" +
            std::to_string(perCheck) + " per check, and " + std::to_string(RESERVED_DESCRIPTORS) +
            " besides), but the limit is " + std::to_string(budget.openFileLimit) +
            "; use at most " + Counted(budget.maxWorkers, "thread", "threads") +
            ", or raise the hard limit (ulimit -Hn) first");
        return std::nullopt;
    }
    const SpareDescriptors shared =
        ShareSpareDescriptors(budget, threads, connectFirst, perLookingUpCheck);
    if (connectFirst && shared.passConnects <= 0) {
        say("--connect-first leaves no open file for its connects beside " +
            Counted(threads, "thread", "threads") + " (the limit is " +
            std::to_string(budget.openFileLimit) + "); use fewer threads");
        return std::nullopt;
    }
    return shared;
}

// How the run takes its rows: the pass's connects and the looking-up checks within what the
// open-file limit leaves beside the threads.
ConsoleFeedSettings feedSettings(const CliOptions& options, const SpareDescriptors& spare)
{
    ConsoleFeedSettings settings;
    settings.pace.checksPerSecond = options.checksPerSecond;
    if (spare.lookingUpChecks < options.threads)
        settings.pace.lookUpsAtOnce = std::max<int64_t>(spare.lookingUpChecks, 1);
    if (options.connectFirst) {
        ConnectPassSettings pass;
        pass.connectTimeoutMilliseconds = options.probe.connectTimeout;
        pass.maxSockets = static_cast<std::size_t>(spare.passConnects);
        pass.lookUpThreads = CONNECT_PASS_LOOK_UP_THREADS;
        settings.connectPass = pass;
    }
    return settings;
}

class ConsoleRun {
  public:
    ConsoleRun(const CliOptions& options, ConsoleEvents& events, ConsoleFeed& feed)
        : m_options(options), m_events(events), m_feed(feed),
          m_transferChecks(options.pooledChecks
                               ? nullptr
                               : std::make_unique<TransferChecks>(TransferLoopsForThisMachine())),
          m_session(m_window), m_context(m_session.context()),
          m_progress(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1,
                     options.resultPath != STANDARD_STREAM_NAME)
    {
        m_context.probe = options.probe;
        // The run takes the list's lines as they are read, and keeps as many of them posted as
        // there are threads to check them: its memory does not grow with the list.
        m_context.rowFeed = &feed.rows();
        m_context.feedTasksAhead = options.threads;
        // The outputs are the record of every result: the engine has no result file to write
        // to, and no failure of one to tell in a record.
        m_context.resultFileIsTheRecord = false;
        // A few threads wait for every check under way, instead of one thread each.
        m_context.transferChecks = m_transferChecks.get();
    }

    ConsoleRun(const ConsoleRun&) = delete;
    ConsoleRun& operator=(const ConsoleRun&) = delete;

    // False, having said why, when an output cannot be opened: a run that saves nothing is of
    // no use to a script. The engine's own result file stays closed: the outputs write every
    // result, in the format asked for, as its check ends.
    bool openOutputs()
    {
        const bool txt = m_options.format == ResultFormat::Txt;
        const ResultSelection selection = txt ? ResultSelection::Working : ResultSelection::All;
        if (!openOutput(m_options.resultPath, selection))
            return false;
        return m_options.failedPath.empty() ||
               openOutput(m_options.failedPath, ResultSelection::Failing);
    }

    int run()
    {
        prepare();
        const bool loopsStarted = !m_transferChecks || m_transferChecks->valid();
        const int32_t workers = loopsStarted ? StartRun(m_context, m_options.threads) : 0;
        if (workers <= 0) {
            say("the run could not start: the system would not make the threads it needs; "
                "use fewer threads, or end other programs first");
            endRun();
            return EXIT_NOT_RUN;
        }
        if (workers < m_options.threads) {
            say("only " + std::to_string(workers) + " of " + std::to_string(m_options.threads) +
                " worker threads could be started; checking with those");
        }
        while (!runCompleted() && !stopAsked())
            serveEvents(LOOP_TICK);
        const bool stopped = !runCompleted();
        if (stopped)
            sayStopping();
        endRun();
        m_feed.stop(); // after the run: its dispatcher takes no more rows
        // The last records may have met the closed pipe after the loop.
        noticeClosedStandardOutput();
        warnOfLockPassedOver();
        warnOfUnknownOwnAddress();
        report(stopped);
        if (!m_feed.list().failure().empty())
            return EXIT_LIST_CUT_SHORT;
        if (unsavedCount() > 0)
            return EXIT_NOT_ALL_SAVED;
        if (m_outputClosed)
            return EXIT_OUTPUT_CLOSED;
        return stopped ? EXIT_STOPPED : EXIT_RUN_COMPLETED;
    }

  private:
    [[nodiscard]] const RunProgress& progress() const { return m_context.state.progress; }
    [[nodiscard]] bool runCompleted() const { return progress().phase() == RunPhase::Finished; }

    void prepare()
    {
        // Without a window there is no window thread to keep free: post as fast as the pool
        // takes work.
        m_context.dispatchPacingMicroseconds = 0;
        m_window.setEventServer([this](std::chrono::milliseconds limit) { serveEvents(limit); });
        m_window.setCompletionListener([this] { m_events.wake(); });
        m_context.checkFinished = [this](const CheckReport& report) {
            m_feed.checkEnded(report.proxy);
            const RecordStamp stamp = StampNow();
            // The failing proxies' output has no grade or country to filter by.
            const bool kept = PassesFilters(report, m_options);
            for (const std::unique_ptr<ResultOutput>& output : m_outputs) {
                if (!kept && output->selection() != ResultSelection::Failing)
                    continue;
                output->take(report, stamp);
                // The main thread stops the run at once, not at its next tick.
                if (isClosedStandardOutput(*output))
                    m_events.wake();
            }
        };
        m_started = std::chrono::steady_clock::now();
    }

    // The stop that follows (StopRun in endRun) ends every queued check unchecked and cuts off the
    // running ones; a running check whose reply is already whole still writes its record.
    void sayStopping()
    {
        const int64_t running = progress().snapshot(m_context.probe).underWay;
        m_progress.writeLine(std::string(PROGRAM_NAME) +
                             ": stopping: queued checks end unchecked; " +
                             Counted(running, "running check is", "running checks are") +
                             " cut off and counted as unchecked. Ctrl+C again ends at once, with "
                             "every result found saved.");
    }

    // The session's StopRun serves the events (so a second signal still ends the program) while
    // it waits.
    void endRun() { m_session.end(); }

    void serveEvents(std::chrono::milliseconds limit)
    {
        m_stopSignals += m_events.wait(limit);
        // A closed standard output stopped the run as a first Ctrl+C would.
        if (m_stopSignals + (m_outputClosed ? 1 : 0) >= 2)
            endAtOnce();
        noticeClosedStandardOutput();
        warnOfFirstSaveFailure();
        warnOfLockPassedOver();
        warnOfUnknownOwnAddress();
        const auto now = std::chrono::steady_clock::now();
        m_progress.update(progress().snapshot(m_context.probe, now), m_feed.allGiven(), now);
    }

    // A stop signal, or nothing reads the results any more.
    [[nodiscard]] bool stopAsked() const { return m_stopSignals > 0 || m_outputClosed; }

    // Results on standard output whose reader has gone (`| head -1` has what it wanted): the
    // rest of the list would be checked for nobody.
    [[nodiscard]] static bool isClosedStandardOutput(const ResultOutput& output)
    {
        return output.path() == STANDARD_STREAM_NAME && output.readerGone();
    }

    // Also before a write meets it: a list whose later checks all fail would otherwise be
    // checked to its end for a reader that left at its first line.
    void noticeClosedStandardOutput()
    {
        if (m_outputClosed)
            return;
        for (const std::unique_ptr<ResultOutput>& output : m_outputs) {
            if (output->path() == STANDARD_STREAM_NAME)
                output->lookForGoneReader();
            if (!isClosedStandardOutput(*output))
                continue;
            m_outputClosed = true;
            m_progress.writeLine(std::string(PROGRAM_NAME) +
                                 ": standard output was closed: the run stops, and the exit "
                                 "status will be " +
                                 std::to_string(EXIT_OUTPUT_CLOSED));
            return;
        }
    }

    // Results lost to failed writes, over every output but a standard output that nothing reads
    // any more: what it loses, its reader did not want.
    [[nodiscard]] int64_t unsavedCount() const
    {
        int64_t lost = 0;
        for (const std::unique_ptr<ResultOutput>& output : m_outputs) {
            if (!isClosedStandardOutput(*output))
                lost += output->failedCount();
        }
        return lost;
    }

    // ", 2 could not be saved", for the last line; empty when nothing was lost.
    [[nodiscard]] std::string unsavedText() const
    {
        const int64_t lost = unsavedCount();
        return lost == 0 ? std::string() : ", " + std::to_string(lost) + " could not be saved";
    }

    // Said the moment it happens: a script watching stderr learns that an output is short.
    void warnOfFirstSaveFailure()
    {
        if (m_saveFailureTold)
            return;
        for (const std::unique_ptr<ResultOutput>& output : m_outputs) {
            const std::string failure = output->writeFailure();
            if (failure.empty() || isClosedStandardOutput(*output))
                continue;
            m_saveFailureTold = true;
            m_progress.writeLine(std::string(PROGRAM_NAME) + ": error: cannot save results to " +
                                 whereResultsGo(output->path()) + ": " + failure +
                                 "; they are still counted, and the exit status will be " +
                                 std::to_string(EXIT_NOT_ALL_SAVED));
            return;
        }
    }

    // Said once, when it first happens: results no longer wait for a lock another program keeps.
    void warnOfLockPassedOver()
    {
        if (m_context.state.lockPatience.takeNotice())
            m_progress.writeLine(std::string(PROGRAM_NAME) +
                                 ": another program holds the lock of an output file; results "
                                 "are written whole without waiting for it from now on");
    }

    // Once a run: without the own address, the judge grades nothing.
    void warnOfUnknownOwnAddress()
    {
        if (m_ownAddressTold)
            return;
        const std::optional<HttpOutcome> failure = m_context.inquiry.ownAddressFailure();
        if (!failure)
            return;
        m_ownAddressTold = true;
        const std::string why =
            failure->kind == HttpOutcomeKind::Replied
                ? std::string("its reply named no client address")
                : std::string("fetching it without a proxy ended in ") + OutcomeCode(*failure);
        m_progress.writeLine(std::string(PROGRAM_NAME) +
                             ": the own address is unknown, as the judge could not tell it (" +
                             why + "): every anonymity is unknown; --own-address gives it");
    }

    // Every working proxy was written whole as it was found, so nothing saved is lost.
    [[noreturn]] void endAtOnce()
    {
        const RunCounts now = progress().counts();
        m_progress.writeLine(std::string(PROGRAM_NAME) +
                             ": ended at once: " + Counted(now.finished, "result", "results") +
                             " (" + Counted(now.working, "working proxy", "working proxies") +
                             ") written to " + whereResultsGo(m_options.resultPath) +
                             unsavedText());
        ::_exit(unsavedCount() > 0 ? EXIT_NOT_ALL_SAVED : EXIT_STOPPED);
    }

    bool openOutput(const std::string& path, ResultSelection selection)
    {
        auto opened =
            ResultOutput::Open(path, m_options.format, selection, m_context.state.lockPatience);
        if (auto* output = std::get_if<std::unique_ptr<ResultOutput>>(&opened)) {
            m_outputs.push_back(std::move(*output));
            return true;
        }
        say("cannot open " + whereResultsGo(path) +
            " for appending: " + std::get<std::string>(opened));
        return false;
    }

    void reportWriteFailures()
    {
        for (const std::unique_ptr<ResultOutput>& output : m_outputs) {
            const std::string failure = output->writeFailure();
            if (!failure.empty() && !isClosedStandardOutput(*output))
                say("writing to " + whereResultsGo(output->path()) + " failed: " + failure +
                    "; some results are missing there");
        }
    }

    void report(bool stopped)
    {
        reportWriteFailures();
        const ListFeed& list = m_feed.list();
        if (m_options.tidy)
            say("tidied the list: " +
                Counted(list.tidyDropped(), "blank or comment line", "blank or comment lines") +
                " dropped, " + Counted(list.tidyRewritten(), "line", "lines") +
                " cut down to the proxy");
        const std::string cutShort = list.failure();
        if (!cutShort.empty())
            say("the proxy list could not be read to its end: " + cutShort + "; the lines after " +
                std::to_string(list.linesRead()) + " were not checked");
        const RunCounts end = progress().counts();
        const std::string took = FormatDuration(std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::steady_clock::now() - m_started));
        const std::string found = std::to_string(end.working) + " working, written to " +
                                  whereResultsGo(m_options.resultPath) + unsavedText();
        if (!stopped) {
            m_progress.writeLine(std::string(PROGRAM_NAME) +
                                 ": done: " + Counted(end.finished, "proxy", "proxies") +
                                 " checked in " + took + ", " + found);
            return;
        }
        // The list may not have been read to its end: what is left of it is not counted then.
        const int64_t total = list.fedCount();
        const std::string checked = list.allFed() ? std::to_string(end.finished) + " of " +
                                                        Counted(total, "proxy", "proxies")
                                                  : Counted(end.finished, "proxy", "proxies");
        const std::string rest = list.allFed()
                                     ? std::to_string(total - end.finished) + " not checked"
                                     : "the rest of the list not checked";
        m_progress.writeLine(std::string(PROGRAM_NAME) + ": stopped: " + checked + " checked in " +
                             took + ", " + found + "; " + rest);
    }

    const CliOptions& m_options;
    ConsoleEvents& m_events;
    ConsoleFeed& m_feed;
    ConsoleWindow m_window;
    // Outlives the session: the run's stop waits for every check on its loops.
    std::unique_ptr<TransferChecks> m_transferChecks; // none: the checks hold pool threads
    RunSession m_session;
    RunContext& m_context;
    ProgressDisplay m_progress;
    std::vector<std::unique_ptr<ResultOutput>> m_outputs; // made before the run, then only read
    std::chrono::steady_clock::time_point m_started;
    int32_t m_stopSignals = 0;
    bool m_outputClosed = false; // nothing reads the results on standard output any more
    bool m_saveFailureTold = false;
    bool m_ownAddressTold = false;
};

// Every database named must open: a run that quietly leaves out the country a script filters by
// would drop every proxy.
bool geoDatabasesOpen(const std::vector<std::string>& paths)
{
    GeoDatabases databases;
    const std::vector<std::string> failures = databases.open(paths);
    for (const std::string& failure : failures)
        say("cannot open the database " + failure);
    return failures.empty();
}

std::string shownList(const std::string& path)
{
    return path == STANDARD_INPUT_LIST ? "standard input" : "\"" + MessageEcho(path) + "\"";
}

// Tells why the records at `path`, given to `option`, cannot be used.
void sayRecordsUnusable(const std::string& option, const std::string& path,
                        const std::string& failure)
{
    say(option + " \"" + MessageEcho(path) + "\" cannot be used: " + failure +
        "; give the jsonl or csv records (-o with --format jsonl or csv) of earlier runs over "
        "the same list");
}

// The lines to skip: those that the records of --resume hold and those that the records of
// --only-failed found working; or the exit status when one of them is no such records (having
// said why). Records to check again must be there: a name mistyped would check the whole list.
std::variant<RecordedLines, int> readSkippedLines(const CliOptions& options)
{
    RecordedLines skipped;
    for (const std::string& path : options.resumePaths) {
        if (const std::optional<std::string> failure = ReadRecordedLines(path, skipped)) {
            sayRecordsUnusable("--resume", path, *failure);
            return EXIT_USAGE;
        }
    }
    for (const std::string& path : options.onlyFailedPaths) {
        std::error_code error;
        std::optional<std::string> failure;
        if (!std::filesystem::exists(path, error))
            failure = "it is not there";
        else
            failure = ReadRecordedLines(path, skipped, RecordsTaken::Working);
        if (failure) {
            sayRecordsUnusable("--only-failed", path, *failure);
            return EXIT_USAGE;
        }
    }
    return skipped;
}

// The list, opened and read up to its first line, staying responsive to a stop signal while a
// FIFO or standard input is slow to come; or the exit status when the program must end, having
// said why.
std::variant<std::unique_ptr<ListFeed>, int> openList(const CliOptions& options,
                                                      ConsoleEvents& events, RecordedLines recorded)
{
    auto opened = ListFile::Open(options.listPath);
    if (auto* failure = std::get_if<ReadFailure>(&opened)) {
        say("cannot read the proxy list " + shownList(options.listPath) + ": " + failure->reason);
        return EXIT_NOT_RUN;
    }
    ListFile& list = *std::get<std::unique_ptr<ListFile>>(opened);
    auto feed = std::make_unique<ListFeed>(
        std::move(std::get<std::unique_ptr<ListFile>>(opened)),
        ListFeedSettings{options.shard, std::move(recorded), options.tidy});
    if (feed->readFirstLine([&events](int fd) { return events.waitForInput(fd); }))
        return feed;
    if (const std::optional<ReadFailure>& failure = list.failure()) {
        say("cannot read the proxy list " + shownList(options.listPath) + ": " + failure->reason);
        return failure->stopped ? EXIT_STOPPED : EXIT_NOT_RUN;
    }
    say("the proxy list " + shownList(options.listPath) + " holds no proxy: nothing to check");
    return EXIT_NOT_RUN;
}

} // namespace

int RunConsoleProgram(const std::vector<std::string>& arguments)
{
    // A write past the file-size limit then fails as on a full disk, and is reported.
    IgnoreFileSizeSignal();
    // First, while this is the only thread: every thread started later inherits the mask.
    ConsoleEvents events;
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (std::holds_alternative<HelpRequested>(parsed))
        return answer(UsageText());
    if (std::holds_alternative<VersionRequested>(parsed))
        return answer(VersionText());
    if (const auto* error = std::get_if<UsageError>(&parsed))
        return usageError(error->message);
    const CliOptions& options = std::get<CliOptions>(parsed);
    if (!events.valid()) {
        say("cannot set up the handling of Ctrl+C");
        return EXIT_NOT_RUN;
    }
    std::variant<RecordedLines, int> recorded = readSkippedLines(options);
    if (const int* ended = std::get_if<int>(&recorded))
        return *ended;
    std::variant<std::unique_ptr<ListFeed>, int> feed =
        openList(options, events, std::move(std::get<RecordedLines>(recorded)));
    if (const int* ended = std::get_if<int>(&feed))
        return *ended;
    const std::optional<SpareDescriptors> spare =
        descriptorsBeside(options.threads, options.connectFirst, options.pooledChecks);
    if (!spare)
        return EXIT_NOT_RUN;
    ConsoleFeed rows(std::move(std::get<std::unique_ptr<ListFeed>>(feed)),
                     feedSettings(options, *spare));
    ConsoleRun run(options, events, rows);
    if (!geoDatabasesOpen(options.probe.geoDatabases) || !run.openOutputs())
        return EXIT_NOT_RUN;
    HttpClient_GlobalInit();
    if (!rows.start()) {
        say("the connect pass could not start: the system would not make its threads or its "
            "epoll set");
        return EXIT_NOT_RUN;
    }
    return run.run();
}
