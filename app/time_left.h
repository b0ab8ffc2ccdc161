#pragma once
// How long a run still takes, by one rule: the checks that have not ended, at the rate checks
// have been ending lately; and once every check of the run has begun, never less than the
// longest that a check still under way may take (its cap less the time it has run), so that a
// last proxy trickling towards its cap is not promised to end in two seconds. While rows are
// still to begin, the newest check under way always has nearly its whole cap ahead; bounding by
// it then would pin the figure to the cap for the whole run. Pure; any thread.

#include <chrono>
#include <cstdint>
#include <optional>

struct TimeLeftFigures {
    int64_t unfinished = 0; // checks of the run not ended yet: not begun and under way
    int64_t notBegun = 0;
    double endsPerSecond = 0; // lately; 0 when none has ended lately
    // The most that a check under way may still take; 0 when none is under way.
    std::chrono::milliseconds longestUnderWayMayTake{0};
};

// Whole seconds, rounded up; nothing when it cannot be told (no check has ended lately while
// some have still to begin).
[[nodiscard]] std::optional<std::chrono::seconds> TimeLeft(const TimeLeftFigures& figures);
