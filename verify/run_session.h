#pragma once
// The owner of one RunContext: the context that the check tasks work on for as long as it lives,
// ended in the one order that leaves no thread behind that could still reach it.
//
// Making it installs its context as the active one (SetActiveRunContext); only one session may
// live at a time. end(), which destruction runs too, stops whatever run is left (StopRun, which
// serves the window while it waits), then waits until no dispatcher thread is left, releases the
// task-parameter document and clears the active context. A dispatcher whose completion box is up
// ends only when the box goes, so the owner closes its window (which ends the box) first.
// Window's thread only.

#include "verify/run_context.h"

class Window;

class RunSession {
  public:
    explicit RunSession(Window& window);
    ~RunSession();
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    [[nodiscard]] RunContext& context() { return m_context; }

    // Ends the session as described above; a second call does nothing.
    void end();

  private:
    RunContext m_context;
    bool m_ended = false;
};
