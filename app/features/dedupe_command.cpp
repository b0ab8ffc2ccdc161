/*
 * Runs the repeat-removing plan through the runner and reports the removed count only if the edit
 * was committed.
 */
#include "app/features/dedupe_command.h"

#include <optional>

#include "app/features/list_edit_runner.h"
#include "verify/list/list_edit.h"

void RemoveRepeatedProxies(ListEditRunner& runner)
{
    const std::optional<ListEditDone> done =
        runner.run(QStringLiteral("去除重复代理"), RemoveRepeatsPlan);
    if (done)
        runner.say(QStringLiteral("已去除 %1 个重复代理").arg(done->removed));
}
