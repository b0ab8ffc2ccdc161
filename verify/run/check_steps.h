#pragma once
// The steps of one proxy's check, whoever waits for its fetches: a pool worker that sends each
// on its own client (check_task.h), or a transfer loop that waits for many at once
// (transfer_checks.h). Both take the task's parameter, make the same tries, judge them alike and
// record what they found in the same way, so a proxy ends the same under either.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "verify/check/check_report.h"
#include "verify/list/row_store.h"
#include "verify/run/probe_fetch.h"
#include "verify/run/row_feed.h"
#include "verify/run/run_progress.h"

struct RunContext;
struct RunState;

struct TaskParameter {
    RowRef row;
    std::string proxy;
    std::optional<KnownFailure> known; // how the check ends without its request, when known
};

// False when a stop has begun, before the task began or while a pause held it: the task then
// ends without a check. So a stop waits only for the checks already under way, not for every
// row the dispatcher has queued by then, which is soon the whole list.
[[nodiscard]] bool PassStartGate(const RunState& state);

// Takes element `taskIndex` of the task-parameter document out of it, leaving an empty value in
// its place, so a run's document does not keep a record per row once the row's task has read it.
[[nodiscard]] TaskParameter TakeTaskParameter(RunState& state, int32_t taskIndex);

// The tries of one check: what the next one fetches, and what each one found. The reply body
// decides alone: neither the status nor the success of the request is looked at. An empty proxy
// text would mean direct access, which says nothing about any proxy and would record an empty
// line as a working proxy: it is never fetched, nor a line whose end the feed knows.
class CheckTries {
  public:
    CheckTries(RunContext& context, const TaskParameter& parameter);

    // True while another try is to be fetched.
    [[nodiscard]] bool wantsFetch() const { return m_wantsFetch; }
    // The next try's fetch, under what is left of the check's total cap; its time counts from
    // now.
    [[nodiscard]] LoopFetch startTry();
    // What the try that startTry() began found.
    void take(LoopFetched fetched);

    // Once no fetch is wanted: the report with the reason of the check's end.
    [[nodiscard]] CheckReport finish();

  private:
    using Clock = std::chrono::steady_clock;

    const RunContext& m_context;
    TransferCancel* const m_cancel;
    CheckReport m_report;
    bool m_emptyProxy = false;
    bool m_wantsFetch = false;
    // The total cap covers every try, so a check never outlasts it, retries or not.
    Clock::time_point m_deadline;
    Clock::time_point m_tryStarted;
};

// The check's end: a check that a stop cut off puts its row back to "等待操作" and counts as
// ended unchecked; any other sets its row's outcome, records a working proxy, tells the front
// end (RunContext::checkFinished) and counts in the run's progress. Does not touch pendingTasks.
void EndCheck(RunContext& context, const TaskParameter& parameter, CheckReport& report,
              const RunProgress::Check& check);
