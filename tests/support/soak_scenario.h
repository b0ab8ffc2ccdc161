#pragma once
// The hostile soak as one script for any window: a run of the hostile list with a pause and a
// continue, a stop part-way, then a second full run, each followed by the checks of what a user
// would see and what the result file holds. The real window and the in-memory window each give a
// driver; the script itself runs on the window's thread.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/hang_watchdog.h"
#include "tests/support/hostile_farm.h"

struct RunContext;

namespace testbed {

// Sanitizers keep shadow memory and a quarantine of freed blocks, so resident figures taken under
// them say nothing about the program's own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool UNDER_SANITIZER = true;
#else
inline constexpr bool UNDER_SANITIZER = false;
#endif

class SoakDriver {
  public:
    virtual ~SoakDriver() = default;
    virtual void pressStartStop() = 0;     // 按钮1, as a user clicks it
    virtual void pressPauseContinue() = 0; // 按钮2
    virtual std::string paneText(int32_t pane) = 0;
    // Every row's status, in row order.
    virtual std::vector<RowStatus> statuses() = 0;
    // Every row's info text (why its last check ended as it did), in row order.
    virtual std::vector<std::string> rowInfos() = 0;
    virtual bool completionBoxShown() = 0;
    virtual void closeCompletionBox() = 0;
};

struct SoakPlan {
    int32_t workers = 1000;
    std::string resultFilePath;
    // Fractions of the rows the dispatcher has posted when the pause and the stop are pressed.
    // Counted by posting, not by finished checks, so that the stop always comes while rows are
    // left to post, however slowly the checks go on a loaded machine.
    double pauseAt = 0.15;
    double stopAt = 0.5;
    // Rows the dispatcher posts while the run is paused, so that the pause is seen to hold them.
    int32_t rowsPostedWhilePaused = 1000;
    // The peak resident memory allowed (VmHWM), 0: not checked (sanitizer builds, whose shadow
    // memory and quarantine are no figure of the program's own).
    int64_t residentBoundKibibytes = 0;
};

// The longest one run can take when every check takes as long as its timeouts and caps allow:
// rows * pacing + ceil(rows / workers) * the check bound.
[[nodiscard]] std::chrono::milliseconds
RunBound(std::size_t rows, int32_t workers, int32_t pacingMicroseconds, const ProbeSettings& probe);
// The same for the whole soak: two runs, and the rows posted while paused. A hang detector's
// deadline is twice this.
[[nodiscard]] std::chrono::milliseconds SoakBound(std::size_t rows, int32_t workers,
                                                  const RunContext& context,
                                                  int32_t rowsPostedWhilePaused);

// What the soak may hold at most: `baselineKibibytes` (the process before the first run: the
// farm, the list, the window), a fixed share for every worker (its thread, its HTTP handles and
// the server side of its connection), and for as many checks at once as there are workers or
// rows whose reply reaches the cap, whichever is fewer, the most one check can hold: its reply at
// the cap and four more copies of that size on the way to the marker search (the body handed
// out, its UTF-16 form twice that, the code page 936 text).
[[nodiscard]] int64_t ResidentBoundKibibytes(int64_t baselineKibibytes, int32_t workers,
                                             const HostileFarm& farm, const RunContext& context);

// Runs the script on `driver` over the list already imported into context's window. Failures
// are reported as test failures; a hang ends the process through `watchdog`.
void RunHostileSoak(SoakDriver& driver, RunContext& context, const HostileFarm& farm,
                    const SoakPlan& plan, HangWatchdog& watchdog);

} // namespace testbed
