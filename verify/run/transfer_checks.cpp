#include "verify/run/transfer_checks.h"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "verify/run/check_steps.h"
#include "verify/run/run_context.h"
#include "verify/run/serial_worker.h"
#include "web/transfer_loop.h"

namespace {

// Enough to spread the parsing and the marker search of busy runs over cores; the waiting costs
// nothing per loop.
constexpr int32_t MOST_TRANSFER_LOOPS = 4;

// One check from its first try to its end; every step after the first runs on its loop.
class LoopCheck : public std::enable_shared_from_this<LoopCheck> {
  public:
    LoopCheck(RunContext& context, TransferLoop& loop, SerialWorker& ends, TaskParameter parameter)
        : m_context(context), m_loop(loop), m_ends(ends), m_parameter(std::move(parameter)),
          m_tries(context, m_parameter)
    {
        (void)context.rows.beginCheck(m_parameter.row);
        m_check = context.state.progress.checkBegan();
    }

    void tryOrEnd()
    {
        if (!m_tries.wantsFetch()) {
            ask();
            return;
        }
        m_loop.fetch(m_tries.startTry(), [self = shared_from_this()](LoopFetched fetched) {
            self->m_tries.take(std::move(fetched));
            self->tryOrEnd();
        });
    }

  private:
    // The probe's time is the check's: the judge's fetch comes after it, under a cap of its own.
    void ask()
    {
        m_report = m_tries.finish();
        RunContext& context = m_context;
        if (!m_report.works || !context.inquiry.asksMore(context.probe)) {
            end();
            return;
        }
        context.inquiry.inquire(
            m_loop, context.probe, m_parameter.proxy, &context.state.transferCancel, *context.view,
            [self = shared_from_this()](ProxyFindings findings, const std::string& tip) {
                self->m_report.findings = std::move(findings);
                self->m_report.reason += tip;
                self->end();
            });
    }

    // Recording may wait (for an output's lock, a slow reader): not on the loop, whose other
    // checks would stand still meanwhile, their times and timeouts running on. The task leaves
    // pendingTasks after every effect, so the dispatcher announces the end only once they are
    // all visible.
    void end()
    {
        m_ends.post([self = shared_from_this()] {
            EndCheck(self->m_context, self->m_parameter, self->m_report, self->m_check);
            self->m_context.state.pendingTasks.fetch_sub(1);
        });
    }

    RunContext& m_context;
    TransferLoop& m_loop;
    SerialWorker& m_ends;
    const TaskParameter m_parameter;
    CheckTries m_tries;
    RunProgress::Check m_check;
    CheckReport m_report;
};

} // namespace

TransferChecks::TransferChecks(int32_t loops) : m_ends(std::make_unique<SerialWorker>())
{
    for (int32_t i = 0; i < std::max(loops, 1); ++i)
        m_loops.push_back(std::make_unique<TransferLoop>());
}

TransferChecks::~TransferChecks() = default;

bool TransferChecks::valid() const
{
    return m_ends->valid() &&
           std::all_of(m_loops.begin(), m_loops.end(),
                       [](const std::unique_ptr<TransferLoop>& loop) { return loop->valid(); });
}

TransferLoop& TransferChecks::nextLoop()
{
    return *m_loops[m_turn.fetch_add(1) % m_loops.size()];
}

void TransferChecks::begin(RunContext& context, int32_t taskIndex)
{
    RunState& state = context.state;
    if (!PassStartGate(state)) {
        // The row keeps its status and nothing is recorded for it.
        state.progress.checkEndedUnchecked();
        state.pendingTasks.fetch_sub(1);
        return;
    }
    std::make_shared<LoopCheck>(context, nextLoop(), *m_ends, TakeTaskParameter(state, taskIndex))
        ->tryOrEnd();
}

int32_t TransferLoopsForThisMachine()
{
    const auto cores = static_cast<int32_t>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, MOST_TRANSFER_LOOPS);
}
