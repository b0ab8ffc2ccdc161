#pragma once
// Everything one program (or one test) needs to run verifications: its window, the shared run
// state, the result file and the probe. The window's handlers take it as their only argument.

#include <cstdint>
#include <string>

#include "verify/result_file.h"
#include "verify/run_state.h"
#include "web/http_client.h"

class Window;

// The page fetched through every proxy; served as UTF-8 and containing the marker.
inline constexpr const char* PROBE_URL = "http://www.baidu.com/";
// The marker, in UTF-8; the check looks for its code page 936 form.
inline constexpr const char* MARKER_TEXT_UTF8 = "百度一下";
inline constexpr int32_t CHECK_TIMEOUT_MILLISECONDS = 5000;
// The window's dispatcher sleeps a millisecond after every row it posts, so a run shows its rows
// one after another at a pace the eye can follow; a dispatcher without a window may post as fast
// as the pool takes work.
inline constexpr int32_t WINDOW_DISPATCH_PACING_MICROSECONDS = 1000;

struct ProbeSettings {
    std::string url = PROBE_URL;
    std::string marker;  // code page 936; empty means MARKER_TEXT_UTF8 converted
    int32_t connectTimeout = CHECK_TIMEOUT_MILLISECONDS;
    int32_t sendTimeout = CHECK_TIMEOUT_MILLISECONDS;
    int32_t receiveTimeout = CHECK_TIMEOUT_MILLISECONDS;
    HttpClientLimits limits;
};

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
