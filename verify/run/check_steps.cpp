#include "verify/run/check_steps.h"

#include <mutex>
#include <thread>
#include <utility>
#include <variant>

#include "verify/check/check_reason.h"
#include "verify/port/run_view.h"
#include "verify/run/run_context.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"
#include "web/json.h"

namespace {

constexpr auto PAUSE_POLL_INTERVAL = std::chrono::milliseconds(10);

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

TaskParameter parameterOf(const JSON& element)
{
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

} // namespace

bool PassStartGate(const RunState& state)
{
    for (;;) {
        if (state.stopping.load() != NOT_STOPPING)
            return false;
        if (state.paused.load() != 1)
            return true;
        std::this_thread::sleep_for(PAUSE_POLL_INTERVAL);
    }
}

// json-c's reference counts are plain integers: the element is taken and released under
// documentLock, as every value shared with the document is.
TaskParameter TakeTaskParameter(RunState& state, int32_t taskIndex)
{
    std::lock_guard lock(state.documentLock);
    JSON element = JSON_ArrayTake(state.taskParameters, taskIndex);
    TaskParameter parameter = parameterOf(element);
    element.reset();
    return parameter;
}

CheckTries::CheckTries(RunContext& context, const TaskParameter& parameter)
    : m_context(context), m_cancel(&context.state.transferCancel)
{
    m_report.row = parameter.row.index;
    m_report.proxy = parameter.proxy;
    if (parameter.known) {
        // The same report as the check's own of that end.
        m_report.sent = true;
        m_report.outcome.kind = parameter.known->kind;
        m_report.milliseconds = parameter.known->milliseconds;
        return;
    }
    m_emptyProxy = parameter.proxy.empty();
    m_wantsFetch = !m_emptyProxy;
    m_deadline = Clock::now() + std::chrono::milliseconds(context.probe.limits.maxSendMilliseconds);
}

LoopFetch CheckTries::startTry()
{
    const ProbeSettings& probe = m_context.probe;
    m_tryStarted = Clock::now();
    const auto capLeft = static_cast<int32_t>(
        std::chrono::ceil<std::chrono::milliseconds>(m_deadline - m_tryStarted).count());
    return PageFetch(probe, probe.url, m_report.proxy, m_cancel, capLeft);
}

void CheckTries::take(LoopFetched fetched)
{
    const ProbeSettings& probe = m_context.probe;
    m_report.verdict = m_context.inquiry.replyTests().test(fetched.body);
    m_report.works = m_report.verdict == ReplyVerdict::Works;
    m_report.outcome = std::move(fetched.outcome);
    m_report.sent = !SentNothing(m_report.outcome);
    const Clock::time_point now = Clock::now();
    if (m_report.sent) {
        m_report.milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - m_tryStarted).count();
    }
    m_wantsFetch = !m_report.works && m_report.tries <= probe.retries &&
                   WorthAnotherTry(m_report.outcome) && now < m_deadline;
    if (m_wantsFetch)
        ++m_report.tries;
}

CheckReport CheckTries::finish()
{
    if (m_emptyProxy)
        m_report.reason = DescribeEmptyProxy();
    else
        m_report.reason = DescribeCheck(m_report.outcome, m_report.verdict, m_report.milliseconds) +
                          DescribeTries(m_report.tries);
    return std::move(m_report);
}

// A row that is gone (its list was cleared since the dispatcher read it) is not written: the
// check still records what it finds and counts in the run's progress.
void EndCheck(RunContext& context, const TaskParameter& parameter, CheckReport& report,
              const RunProgress::Check& check)
{
    RowStore& rows = context.rows;
    RunProgress& progress = context.state.progress;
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
