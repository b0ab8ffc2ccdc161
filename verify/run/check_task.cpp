#include "verify/run/check_task.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "verify/check/check_reason.h"
#include "verify/check/check_report.h"
#include "verify/port/run_view.h"
#include "verify/run/probe_fetch.h"
#include "verify/run/row_feed.h"
#include "verify/run/run_context.h"
#include "verify/run/run_progress.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"
#include "web/http_client.h"
#include "web/json.h"

namespace {

constexpr auto PAUSE_POLL_INTERVAL = std::chrono::milliseconds(10);

std::atomic<RunContext*> g_activeContext{nullptr};

struct TaskParameter {
    RowRef row;
    std::string proxy;
    std::optional<KnownFailure> known; // how the check ends without its request, when known
};

// The generation as the dispatcher stored it; NO_GENERATION (matching no list) when it is not
// there.
uint32_t generationOf(const JsonValue& value)
{
    if (const auto* wide = std::get_if<int64_t>(&value))
        return static_cast<uint32_t>(*wide);
    if (const auto* narrow = std::get_if<int32_t>(&value))
        return static_cast<uint32_t>(*narrow);
    return NO_GENERATION;
}

// The known failure that the dispatcher stored with a fed row; nothing when there is none.
std::optional<KnownFailure> knownFailureOf(const JSON& element)
{
    const JsonValue marked = JSON_GetMember(element, KNOWN_MEMBER);
    const auto* isKnown = std::get_if<bool>(&marked);
    if (isKnown == nullptr || !*isKnown)
        return std::nullopt;
    KnownFailure known;
    const JsonValue kind = JSON_GetMember(element, KNOWN_OUTCOME_MEMBER);
    if (const auto* number = std::get_if<int32_t>(&kind))
        known.kind = static_cast<HttpOutcomeKind>(*number);
    const JsonValue milliseconds = JSON_GetMember(element, KNOWN_MILLISECONDS_MEMBER);
    if (const auto* wide = std::get_if<int64_t>(&milliseconds))
        known.milliseconds = *wide;
    else if (const auto* narrow = std::get_if<int32_t>(&milliseconds))
        known.milliseconds = *narrow;
    return known;
}

// False when a stop has begun, before the task began or while a pause held it: the task then
// ends without a check. So a stop waits only for the checks already under way, not for every
// row the dispatcher has queued by then, which is soon the whole list.
bool passStartGate(const RunState& state)
{
    for (;;) {
        if (state.stopping.load() != NOT_STOPPING)
            return false;
        if (state.paused.load() != 1)
            return true;
        std::this_thread::sleep_for(PAUSE_POLL_INTERVAL);
    }
}

// `element` takes the document's element out of it, leaving an empty value in its place, so a
// run's document does not keep a record per row once the row's task has read it; the caller
// releases it under documentLock.
TaskParameter fetchParameter(RunState& state, JSON& element, int32_t taskIndex)
{
    std::lock_guard lock(state.documentLock);
    element = JSON_ArrayTake(state.taskParameters, taskIndex);
    TaskParameter parameter;
    const JsonValue row = JSON_GetMember(element, Texts().memberIndex);
    if (const auto* index = std::get_if<int32_t>(&row))
        parameter.row.index = *index;
    parameter.row.generation = generationOf(JSON_GetMember(element, GENERATION_MEMBER));
    JsonValue proxy = JSON_GetMember(element, Texts().memberProxy);
    if (auto* text = std::get_if<std::string>(&proxy))
        parameter.proxy = std::move(*text);
    parameter.known = knownFailureOf(element);
    return parameter;
}

void releaseParameter(RunState& state, JSON& element)
{
    std::lock_guard lock(state.documentLock);
    element.reset();
}

// The report of a check whose end is known without its request: the same as the check's own
// report of that end.
CheckReport knownFailureReport(const KnownFailure& known, const TaskParameter& parameter)
{
    CheckReport report;
    report.row = parameter.row.index;
    report.proxy = parameter.proxy;
    report.sent = true;
    report.outcome.kind = known.kind;
    report.milliseconds = known.milliseconds;
    report.reason = DescribeCheck(report.outcome, ReplyVerdict::NoMarker, report.milliseconds);
    return report;
}

// The reply body decides alone: neither the status nor the success of the request is looked at.
// The report gets why the check ended as it did and how long it took.
CheckReport checkProxy(RunContext& context, HttpClient& client, const TaskParameter& parameter)
{
    const ProbeSettings& probe = context.probe;
    CheckReport report;
    report.row = parameter.row.index;
    report.proxy = parameter.proxy;
    // An empty proxy text would mean direct access, which says nothing about any proxy and
    // would record an empty line as a working proxy.
    if (parameter.proxy.empty()) {
        report.reason = DescribeEmptyProxy();
        return report;
    }
    // The total cap covers every try, so a check never outlasts it, retries or not.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(probe.limits.maxSendMilliseconds);
    TransferCancel* cancel = &context.state.transferCancel;
    for (;;) {
        const auto started = Clock::now();
        const auto capLeft = static_cast<int32_t>(
            std::chrono::ceil<std::chrono::milliseconds>(deadline - started).count());
        Fetched fetched = FetchPage(client, probe, probe.url, parameter.proxy, cancel, capLeft);
        report.verdict = context.inquiry.replyTests().test(fetched.body);
        report.works = report.verdict == ReplyVerdict::Works;
        report.outcome = std::move(fetched.outcome);
        report.sent = !SentNothing(report.outcome);
        if (report.sent) {
            report.milliseconds =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)
                    .count();
        }
        if (report.works || report.tries > probe.retries || !WorthAnotherTry(report.outcome) ||
            Clock::now() >= deadline)
            break;
        ++report.tries;
    }
    report.reason = DescribeCheck(report.outcome, report.verdict, report.milliseconds) +
                    DescribeTries(report.tries);
    // The probe's time is the check's: the judge's fetch comes after it, under a cap of its own.
    if (report.works && context.inquiry.asksMore(probe)) {
        report.findings = context.inquiry.inquire(client, probe, parameter.proxy, cancel,
                                                  *context.view, report.reason);
    }
    return report;
}

// One recording at a time, so lines are whole, no increment is lost and pane 5 ends showing the
// final count. The pane's text is only stored here: nothing under this lock waits for the
// window's thread. A line that could not be saved still counts as found: pane 5 then tells both
// numbers and pane 1 why. Returns the save's errno, 0 when saved, and 0 also when the front end
// records the results itself (it then tells its own failures).
int recordWorkingProxy(RunContext& context, const std::string& proxy)
{
    ResultFile& resultFile = context.resultFile;
    std::lock_guard lock(resultFile.recordLock);
    const int error = context.resultFileIsTheRecord ? AppendResultLine(resultFile, proxy) : 0;
    ++resultFile.availableCount;
    if (error == 0)
        ++resultFile.savedCount;
    else
        resultFile.lastSaveError = error;
    context.view->setPaneText(COUNT_PANE,
                              AvailablePaneText(resultFile.availableCount, resultFile.savedCount));
    if (error != 0)
        context.view->setPaneText(MESSAGE_PANE, Texts().saveFailed + DescribeSaveError(error));
    else if (context.resultFileIsTheRecord && resultFile.lockPatience->takeNotice())
        context.view->setPaneText(MESSAGE_PANE, Texts().lockPassedOver);
    return error;
}

RowOutcome outcomeOf(const CheckReport& report)
{
    RowOutcome outcome;
    outcome.status = report.works ? RowStatus::Working : RowStatus::Failed;
    outcome.reasonCode = ReasonCode(report);
    outcome.milliseconds =
        report.sent ? static_cast<int32_t>(report.milliseconds) : NO_MILLISECONDS;
    outcome.info = report.reason;
    outcome.findings = report.findings;
    return outcome;
}

// A row that is gone (its list was cleared since the dispatcher read it) is not written: the
// check still runs, records what it finds and counts in the run's progress.
void checkAndRecord(RunContext& context, HttpClient& client, const TaskParameter& parameter)
{
    RowStore& rows = context.rows;
    RunProgress& progress = context.state.progress;
    (void)rows.beginCheck(parameter.row);
    const RunProgress::Check check = progress.checkBegan();
    CheckReport report = parameter.known ? knownFailureReport(*parameter.known, parameter)
                                         : checkProxy(context, client, parameter);
    if (report.outcome.kind == HttpOutcomeKind::Cancelled) {
        // The stop cut the check off before its reply was whole: it found nothing, so it tells
        // nothing (no tip, no line, no count), and the row waits for the next run as if it had
        // never begun.
        (void)rows.setStatus(parameter.row, RowStatus::Waiting);
        progress.checkEndedUnchecked(check);
        return;
    }
    RowOutcome outcome = outcomeOf(report);
    (void)rows.endCheck(parameter.row, outcome);
    if (report.works) {
        report.saveError = recordWorkingProxy(context, parameter.proxy);
        if (report.saveError != 0) {
            report.reason +=
                Utf8ToAnsi("；") + Texts().saveFailed + DescribeSaveError(report.saveError);
            outcome.info = report.reason;
            (void)rows.endCheck(parameter.row, outcome);
        }
    }
    // Before the check counts as finished, so what a front end makes of it is out before the
    // counts say so.
    if (context.checkFinished)
        context.checkFinished(report);
    progress.checkFinished(check, report.works);
}

} // namespace

bool InstallRunContext(RunContext* context)
{
    RunContext* none = nullptr;
    return g_activeContext.compare_exchange_strong(none, context);
}

void ReleaseRunContext(RunContext* context)
{
    RunContext* expected = context;
    (void)g_activeContext.compare_exchange_strong(expected, nullptr);
}

RunContext* ActiveRunContext()
{
    return g_activeContext.load();
}

void CheckProxyTask(int32_t taskIndex, int32_t /*unused*/)
{
    RunContext* context = ActiveRunContext();
    if (context == nullptr)
        return;
    RunState& state = context->state;
    if (!passStartGate(state)) {
        // The row keeps its status and nothing is recorded for it.
        state.progress.checkEndedUnchecked();
        state.pendingTasks.fetch_sub(1);
        return;
    }
    // One client per worker thread, renewed for every fetch (FetchPage): each starts as on a new
    // client, but the thread keeps its libcurl handles instead of making them every time.
    thread_local HttpClient client;
    JSON element;
    const TaskParameter parameter = fetchParameter(state, element, taskIndex);
    checkAndRecord(*context, client, parameter);
    // After every effect, so the dispatcher announces the end only once they are all visible;
    // the clean-up may follow the announcement.
    state.pendingTasks.fetch_sub(1);
    releaseParameter(state, element);
}
