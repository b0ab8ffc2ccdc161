#pragma once
// The list-and-panes view of a process without a window: the panes live in memory, the rows stay
// empty (the run takes its rows from the list as it is read, and they stand in no list),
// and the end of a run is told to the program, which reports it itself. There is no edit box, no
// caption and no box: the console program starts and stops its run itself (StartRun, StopRun).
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

#include "verify/list/row_store.h"
#include "verify/port/list_view.h"

class ConsoleWindow final : public ListView {
  public:
    // Serves the program's events, waiting for them up to the given time. Main thread.
    using EventServer = std::function<void(std::chrono::milliseconds limit)>;

    void setEventServer(EventServer server);
    // Runs, on the dispatcher's thread, when the run announces that every proxy is checked.
    void setCompletionListener(std::function<void()> listener);
    // Runs on the check's worker thread as each check ends, before it is counted, so what the
    // listener writes is out before the counts say so. Must not wait for the main thread.
    void setReportListener(std::function<void(const CheckReport&)> listener);

    [[nodiscard]] std::string paneText(int32_t pane);

    // ListView
    int32_t itemCount() override;
    std::string cellText(int32_t row, int32_t column) override;
    RowToCheck rowToCheck(int32_t row) override;
    bool beginCheck(const RowRef& row) override;
    bool setRowStatus(const RowRef& row, RowStatus status) override;
    bool endCheck(const RowRef& row, const RowOutcome& outcome) override;
    void checkFinished(const CheckReport& report) override;
    void setPaneText(int32_t pane, const std::string& text) override;
    void announceCompletion(const std::string& title, const std::string& text) override;
    bool processPendingEvents() override;
    void waitServing(const std::function<bool()>& done) override;

  private:
    RowStore m_rows;    // under its own lock
    std::mutex m_mutex; // guards m_panes
    std::array<std::string, PANE_COUNT> m_panes;
    EventServer m_eventServer;                                // set before the run, then only read
    std::function<void()> m_completionListener;               // likewise
    std::function<void(const CheckReport&)> m_reportListener; // likewise
};
