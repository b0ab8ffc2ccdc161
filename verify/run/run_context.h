#pragma once
// Everything one program (or one test) needs to run verifications: the list, the shared run
// state, the result file, the probe, and the view the run talks to.

#include <cstdint>
#include <functional>
#include <string>

#include "verify/check/check_report.h"
#include "verify/check/probe_settings.h"
#include "verify/files/result_file.h"
#include "verify/list/row_store.h"
#include "verify/run/proxy_inquiry.h"
#include "verify/run/run_state.h"

class RowFeed;
class RunView;
class TransferChecks;

// A window's dispatcher sleeps a millisecond after every row it posts, so a run shows its rows
// one after another at a pace the eye can follow; a dispatcher without a window may post as fast
// as the pool takes work.
inline constexpr int32_t WINDOW_DISPATCH_PACING_MICROSECONDS = 1000;

struct RunContext {
    RunContext() { resultFile.lockPatience = &state.lockPatience; }
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    // The list: made with the context, before any view, which watches it (its change listener).
    RowStore rows;
    // The front end that the run talks to; set before the first run and kept while the context
    // lives. No run starts without one.
    RunView* view = nullptr;
    // Runs on the check's worker thread once a check has set its row's final status and, for a
    // working proxy, recorded it, before the check counts as finished: front ends that report per
    // proxy (the console's records) take it from here. Must not wait for the view's thread. Set
    // before the first run, then only read; empty: nobody listens.
    std::function<void(const CheckReport&)> checkFinished;
    RunState state;
    ResultFile resultFile;
    ProbeSettings probe;
    // What the run asks of working proxies beyond the verdict; StartRun prepares it from probe.
    ProxyInquiry inquiry;
    int32_t dispatchPacingMicroseconds = WINDOW_DISPATCH_PACING_MICROSECONDS;
    // Set: the run checks the rows of this feed as they come and reads none of the list; a row
    // whose end the feed knows is recorded so without a request (row_feed.h). At most
    // `feedTasksAhead` (at least 1) of its tasks are posted and unfinished at once, so neither the
    // pool's queue nor the task-parameter document grows with the rows fed. None: every row of
    // the list in its order, every check sent.
    RowFeed* rowFeed = nullptr;
    int32_t feedTasksAhead = 1;
    // Set: the run's checks wait for their fetches on these transfer loops, and no pool is made;
    // the thread count of a start is then the number of checks under way at once. None: each
    // check holds a pool worker (the window's way).
    TransferChecks* transferChecks = nullptr;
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
