/*
 * Runs the tidy plan through the list edit runner and reports removed and rewritten row counts
 * only when a result comes back.
 */
#include "app/features/tidy_command.h"

#include <optional>

#include "app/features/list_edit_runner.h"
#include "verify/list/list_edit.h"

void TidyList(ListEditRunner& runner)
{
    const std::optional<ListEditDone> done = runner.run(QStringLiteral("整理列表"), TidyPlan);
    if (done) {
        runner.say(QStringLiteral("列表已整理：去掉 %1 行，改写 %2 行")
                       .arg(done->removed)
                       .arg(done->rewritten));
    }
}
