#pragma once
// The check of one proxy: the task that the dispatcher posts to the pool once per row.

#include <cstdint>

struct RunContext;

// The context that every CheckProxyTask works on. The pool calls tasks through a plain function
// pointer with two integers only, so the task reaches its run's state, window and result file
// through this one process-wide pointer, which a RunSession sets and clears: there is at most one
// at a time. InstallRunContext makes `context` the active one unless another is (false then);
// ReleaseRunContext clears it when `context` is the active one, once every task of it has
// finished.
[[nodiscard]] bool InstallRunContext(RunContext* context);
void ReleaseRunContext(RunContext* context);
[[nodiscard]] RunContext* ActiveRunContext();

// Runs on a pool worker. A task that begins once a stop is in progress, or that a pause holds at
// its start when a stop begins, ends at once without a check: its row keeps its status, nothing
// is recorded, and the run's progress counts it as ended unchecked. Otherwise it takes element
// `taskIndex` of the task-parameter document, marks its row "正在验证", fetches the probe through
// the row's proxy and marks the row "代理可用" (recording the proxy in the result file,
// availableCount and pane 5) or "代理失效", with the check's reason and time. A check that a stop
// cuts off before its reply is whole puts its row back to "等待操作", records nothing and counts as
// ended unchecked. A row of another generation than the one its element names (the list was
// cleared since) is not written: the check still records what it finds. An empty proxy is never
// requested: that row fails. The run's progress hears of the check's beginning and its end.
// Whatever happens it takes itself off pendingTasks, after every effect on the view and the file.
// The second parameter is unused
// (always 0).
void CheckProxyTask(int32_t taskIndex, int32_t unused);
