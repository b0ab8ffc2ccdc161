#pragma once
// Run control: the click handlers of 按钮1 (start/stop) and 按钮2 (pause/continue), and StopRun.
// All three run on the window's thread only. While a stop is in progress the window keeps serving
// events; a click on 按钮1 that arrives then, or a second StopRun (the window closing), is ignored.

struct RunContext;

// 按钮1. An empty list gets the message box, whatever the caption. Otherwise "开始" starts a run
// with the typed thread count (0 or no number gives 20 workers; a negative count makes no pool,
// and the run then waits until it is stopped) and any other caption stops the run: the message
// pane says that the stop waits for the checks under way, then that the run has stopped.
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
