#pragma once
// Everything one program (or one test) needs to run verifications: its list-and-panes view, the
// shared run state, the result file and the probe.

#include <cstdint>
#include <string>

#include "verify/check/probe_settings.h"
#include "verify/files/result_file.h"
#include "verify/run/proxy_inquiry.h"
#include "verify/run/run_state.h"

class ListView;

// A window's dispatcher sleeps a millisecond after every row it posts, so a run shows its rows
// one after another at a pace the eye can follow; a dispatcher without a window may post as fast
// as the pool takes work.
inline constexpr int32_t WINDOW_DISPATCH_PACING_MICROSECONDS = 1000;

struct RunContext {
    explicit RunContext(ListView& v) : view(v) {}
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    ListView& view;
    RunState state;
    ResultFile resultFile;
    ProbeSettings probe;
    // What the run asks of working proxies beyond the verdict; StartRun prepares it from probe.
    ProxyInquiry inquiry;
    int32_t dispatchPacingMicroseconds = WINDOW_DISPATCH_PACING_MICROSECONDS;
    // True: the result file is where working proxies are kept, and a line that could not be
    // written is told (pane 1, pane 5, the row's tip). False: the front end keeps them itself
    // (the console program's outputs, which tell their own failures); the engine then only
    // counts them.
    bool resultFileIsTheRecord = true;
    // Where the result file is (UTF-8, ending in "/"; empty while none is open), and whether that
    // is the program's own directory: the completion box says so in its usual words, and names
    // any other folder in full.
    std::string resultDirectory;
    bool resultBesideProgram = true;
};
