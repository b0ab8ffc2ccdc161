#pragma once
// The run's view: what a run tells a person and asks of the front end. The panes of the status
// bar, the end of a run told to the user, and the waits of the thread that owns the view. The
// window and the console program both implement it; only the window adds the edit box, the
// captions, the boxes and the dialogs (window.h). The list itself is the engine's (RowStore, in
// the run's context): front ends watch it, and nothing about a row passes through here.
//
// Every text that crosses it is a code page 936 byte string. Every operation may be called from
// any thread, unless it says otherwise. Panes that do not exist make a setter do nothing.
//
// The panes never wait for the thread that owns the view: they change a store of their own under
// a short lock, so a check task or the dispatcher may set them at any rate, also while holding a
// lock of its own.

#include <cstdint>
#include <functional>
#include <string>

// Panes of 状态条1, from the left.
inline constexpr int32_t STATE_LABEL_PANE = 0; // "状态："
inline constexpr int32_t MESSAGE_PANE = 1;
inline constexpr int32_t TOTAL_LABEL_PANE = 2; // "总数："
inline constexpr int32_t ROW_COUNT_PANE = 3;
inline constexpr int32_t AVAILABLE_LABEL_PANE = 4; // "可用："
inline constexpr int32_t COUNT_PANE = 5;           // availableCount
inline constexpr int32_t PANE_COUNT = 6;

class RunView {
  public:
    virtual ~RunView() = default;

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
