#pragma once
// Run control: the engine's start and stop of a run (StartRun, StopRun), which any front end
// calls, and the click handlers of 按钮1 (start/stop) and 按钮2 (pause/continue), which put the
// window's texts around them. All run on the view's thread only. While a stop is in progress the
// view keeps serving events; a click on 按钮1 that arrives then, or a second StopRun (the window
// closing), is ignored. What a run is doing is the run's progress (RunState::progress), never a
// caption: captions are set for the eye only.

#include <cstdint>
#include <optional>
#include <vector>

class Window;
struct RunContext;

// What StartRun returns when the system would not make the threads a run needs (the stop's
// helper, the dispatcher, at least one worker): no run was started and nothing is left running.
inline constexpr int32_t RUN_NOT_STARTED = -1;

// Starts a run over every row of the list, or over `chosenRows` only (row indexes; those within
// the list are checked once each, in the list's order, and are the run's rows): a fresh
// task-parameter document, a pool of `threadCount` workers (0 gives DEFAULT_WORKERS; a negative
// count makes no pool, and the run then waits until it is stopped) and the dispatcher. The stop's
// helper and the dispatcher are made before the workers, so the workers can never take the last
// threads the run needs. Returns the number of workers started (0 for a negative count), or
// RUN_NOT_STARTED, also for a context that is not the active one (its session was refused). Changes
// no caption or text. Only when no run is under way: after StopRun, or before the first run.
int32_t StartRun(RunContext& context, int32_t threadCount,
                 std::optional<std::vector<int32_t>> chosenRows = std::nullopt);

// 按钮1 of `window`, the view of `context`. An empty list gets the message box, whatever the
// caption. Otherwise, while no run is open (the run's phase is idle), starts one (StartRun) with
// the typed thread count (0 or no number gives DEFAULT_WORKERS), unless the count is negative or
// the open-file limit cannot carry that many workers: a box then says what count it takes. While
// a run is open, also one whose checks have all ended, stops it (StopRun): the message pane says
// that the stop waits for the checks under way, then that the run has stopped.
void StartStopClicked(Window& window, RunContext& context);

// A command that checks `rows` of the list only (the pop-up menu's rechecks): starts a run over
// them as 按钮1 starts one, with the same checks of the typed thread count, so 按钮1 then reads
// "停止". Refused with a box while a run is open (it never stops one), for an empty list, and
// when none of `rows` is in the list.
void CheckRowsClicked(Window& window, RunContext& context, std::vector<int32_t> rows);

// 按钮2. Sets the pause flag when it is clear, clears it when it is set, with the caption and the
// message to match. Also when idle: the next run starts paused.
void PauseContinueClicked(Window& window, RunContext& context);

// Ends the dispatcher (rows it has not posted are never posted), then destroys the pool once every
// task already posted has run. From its start, tasks that have not begun their check (queued, or
// held by a pause) end without one: their rows keep their status and nothing is recorded for
// them. Checks under way are cut off (the run's transferCancel): their rows go back to "等待操作"
// and nothing is recorded for them either, but a check whose reply was already read whole
// records what it found. So a stop lasts milliseconds, whatever the proxies do. Serves the view
// while it waits; once the stop has ended the run's progress is idle again. Changes no caption or
// text. A second call while a stop is in progress (the window closing during it) waits for that
// stop to end.
void StopRun(RunContext& context);
