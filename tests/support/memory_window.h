#pragma once
// The window port in memory, for tests of run control, the dispatcher and the check task.
//
// Every call runs directly on the calling thread under one mutex, so nothing needs serving:
// waitServing just polls its condition, running meanwhile the events that other threads posted,
// as a real window's thread would run a click that arrives during a wait. Captions start as "开始"
// and "暂停", the edit box as "500". Hooks run on the calling thread outside the mutex (they may
// call the window) before the call returns, which lets a test act at an exact point of a task or of
// the dispatcher.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "verify/list/row_store.h"
#include "verify/port/window.h"

class MemoryWindow final : public Window {
  public:
    struct Message {
        std::string title;
        std::string text;
    };
    using Hook = std::function<void(const std::string& text)>;
    // A check's report with the row's status at the moment it came.
    struct FinishedCheck {
        CheckReport report;
        std::string statusThen;
    };

    MemoryWindow();

    // Test set-up and inspection (any thread).
    void addRows(const std::vector<std::string>& proxies); // status "等待操作" each
    [[nodiscard]] std::string status(int32_t row);         // the status cell's text
    // The rows themselves, typed.
    [[nodiscard]] RowStore& rows() { return m_rows; }
    [[nodiscard]] std::string paneText(int32_t pane);
    // The row's info text as last set (empty when none was).
    [[nodiscard]] std::string rowInfo(int32_t row);
    [[nodiscard]] std::vector<Message> messages();
    [[nodiscard]] std::vector<FinishedCheck> finishedChecks();
    [[nodiscard]] int32_t completionBoxesShown();
    // Runs `hook` with the status's text whenever a check sets row `row`'s status.
    void onStatusChange(int32_t row, Hook hook);
    // Runs `hook` with the row's proxy whenever another thread than the window's (the one that
    // made this window), such as the dispatcher, reads row `row` to check it, after the read.
    void onProxyRead(int32_t row, Hook hook);

    // The completion box returns at once when told so; otherwise it blocks until
    // releaseCompletionBoxes (the box being closed) or closeWindow (the window going away).
    void setCompletionBoxClosesAtOnce(bool atOnce);
    void releaseCompletionBoxes();
    void closeWindow();
    // Blocks until `count` completion boxes have been shown in all.
    void waitForCompletionBoxes(int32_t count);
    // The rows' statuses at the moment the last completion box was shown.
    [[nodiscard]] std::vector<std::string> statusesAtCompletionBox();

    // What the open-file dialog answers from now on (nothing: cancelled, as at the start).
    void setChosenFile(std::optional<std::string> path);

    // Queues `event` to run on the window's thread: in its next waitServing or
    // processPendingEvents.
    void post(std::function<void()> event);

    // Window
    int32_t itemCount() override;
    std::string cellText(int32_t row, int32_t column) override;
    RowToCheck rowToCheck(int32_t row) override;
    bool beginCheck(const RowRef& row) override;
    bool setRowStatus(const RowRef& row, RowStatus status) override;
    bool endCheck(const RowRef& row, const RowOutcome& outcome) override;
    void checkFinished(const CheckReport& report) override;
    int32_t insertRow() override;
    void setCellText(int32_t row, int32_t column, const std::string& text) override;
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
    bool statusSet(bool written, int32_t row);
    void runHook(const std::map<int32_t, Hook>& hooks, int32_t row, const std::string& text);
    void runPostedEvents();

    const std::thread::id m_windowThread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    RowStore m_rows; // under its own lock
    std::vector<std::string> m_panes;
    std::string m_threadCount;
    std::string m_startStopCaption;
    std::string m_pauseContinueCaption;
    std::vector<Message> m_messages;
    std::vector<FinishedCheck> m_finishedChecks;
    int32_t m_completionBoxesShown = 0;
    int32_t m_completionBoxesReleased = 0;
    bool m_completionBoxClosesAtOnce = false;
    bool m_closed = false;
    std::vector<std::string> m_statusesAtCompletionBox;
    std::vector<std::function<void()>> m_events;
    std::optional<std::string> m_chosenFile;
    std::map<int32_t, Hook> m_statusHooks;
    std::map<int32_t, Hook> m_proxyReadHooks;
};
