#pragma once
// The window port for a process without a window: the list, the panes, the edit box and the
// captions live in memory, and what the engine would show in a box goes to stderr.
//
// Every operation runs at once on the calling thread under one mutex, so a call from a worker or
// the dispatcher never waits for the main thread. The main thread's waits (waitServing) serve
// the program's own events instead: signals and the progress line, through the server set with
// setEventServer. The completion box returns at once and tells the program that the run is over.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "verify/window.h"

class ConsoleWindow final : public Window {
  public:
    // Serves the program's events, waiting for them up to the given time. Main thread.
    using EventServer = std::function<void(std::chrono::milliseconds limit)>;

    ConsoleWindow();

    // Set-up, before the run: one row per line ("序号" from 1, the line, "等待操作").
    void addRows(const std::vector<std::string_view>& lines);
    void setEventServer(EventServer server);
    // Runs, on the dispatcher's thread, when the run announces that every proxy is checked.
    void setCompletionListener(std::function<void()> listener);
    // Runs on the check's worker thread as each check ends, before it is counted, so what the
    // listener writes is out before the counts say so. Must not wait for the main thread.
    void setReportListener(std::function<void(const CheckReport&)> listener);

    // Any thread, lock-free: checks that have ended, and those of them whose proxy works.
    [[nodiscard]] int64_t checkedCount() const { return m_checked.load(); }
    [[nodiscard]] int64_t workingCount() const { return m_working.load(); }
    [[nodiscard]] bool runAnnounced() const { return m_announced.load(); }
    [[nodiscard]] std::string paneText(int32_t pane);

    using Clock = std::chrono::steady_clock;
    // Any thread: checks under way, and when the latest of those that began by `time` began.
    [[nodiscard]] int64_t runningCount();
    [[nodiscard]] std::optional<Clock::time_point> latestStartBy(Clock::time_point time);

    // Window
    int32_t itemCount() override;
    int32_t insertRow() override;
    std::string cellText(int32_t row, int32_t column) override;
    void setCellText(int32_t row, int32_t column, const std::string& text) override;
    void checkFinished(const CheckReport& report) override;
    void setCurrentSelection(int32_t row) override;
    int32_t currentSelection() override;
    void makeRowVisible(int32_t row) override;
    void deleteAllRows() override;
    void setPaneText(int32_t pane, const std::string& text) override;
    std::string threadCountText() override;
    void setThreadCountText(const std::string& text) override;
    std::string caption(WindowButton button) override;
    void setCaption(WindowButton button, const std::string& text) override;
    void showMessage(const std::string& title, const std::string& text) override;
    bool askYesNo(const std::string& title, const std::string& text) override;
    void showCompletionBox(const std::string& title, const std::string& text) override;
    std::optional<std::string> chooseOpenFile(const std::string& filter,
                                              const std::string& initialPath) override;
    bool processPendingEvents() override;
    void waitServing(const std::function<bool()>& done) override;

  private:
    using Row = std::array<std::string, LIST_COLUMN_COUNT>;

    [[nodiscard]] bool validCell(int32_t row, int32_t column) const;
    void noteStarted(int32_t row);
    void noteEnded(int32_t row);

    std::mutex m_mutex; // guards everything below but the atomics and the set-up hooks
    std::vector<Row> m_rows;
    std::array<std::string, PANE_COUNT> m_panes;
    std::string m_threadCount;
    std::string m_startStopCaption;
    std::string m_pauseContinueCaption;
    int32_t m_selection = -1;

    std::mutex m_runningMutex;                           // guards the two below
    std::map<int32_t, Clock::time_point> m_runningSince; // by row
    std::multiset<Clock::time_point> m_runningStarts;
    std::atomic<int64_t> m_checked{0};
    std::atomic<int64_t> m_working{0};
    std::atomic<bool> m_announced{false};
    EventServer m_eventServer;                                // set before the run, then only read
    std::function<void()> m_completionListener;               // likewise
    std::function<void(const CheckReport&)> m_reportListener; // likewise
};
