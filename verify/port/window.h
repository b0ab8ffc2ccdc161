#pragma once
// The window port: the run's view (run_view.h) plus what only a window has, the dialogs and
// captions that run control and the list commands use: the thread-count edit box, the captions of
// the two buttons, message boxes, the open-file dialog and the progress box of a long command.
//
// Threads: the panes never wait (run_view.h). Everything here is carried out on the window's
// thread; called from another thread, the caller waits until it is done. Before a caption changes
// or a box or the dialog comes up, the window shows every change of the list and the panes made
// before the call.

#include <cstdint>
#include <optional>
#include <string>

#include "verify/port/run_view.h"

enum class WindowButton { StartStop, PauseContinue }; // 按钮1, 按钮2

class Window : public RunView {
  public:
    // 编辑框1.
    virtual std::string threadCountText() = 0;
    virtual void setThreadCountText(const std::string& text) = 0;
    // Captions of 按钮1 and 按钮2: shown for the eye, never read back to decide anything.
    virtual void setCaption(WindowButton button, const std::string& text) = 0;
    virtual std::string caption(WindowButton button) = 0;

    // A modal information box with an OK button; returns when it is closed.
    virtual void showMessage(const std::string& title, const std::string& text) = 0;
    // A Yes/No information box; true for Yes.
    virtual bool askYesNo(const std::string& title, const std::string& text) = 0;
    // The completion box, shown for a thread that is not the window's: the caller waits until the
    // user closes it (or the window goes away) while the main window stays usable.
    virtual void showCompletionBox(const std::string& title, const std::string& text) = 0;
    // A window tells the end of a run with its completion box.
    void announceCompletion(const std::string& title, const std::string& text) final
    {
        showCompletionBox(title, text);
    }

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
};
