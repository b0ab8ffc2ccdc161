#pragma once
// Everything one program (or one test) needs to run verifications: its window, the shared run
// state, the result file and the probe. The window's handlers take it as their only argument.

#include <cstdint>
#include <string>

#include "verify/probe_settings.h"
#include "verify/result_file.h"
#include "verify/run_state.h"

class Window;

// The window's dispatcher sleeps a millisecond after every row it posts, so a run shows its rows
// one after another at a pace the eye can follow; a dispatcher without a window may post as fast
// as the pool takes work.
inline constexpr int32_t WINDOW_DISPATCH_PACING_MICROSECONDS = 1000;

struct RunContext {
    explicit RunContext(Window& w) : window(w) {}
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    Window& window;
    RunState state;
    ResultFile resultFile;
    ProbeSettings probe;
    int32_t dispatchPacingMicroseconds = WINDOW_DISPATCH_PACING_MICROSECONDS;
};
