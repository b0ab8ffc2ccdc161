#include "verify/run/check_task.h"

#include <atomic>

#include "verify/run/check_steps.h"
#include "verify/run/probe_fetch.h"
#include "verify/run/run_context.h"
#include "web/http_client.h"

namespace {

std::atomic<RunContext*> g_activeContext{nullptr};

// The probe's time is the check's: the judge's fetch comes after it, under a cap of its own.
void checkAndRecord(RunContext& context, HttpClient& client, const TaskParameter& parameter)
{
    (void)context.rows.beginCheck(parameter.row);
    const RunProgress::Check check = context.state.progress.checkBegan();
    CheckTries tries(context, parameter);
    while (tries.wantsFetch())
        tries.take(FetchOnClient(client, tries.startTry()));
    CheckReport report = tries.finish();
    if (report.works && context.inquiry.asksMore(context.probe)) {
        report.findings =
            context.inquiry.inquire(client, context.probe, parameter.proxy,
                                    &context.state.transferCancel, *context.view, report.reason);
    }
    EndCheck(context, parameter, report, check);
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
    if (!PassStartGate(state)) {
        // The row keeps its status and nothing is recorded for it.
        state.progress.checkEndedUnchecked();
        state.pendingTasks.fetch_sub(1);
        return;
    }
    // One client per worker thread, renewed for every fetch (FetchOnClient): each starts as on a
    // new client, but the thread keeps its libcurl handles instead of making them every time.
    thread_local HttpClient client;
    checkAndRecord(*context, client, TakeTaskParameter(state, taskIndex));
    // After every effect, so the dispatcher announces the end only once they are all visible.
    state.pendingTasks.fetch_sub(1);
}
