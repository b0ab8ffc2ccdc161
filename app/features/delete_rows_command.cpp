/*
 * Both commands hand a plan to the runner and report the removed count only if the edit was
 * committed.
 */
#include "app/features/delete_rows_command.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "app/features/list_edit_runner.h"
#include "app/window/main_window.h"
#include "verify/list/list_edit.h"

void DeleteSelectedRows(ListEditRunner& runner, MainWindow& window)
{
    std::vector<int32_t> chosen = window.selectedRows();
    // Nothing selected ends here, before run() could tell the user that a check is in progress.
    if (chosen.empty())
        return;
    const std::optional<ListEditDone> done =
        runner.run(QStringLiteral("删除代理"), [&chosen](const RowStore& rows) {
            // Moving out of chosen relies on run() calling the plan maker at most once.
            return RemoveRowsPlan(rows, std::move(chosen));
        });
    if (done)
        runner.say(QStringLiteral("已删除 %1 个代理").arg(done->removed));
}

void DeleteFailedRows(ListEditRunner& runner)
{
    const std::optional<ListEditDone> done =
        runner.run(QStringLiteral("删除代理"), RemoveFailedPlan);
    if (done)
        runner.say(QStringLiteral("已删除 %1 个失效代理").arg(done->removed));
}
