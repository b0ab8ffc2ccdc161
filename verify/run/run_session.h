#pragma once
// The owner of one RunContext: the context that the check tasks work on for as long as it lives,
// ended in the one order that leaves no thread behind that could still reach it.
//
// Making it installs its context as the active one (InstallRunContext), unless another session
// is live: then this one is refused (live() is false), its context is never the active one and
// StartRun refuses to start a run in it, so the session that is live keeps its tasks. end(),
// which destruction runs too, stops whatever run is left (StopRun, which
// serves the window while it waits), then waits until no dispatcher thread is left, releases the
// task-parameter document and clears the active context. A dispatcher whose completion box is up
// ends only when the box goes, so the owner closes its window (which ends the box) first.
// The view's thread only.

#include "verify/run/run_context.h"

class RunView;

class RunSession {
  public:
    // A session whose view comes later (attachView): the list exists before any view of it.
    RunSession();
    explicit RunSession(RunView& view);
    ~RunSession();
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    [[nodiscard]] RunContext& context() { return m_context; }
    // False when another session was live when this one was made.
    [[nodiscard]] bool live() const { return m_live; }
    // The view the run talks to, before the first run; it must outlive end().
    void attachView(RunView& view) { m_context.view = &view; }

    // Ends the session as described above; a second call does nothing.
    void end();

  private:
    RunContext m_context;
    bool m_live = false;
    bool m_ended = false;
};
