#pragma once
// The window's application object aborts the process (SIGABRT) when it cannot open a display:
// no DISPLAY or WAYLAND_DISPLAY, one that does not answer, no platform plugin that loads. Qt
// tells it as a fatal message and then calls abort(). While a NoDisplayExit lives, such a fatal
// message ends the process with EXIT_NO_DISPLAY instead, after a line on standard error that says
// why. Make one around the making of the QApplication only (main thread).

// Exit status 2, as for a command line the program does not take: it cannot run as asked.
inline constexpr int EXIT_NO_DISPLAY = 2;

class NoDisplayExit {
  public:
    NoDisplayExit();
    ~NoDisplayExit(); // gives Qt's messages back to the handler they had
    NoDisplayExit(const NoDisplayExit&) = delete;
    NoDisplayExit& operator=(const NoDisplayExit&) = delete;
};
