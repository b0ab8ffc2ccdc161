#include "verify/run/transfer_checks.h"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "verify/run/check_steps.h"
#include "verify/run/run_context.h"
#include "web/transfer_loop.h"

namespace {

// Enough to spread the parsing and the marker search of busy runs over cores; the waiting costs
// nothing per loop.
constexpr int32_t MOST_TRANSFER_LOOPS = 4;

// One check from its first try to its end; every step after the first runs on its loop.
class LoopCheck : public std::enable_shared_from_this<LoopCheck> {
  public:
    LoopCheck(RunContext& context, TransferLoop& loop, TaskParameter parameter)
        : m_context(context), m_loop(loop), m_parameter(std::move(parameter)),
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
        m_loop.fetch(m_tries.startTry(), [self = shared_from_this()](Fetched fetched) {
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
            [self = shared_from_this()](ProxyFindings findings, std::string tip) {
                self->m_report.findings = std::move(findings);
                self->m_report.reason += tip;
                self->end();
            });
    }

    // After every effect, so the dispatcher announces the end only once they are all visible.
    void end()
    {
        EndCheck(m_context, m_parameter, m_report, m_check);
        m_context.state.pendingTasks.fetch_sub(1);
    }

    RunContext& m_context;
    TransferLoop& m_loop;
    const TaskParameter m_parameter;
    CheckTries m_tries;
    RunProgress::Check m_check;
    CheckReport m_report;
};

} // namespace

TransferChecks::TransferChecks(int32_t loops)
{
    for (int32_t i = 0; i < std::max(loops, 1); ++i)
        m_loops.push_back(std::make_unique<TransferLoop>());
}

TransferChecks::~TransferChecks() = default;

bool TransferChecks::valid() const
{
    return std::all_of(m_loops.begin(), m_loops.end(),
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
    std::make_shared<LoopCheck>(context, nextLoop(), TakeTaskParameter(state, taskIndex))
        ->tryOrEnd();
}

int32_t TransferLoopsForThisMachine()
{
    const auto cores = static_cast<int32_t>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, MOST_TRANSFER_LOOPS);
}
