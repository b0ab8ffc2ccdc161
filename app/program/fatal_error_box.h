#pragma once
// The program's fatal error box, installed as the hook of RaiseFatalError (web/fatal_error.h).

#include <string>

// "运行时出错!", a blank line, "错误信息：" and `message` (UTF-8).
[[nodiscard]] std::string FatalErrorText(const std::string& message);

// Shows the error box (title "错误", error icon, OK) for `message` and returns when it is closed;
// the caller then ends the process. Any thread: a box for another thread is shown on the window's
// thread while the caller waits. Without a widget application the text goes to stderr instead.
void ShowFatalErrorBox(const std::string& message);

// Makes ShowFatalErrorBox the fatal error hook. Main thread, before any worker starts.
void InstallFatalErrorBox();
