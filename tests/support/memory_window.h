#pragma once
// The window port in memory, for tests of run control, the dispatcher and the check task, and a
// watcher of the run's list (the context's RowStore) as a window's view would be.
//
// Every call runs directly on the calling thread under one mutex, so nothing needs serving:
// waitServing just polls its condition, running meanwhile the events that other threads posted,
// as a real window's thread would run a click that arrives during a wait. Captions start as "开始"
// and "暂停", the edit box as "500". Hooks run on the thread that changed or read the row, outside
// every lock (they may call the window and the list), before that call returns, which lets a test
// act at an exact point of a task or of the dispatcher.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "verify/check/check_report.h"
#include "verify/list/row_status.h"
#include "verify/port/window.h"

class RowStore;
struct RunContext;

class MemoryWindow final : public Window {
  public:
    struct Message {
        std::string title;
        std::string text;
    };
    using StatusHook = std::function<void(RowStatus status)>;
    using ReadHook = std::function<void()>;
    // A check's report with the row's status at the moment it came.
    struct FinishedCheck {
        CheckReport report;
        std::optional<RowStatus> statusThen;
    };

    MemoryWindow();

    // Watches `context`: its list's changes and reads, and its checks' reports (finishedChecks).
    // Once, before the first run; `context` must outlive this window's use.
    void watch(RunContext& context);

    // Test set-up and inspection of the watched list (any thread).
    void addRows(const std::vector<std::string>& proxies); // "序号" from 1, status "等待操作"
    [[nodiscard]] std::optional<RowStatus> status(int32_t row); // none for a missing row
    [[nodiscard]] RowStore& rows() { return *m_rows; }
    [[nodiscard]] std::string paneText(int32_t pane);
    [[nodiscard]] std::vector<Message> messages();
    [[nodiscard]] std::vector<FinishedCheck> finishedChecks();
    [[nodiscard]] int32_t completionBoxesShown();
    // Runs `hook` with the row's status whenever row `row` changes (a check begins, ends or is
    // cut off).
    void onStatusChange(int32_t row, StatusHook hook);
    // Runs `hook` whenever another thread than the window's (the one that made this window), such
    // as the dispatcher, reads row `row` to check it, after the read.
    void onProxyRead(int32_t row, ReadHook hook);

    // The completion box returns at once when told so; otherwise it blocks until
    // releaseCompletionBoxes (the box being closed) or closeWindow (the window going away).
    void setCompletionBoxClosesAtOnce(bool atOnce);
    void releaseCompletionBoxes();
    void closeWindow();
    // Blocks until `count` completion boxes have been shown in all.
    void waitForCompletionBoxes(int32_t count);
    // The rows' statuses at the moment the last completion box was shown.
    [[nodiscard]] std::vector<RowStatus> statusesAtCompletionBox();

    // What the open-file dialog answers from now on (nothing: cancelled, as at the start).
    void setChosenFile(std::optional<std::string> path);

    // Queues `event` to run on the window's thread: in its next waitServing or
    // processPendingEvents.
    void post(std::function<void()> event);

    // Window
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
    void rowChanged(int32_t row);
    void rowRead(int32_t row);
    void checkFinished(const CheckReport& report);
    void runPostedEvents();

    const std::thread::id m_windowThread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    RowStore* m_rows = nullptr; // the watched list, under its own lock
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
    std::vector<RowStatus> m_statusesAtCompletionBox;
    std::vector<std::function<void()>> m_events;
    std::optional<std::string> m_chosenFile;
    std::map<int32_t, StatusHook> m_statusHooks;
    std::map<int32_t, ReadHook> m_proxyReadHooks;
};
