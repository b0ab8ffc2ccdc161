#pragma once
// The window port on the real widgets of MainWindow.
//
// Threads: the port belongs to the thread that made it, which must be the window's thread. The
// list's rows (the run's RowStore, which the port watches) and the panes (the pending pane texts)
// live in stores that every thread reads and changes at once; a frame on the window's thread, at
// most FRAME_INTERVAL after the first change, shows what changed, and follows the checks'
// selection and scroll target at the pace of ViewFollow (at once when the run ends or pauses).
// Every other call made there runs at once; from any other thread it is carried out on the window's
// thread while the caller waits, so the window's thread has to keep serving events (its event loop,
// a modal box, processPendingEvents or waitServing) whenever another thread may be waiting on it.
//
// Lifetime: the port must outlive every thread that calls it, and the list's store the port; the
// window may go first. Once the window is gone, setters do nothing, getters return the empty
// text, boxes are not shown (askYesNo answers No), and no caller waits for anything.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/port/view_follow.h"
#include "verify/port/window.h"

class RowStore;

class MainWindow;
class QMessageBox;
class QProgressDialog;
class QPushButton;

class QtWindow : public QObject, public Window {
    Q_OBJECT
  public:
    // Stands in for the open-file dialog (tests): gets the filter (code page 936) and the start
    // path (UTF-8), returns the chosen path or nothing.
    using FileChooser =
        std::function<std::optional<std::string>(const std::string&, const std::string&)>;

    // About 60 frames a second: changes reach the screen as fast as the eye takes them in, and
    // the window's thread lays out and paints once per frame instead of once per change.
    static constexpr std::chrono::milliseconds FRAME_INTERVAL{16};

    explicit QtWindow(MainWindow& window);
    ~QtWindow() override;

    void setPaneText(int32_t pane, const std::string& text) override;
    std::string threadCountText() override;
    void setThreadCountText(const std::string& text) override;
    std::string caption(WindowButton button) override;
    void setCaption(WindowButton button, const std::string& text) override;

    void showMessage(const std::string& title, const std::string& text) override;
    bool askYesNo(const std::string& title, const std::string& text) override;
    void showCompletionBox(const std::string& title, const std::string& text) override;
    std::optional<std::string> chooseOpenFile(const std::string& filter,
                                              const std::string& previousPath) override;

    void openProgress(const std::string& text, int64_t total) override;
    bool progressGoesOn(int64_t done) override;
    void closeProgress() override;

    bool processPendingEvents() override;
    void waitServing(const std::function<bool()>& done) override;

    // Replaces the open-file dialog; an empty chooser brings the dialog back.
    void setFileChooser(FileChooser chooser);
    // The next open-file choice is `path`, without asking (a file dropped on the list). Window
    // thread only.
    void answerNextFileChoice(std::string path) { m_nextFileChoice = std::move(path); }
    // The list's rows the window shows (the run's).
    RowStore& rowStore() { return m_rows; }
    // How a frame treats the checks' selection and scroll target: shown at once, or when the
    // follow pace allows (the frame timer's frames).
    enum class Follow { AtOnce, Paced };
    // Window thread only: shows at once what the stores hold and the window does not show yet,
    // the selection and the scroll target as `follow` says.
    void deliverFrame(Follow follow = Follow::AtOnce);
    // Window thread only: the view follows the checks again, at once (End after the user
    // scrolled away).
    void resumeFollowing();
    // Window thread only: the view follows the checks from their next row on (a run starts).
    void followFromNowOn();
    // The clock that paces following; tests set one of their own.
    void setFollowClock(std::function<ViewFollow::Clock::time_point()> clock);

    // The least time between two real passes of processPendingEvents; calls in between return at
    // once. Tests set 0 to make every call a pass.
    void setPassInterval(std::chrono::nanoseconds interval) { m_passInterval = interval; }
    // How long a command runs before its progress box appears. Tests set 0 to have it at once.
    void setProgressDelay(std::chrono::milliseconds delay) { m_progressDelay = delay; }

  private:
    struct CompletionWait;

    bool onWindowThread() const { return std::this_thread::get_id() == m_windowThread; }
    bool windowOpen() const;
    static QPushButton* button(MainWindow& window, WindowButton which);
    void requestFrame();
    void startFrameTimer();
    void followChecks(MainWindow& window, Follow follow);
    void scheduleFollow(ViewFollow::Clock::time_point now, bool followed);
    void showSelection(MainWindow& window, int32_t row);
    void showPendingPanes(MainWindow& window);
    void noteViewSelection();
    void noteUserScroll();
    void endCompletionBoxes();
    std::shared_ptr<CompletionWait> openCompletionBox(const std::string& title,
                                                      const std::string& text);

    // Runs `work(window)` on the window's thread and returns its result, or `whenGone` when the
    // window is gone.
    template <typename Result, typename Work> Result ask(Result whenGone, Work&& work);
    template <typename Work> void run(Work&& work);

    const std::thread::id m_windowThread;
    QPointer<MainWindow> m_window;
    std::atomic<bool> m_windowClosing{false}; // a close has begun (or the window is gone)
    std::atomic<bool> m_windowGone{false};    // the window has been destroyed
    FileChooser m_fileChooser;
    std::optional<std::string> m_nextFileChoice; // window thread only
    // The list's rows, watched through their change listener; they outlive the port.
    RowStore& m_rows;
    std::mutex m_paneMutex;                                            // guards m_pendingPanes
    std::array<std::optional<std::string>, PANE_COUNT> m_pendingPanes; // set, not yet shown
    // Set by the first change after a frame, so that one queued request starts the next frame.
    std::atomic<bool> m_frameRequested{false};
    QTimer m_frameTimer;
    QElapsedTimer m_sinceFrame;
    bool m_showingSelection = false; // a frame is selecting: the view's echo is not the user's
    ViewFollow m_follow;             // window thread only
    QTimer m_followTimer;            // a frame when a waiting follow falls due
    std::function<ViewFollow::Clock::time_point()> m_followClock;
    QElapsedTimer m_passClock;
    qint64 m_lastPassNanoseconds = -1;
    std::chrono::nanoseconds m_passInterval; // end of the last real pass of processPendingEvents
    std::vector<std::weak_ptr<CompletionWait>> m_completionWaits; // window thread only
    QPointer<QProgressDialog> m_progress;                         // window thread only
    int64_t m_progressTotal = 0;
    std::chrono::milliseconds m_progressDelay;
    bool m_progressCancelled = false; // the cancel button, Esc or the box's close
};
