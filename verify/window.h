#pragma once
// The window port: exactly the window operations that proxy verification uses.
//
// Every text that crosses it is a code page 936 byte string. Every operation may be called from
// any thread. Row and pane indexes that do not exist make a setter do nothing and a getter return
// the empty text.
//
// Two kinds of call:
//  - The list's data and the panes (itemCount, cellText, setCellText, setRowInfo,
//    setCurrentSelection, currentSelection, makeRowVisible, setPaneText) never wait for the
//    window's thread: they change or read a store of their own under a short lock, so a check
//    task or the dispatcher may make them at any rate, also while holding a lock of its own. A
//    read sees every change made before it, from whichever thread; changes are applied one at a
//    time, in the order they were made. What the window shows follows within a frame.
//  - Everything else (insertRow and deleteAllRows, the edit box, the captions, the boxes and the
//    dialog) is carried out on the window's thread; called from another thread, the caller
//    waits until it is done. Before a caption changes or a box or the dialog comes up, the
//    window shows every change of the list and the panes made before the call.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "verify/check_report.h"

enum class WindowButton { StartStop, PauseContinue }; // 按钮1, 按钮2

// Columns of ProxyList (超级列表框1).
inline constexpr int32_t NUMBER_COLUMN = 0; // "序号"
inline constexpr int32_t PROXY_COLUMN = 1;  // "代理"
inline constexpr int32_t STATUS_COLUMN = 2; // "状态"
inline constexpr int32_t LIST_COLUMN_COUNT = 3;

// Panes of 状态条1, from the left.
inline constexpr int32_t STATE_LABEL_PANE = 0; // "状态："
inline constexpr int32_t MESSAGE_PANE = 1;
inline constexpr int32_t TOTAL_LABEL_PANE = 2; // "总数："
inline constexpr int32_t ROW_COUNT_PANE = 3;
inline constexpr int32_t AVAILABLE_LABEL_PANE = 4; // "可用："
inline constexpr int32_t COUNT_PANE = 5;           // availableCount
inline constexpr int32_t PANE_COUNT = 6;

class Window {
  public:
    virtual ~Window() = default;

    // ProxyList (超级列表框1).
    virtual int32_t itemCount() = 0;
    virtual int32_t insertRow() = 0; // appended with empty cells; returns its index
    virtual std::string cellText(int32_t row, int32_t column) = 0;
    virtual void setCellText(int32_t row, int32_t column, const std::string& text) = 0;
    virtual void setCurrentSelection(int32_t row) = 0; // -1 clears it
    virtual int32_t currentSelection() = 0;            // -1 when none
    virtual void makeRowVisible(int32_t row) = 0;
    virtual void deleteAllRows() = 0;
    // The row's info text: why its last check ended as it did and how long it took, shown when
    // the pointer rests on the row. Windows that show none keep the default, which ignores it.
    virtual void setRowInfo(int32_t /*row*/, const std::string& /*gbkText*/) {}
    // After a check has set its row's final status and, for a working proxy, recorded it. Called
    // on the task's worker thread; it must not wait for the window's thread. Windows that report
    // nothing per proxy keep the default, which ignores it.
    virtual void checkFinished(const CheckReport& /*report*/) {}

    // 状态条1.
    virtual void setPaneText(int32_t pane, const std::string& text) = 0;
    // 编辑框1.
    virtual std::string threadCountText() = 0;
    virtual void setThreadCountText(const std::string& text) = 0;
    // Captions of 按钮1 and 按钮2.
    virtual std::string caption(WindowButton button) = 0;
    virtual void setCaption(WindowButton button, const std::string& text) = 0;

    // A modal information box with an OK button; returns when it is closed.
    virtual void showMessage(const std::string& title, const std::string& text) = 0;
    // A Yes/No information box; true for Yes.
    virtual bool askYesNo(const std::string& title, const std::string& text) = 0;
    // The completion box, shown for a thread that is not the window's: the caller waits until the
    // user closes it (or the window goes away) while the main window stays usable.
    virtual void showCompletionBox(const std::string& title, const std::string& text) = 0;

    // The open-file dialog with `filter` in Qt's form (a text, so code page 936), starting at
    // `initialPath` (UTF-8, as file names are). The chosen path (UTF-8), or nothing when
    // cancelled.
    virtual std::optional<std::string> chooseOpenFile(const std::string& filter,
                                                      const std::string& initialPath) = 0;

    // Window thread only. A progress box for a long command (the import of a large list) with a
    // cancel button, which Esc presses too; it appears only once the command has taken a moment.
    // `total` is the amount of work, `done` how much of it is behind. progressGoesOn also serves
    // the box's events and returns false once the user has cancelled. Windows without such a box
    // keep the defaults: nothing is shown and nothing is cancelled.
    virtual void openProgress(const std::string& /*text*/, int64_t /*total*/) {}
    virtual bool progressGoesOn(int64_t /*done*/) { return true; }
    virtual void closeProgress() {}

    // Window thread only. Serves pending events (input, painting, other threads' calls); cheap
    // when called often. False once the window is closing: a long loop must then end.
    virtual bool processPendingEvents() = 0;
    // Window thread only. Keeps serving events and other threads' calls until `done` holds.
    virtual void waitServing(const std::function<bool()>& done) = 0;
};
