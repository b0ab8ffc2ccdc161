#pragma once
// The list-and-panes view: exactly what a run's checks need of a front end. The proxy list's rows
// (read by the dispatcher, changed by the check tasks), the panes of the status bar, the end of a
// run told to the user, and the waits of the thread that owns the view. The window and the
// console program both implement it; only the window adds the dialogs and captions (window.h).
//
// Every text that crosses it is a code page 936 byte string. Every operation may be called from
// any thread, unless it says otherwise. Rows and panes that do not exist make a setter do nothing
// and a getter return the empty text.
//
// The rows and the panes never wait for the thread that owns the view: they change or read a
// store of their own under a short lock, so a check task or the dispatcher may call them at any
// rate, also while holding a lock of its own. A read sees every change made before it, from
// whichever thread; changes are applied one at a time, in the order they were made.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "verify/check/check_report.h"
#include "verify/list/row_status.h"

// Columns of ProxyList (超级列表框1).
inline constexpr int32_t NUMBER_COLUMN = 0; // "序号"
inline constexpr int32_t PROXY_COLUMN = 1;  // "代理"
inline constexpr int32_t STATUS_COLUMN = 2; // "状态"
// What a judge and the address databases found of a working proxy (shown once either is set).
inline constexpr int32_t EXIT_COLUMN = 3;      // "出口地址"
inline constexpr int32_t ANONYMITY_COLUMN = 4; // "匿名度"
inline constexpr int32_t COUNTRY_COLUMN = 5;   // "国家"
inline constexpr int32_t NETWORK_COLUMN = 6;   // "网络"
inline constexpr int32_t LIST_COLUMN_COUNT = 7;

// Panes of 状态条1, from the left.
inline constexpr int32_t STATE_LABEL_PANE = 0; // "状态："
inline constexpr int32_t MESSAGE_PANE = 1;
inline constexpr int32_t TOTAL_LABEL_PANE = 2; // "总数："
inline constexpr int32_t ROW_COUNT_PANE = 3;
inline constexpr int32_t AVAILABLE_LABEL_PANE = 4; // "可用："
inline constexpr int32_t COUNT_PANE = 5;           // availableCount
inline constexpr int32_t PANE_COUNT = 6;

// The list's generation that no list ever has: a row the dispatcher found missing gets it, so
// nothing its check finds is ever written into a row imported later.
inline constexpr uint32_t NO_GENERATION = 0;

// A row as a check addresses it: its index and the list's generation when the dispatcher read
// it. The list raises its generation at every clear, so a check of a row that was cleared away
// writes nothing into the rows that came after it, whatever their indexes.
struct RowRef {
    int32_t index = -1;
    uint32_t generation = NO_GENERATION;
    bool operator==(const RowRef&) const = default;
};

// What the dispatcher reads of a row, in one read: its proxy and where the row is.
struct RowToCheck {
    std::string proxy; // empty for a row that does not exist
    RowRef row;
};

// Milliseconds of a check that sent nothing (or has not run).
inline constexpr int32_t NO_MILLISECONDS = -1;

// How a check ended, as its row keeps it.
struct RowOutcome {
    RowStatus status = RowStatus::Failed; // Working or Failed
    const char* reasonCode = nullptr;     // ReasonCode's stable word (static storage)
    int32_t milliseconds = NO_MILLISECONDS;
    std::string info;                      // why, for the row's tip (code page 936)
    std::optional<ProxyFindings> findings; // a working proxy's, when the probe asks for them
};

class ListView {
  public:
    virtual ~ListView() = default;

    // ProxyList (超级列表框1). The status column reads the status's text (row_status.h).
    virtual int32_t itemCount() = 0;
    virtual std::string cellText(int32_t row, int32_t column) = 0;
    // The row's proxy and its place, read at once: a clear cannot come between the two.
    virtual RowToCheck rowToCheck(int32_t row) = 0;

    // A check of `row` begins: the row becomes the only selected one and is brought into view,
    // and shows "正在验证". False, with nothing changed, when the row is gone (its list was
    // cleared).
    virtual bool beginCheck(const RowRef& row) = 0;
    // The row shows `status` (a cut-off check's row goes back to waiting); false when it is gone.
    virtual bool setRowStatus(const RowRef& row, RowStatus status) = 0;
    // The check of `row` has ended: its status, reason and time; false when the row is gone.
    virtual bool endCheck(const RowRef& row, const RowOutcome& outcome) = 0;
    // After a check has set its row's final status and, for a working proxy, recorded it. Called
    // on the task's worker thread; it must not wait for the view's thread. Views that report
    // nothing per proxy keep the default, which ignores it.
    virtual void checkFinished(const CheckReport& /*report*/) {}

    // 状态条1.
    virtual void setPaneText(int32_t pane, const std::string& text) = 0;

    // Every check of the run has ended: the user is told so (`title`, `text`). Called on the
    // dispatcher's thread, which waits until the user has taken note (a window's completion box
    // is closed, or the window goes away); the view stays usable meanwhile.
    virtual void announceCompletion(const std::string& title, const std::string& text) = 0;

    // The view's own thread only. Serves pending events (input, painting, other threads' calls);
    // cheap when called often. False once the view is closing: a long loop must then end.
    virtual bool processPendingEvents() = 0;
    // The view's own thread only. Keeps serving events and other threads' calls until `done`
    // holds.
    virtual void waitServing(const std::function<bool()>& done) = 0;
};
