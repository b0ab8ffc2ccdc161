#pragma once
// The system's fatal run-time error: a usage error that ends the process with exit status 255.
//
// The unit reports through a hook so that the program can show its error box first. The default
// hook writes the message to stderr. Whatever the hook does, the process then ends at once.

#include <string>

// `message` is UTF-8 (it goes to a message box or a terminal), for example HttpClient's
// thread-binding message "WEB客户不能跨线程使用。".
using FatalErrorHook = void (*)(const std::string& message);

// Installs the hook (nullptr restores the default). Call before any worker starts.
void SetFatalErrorHook(FatalErrorHook hook);

// Calls the hook, then ends the process with exit status 255 without running exit routines.
[[noreturn]] void RaiseFatalError(const std::string& message);
