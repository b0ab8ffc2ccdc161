#pragma once
// Run control: the engine's start and stop of a run (StartRun, StopRun), and the click handlers
// of 按钮1 (start/stop) and 按钮2 (pause/continue), which put the window's texts around them. All
// run on the window's thread only. While a stop is in progress the window keeps serving events;
// a click on 按钮1 that arrives then, or a second StopRun (the window closing), is ignored.

#include <cstdint>

struct RunContext;

// Starts a run over every row of the list: a fresh task-parameter document, a pool of
// `threadCount` workers (0 gives DEFAULT_WORKERS; a negative count makes no pool, and the run then
// waits until it is stopped) and the dispatcher. Returns the number of workers started, 0 when
// no pool could be made. Changes no caption or text. Only when no run is under way: after
// StopRun, or before the first run.
int32_t StartRun(RunContext& context, int32_t threadCount);

// 按钮1. An empty list gets the message box, whatever the caption. Otherwise "开始" starts a run
// (StartRun) with the typed thread count (0 or no number gives DEFAULT_WORKERS), unless the
// open-file limit cannot carry that many workers: a box then says how many it can. Any other
// caption stops the run (StopRun): the message pane says that the stop waits for the checks under
// way, then that the run has stopped.
void StartStopClicked(RunContext& context);

// 按钮2. "暂停" sets the pause flag, "继续" clears it; other captions do nothing. Also when idle.
void PauseContinueClicked(RunContext& context);

// Ends the dispatcher (rows it has not posted are never posted), then destroys the pool once every
// task already posted has run. From its start, tasks that have not begun their check (queued, or
// held by a pause) end without one: their rows keep their status and nothing is recorded for
// them. So a stop lasts as long as the checks under way, each bounded by the request's time cap.
// Serves the window while it waits. Changes no caption or text. Returns at once when a stop is
// already in progress.
void StopRun(RunContext& context);
