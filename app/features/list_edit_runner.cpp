#include "app/features/list_edit_runner.h"

#include <chrono>
#include <string>
#include <utility>

#include "app/features/command_prompts.h"
#include "app/features/probe_settings_command.h"
#include "app/port/qt_window.h"
#include "app/window/gbk_text.h"
#include "app/window/main_window.h"
#include "verify/list/list_edit.h"
#include "verify/port/run_view.h"
#include "verify/run/run_context.h"

namespace {

// How long a plan reads rows before the window serves its events again: well within a frame.
constexpr auto PIECE_TIME = std::chrono::milliseconds(15);

} // namespace

ListEditRunner::ListEditRunner(MainWindow& window, QtWindow& port, RunContext& context,
                               CommandPrompts& prompts)
    : QObject(&window), m_window(window), m_port(port), m_context(context), m_prompts(prompts)
{
}

bool ListEditRunner::refusedDuringRun(const QString& action)
{
    if (!RunInProgress(m_context))
        return false;
    m_prompts.tell(QStringLiteral("验证正在进行，不能%1；请先停止验证。").arg(action));
    return true;
}

std::optional<ListEditDone> ListEditRunner::run(const QString& action, const PlanMaker& makePlan)
{
    if (m_working || m_context.state.stopping.load() != NOT_STOPPING || refusedDuringRun(action))
        return std::nullopt;
    RowStore& rows = m_context.rows;
    m_working = true;
    const std::unique_ptr<ListEditPlan> plan = makePlan(rows);
    if (!serveUntil([&plan](Deadline deadline) { return plan->step(deadline); }))
        return std::nullopt; // the window is going away: nothing of it is touched any more
    // Events served meanwhile may have started a run, cleared the list or imported more.
    if (refusedDuringRun(action)) {
        m_working = false;
        return std::nullopt;
    }
    RowStore::Rebuild rebuild(plan->take());
    const ListEditDone done{static_cast<int64_t>(rebuild.reshape().removed.size()),
                            static_cast<int64_t>(rebuild.reshape().rewritten.size())};
    // Events are served between the last piece and the commit, and the new list is shown right
    // after it: the view's reset (a sorted view orders every row again) has a stretch between
    // events of its own, never one after a piece of building or freeing.
    if (!serveUntil([&](Deadline deadline) { return rows.buildStep(rebuild, deadline); }) ||
        !serve())
        return std::nullopt;
    m_working = false;
    // Nothing is served between the last check and the commit: no run can begin in between.
    if (refusedDuringRun(action))
        return std::nullopt;
    if (!rows.commit(rebuild)) {
        m_prompts.tell(QStringLiteral("列表已有变动，请再试一次。"));
        return std::nullopt;
    }
    m_port.setPaneText(ROW_COUNT_PANE, std::to_string(rows.itemCount()));
    m_port.deliverFrame(QtWindow::Follow::Paced);
    // The old rows are freed while the window shows the new list.
    if (serve()) {
        (void)serveUntil(
            [&rebuild](Deadline deadline) { return RowStore::freeStep(rebuild, deadline); });
    }
    return done;
}

bool ListEditRunner::serveUntil(const std::function<bool(Deadline)>& piece)
{
    while (!piece(std::chrono::steady_clock::now() + PIECE_TIME)) {
        if (!serve())
            return false;
    }
    return true;
}

bool ListEditRunner::serve()
{
    return m_port.processPendingEvents() && !m_window.isClosing();
}

void ListEditRunner::say(const QString& text)
{
    m_port.setPaneText(MESSAGE_PANE, EncodeGbk(text));
}
