#pragma once
// The run's view of a process without a window: the panes live in memory, and the end of a run
// is told to the program, which reports it itself. There is no edit box, no caption and no box:
// the console program starts and stops its run itself (StartRun, StopRun), and reads the list
// and the checks' reports from the run's context.
//
// Every operation runs at once on the calling thread, so a call from a worker or the dispatcher
// never waits for the main thread. The main thread's waits (waitServing) serve the program's own
// events instead: signals and the progress line, through the server set with setEventServer.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "verify/port/run_view.h"

class ConsoleWindow final : public RunView {
  public:
    // Serves the program's events, waiting for them up to the given time. Main thread.
    using EventServer = std::function<void(std::chrono::milliseconds limit)>;

    void setEventServer(EventServer server);
    // Runs, on the dispatcher's thread, when the run announces that every proxy is checked.
    void setCompletionListener(std::function<void()> listener);

    [[nodiscard]] std::string paneText(int32_t pane);

    // RunView
    void setPaneText(int32_t pane, const std::string& text) override;
    void announceCompletion(const std::string& title, const std::string& text) override;
    bool processPendingEvents() override;
    void waitServing(const std::function<bool()>& done) override;

  private:
    std::mutex m_mutex; // guards m_panes
    std::array<std::string, PANE_COUNT> m_panes;
    EventServer m_eventServer;                  // set before the run, then only read
    std::function<void()> m_completionListener; // likewise
};
