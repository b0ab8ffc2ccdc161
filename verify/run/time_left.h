#pragma once
// How long a run still takes: the checks that have not ended, at the rate checks have been ending
// lately, but never less than the longest that a check under way may still take once it is past
// its timeouts. A check older than its connect, send and receive timeouts together no longer ends
// by one of them (it trickles, or follows redirects): only the cap on one request ends it,
// perhaps not before the cap. Younger checks may still end at the run's pace, so they set no
// floor. While checks are under way it is never 0: at least a second at the run's rate. At the end
// of a run, when every check left is under way and none has ended lately, the rate says nothing:
// the time left is then the bound of those checks, the longest any of them may still take before
// the cap on one check ends it. Whenever the figure is such a bound (that or the floor), the
// front end says so (TimeLeftIsBound). The window's caption and the console's progress line both
// tell it by this rule. Pure; any thread.

#include <chrono>
#include <cstdint>
#include <optional>

#include "verify/check/probe_settings.h"

struct TimeLeftFigures {
    int64_t unfinished = 0;   // checks of the run not ended yet: not begun and under way
    double endsPerSecond = 0; // lately; 0 when none has ended lately
    // The most that a check under way past its timeouts may still take; 0 when there is none.
    std::chrono::steady_clock::duration longestUnderWayMayTake{0};
    int64_t underWay = 0; // checks begun and not ended
    // The most that any check under way may still take before its cap; 0 when none is under way.
    std::chrono::steady_clock::duration underWayMayTake{0};
};

// Whole seconds; nothing when it cannot be told (no check has ended lately and none sets a
// floor).
[[nodiscard]] std::optional<std::chrono::seconds> TimeLeft(const TimeLeftFigures& figures);

// True when what TimeLeft tells is the bound of checks under way rather than an estimate at the
// run's rate: the caption then says "至多", not "约".
[[nodiscard]] bool TimeLeftIsBound(const TimeLeftFigures& figures);

// A check under way that began before this moment has outlived its three timeouts together.
[[nodiscard]] std::chrono::steady_clock::time_point
PastTimeoutsIfBegunBefore(const ProbeSettings& probe, std::chrono::steady_clock::time_point now);

// What a check past its timeouts that began at `began` may still take before the cap on one
// request ends it; 0 once the cap is reached.
[[nodiscard]] std::chrono::steady_clock::duration
MayStillTake(const ProbeSettings& probe, std::chrono::steady_clock::time_point began,
             std::chrono::steady_clock::time_point now);
