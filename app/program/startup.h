#pragma once
// The program's life on the main thread: start-up, the event loop, the close and the end.
//
// main() makes the application object and calls RunProgram with the probe kept in the user's
// configuration directory: the shipped program takes no command line, and reads no setting but
// the probe that 探测设置… keeps. Tests call RunProgram in-process with options that put the
// program directory and the probe where the test wants them and drive the running window.

#include <functional>
#include <string>
#include <vector>

#include "verify/run/run_context.h"

class MainWindow;

struct ProgramOptions {
    // The program directory, ending in "/"; empty: the directory of the program file.
    std::string programDirectory;
    // The page and marker every check fetches, unless a probe is kept in probeSettingsFile.
    ProbeSettings probe;
    // Where 探测设置… keeps the probe between starts (UTF-8); empty: nowhere, and the probe
    // above stands.
    std::string probeSettingsFile;
    // List files (UTF-8 paths) imported one after the other once the window is shown, as files
    // dropped on the list are.
    std::vector<std::string> listFiles;
    // Runs on the window's thread inside the event loop, once the window has been shown.
    std::function<void(RunContext& context, MainWindow& mainWindow)> onShown;
};

// The program entry after the application object exists: makes the run's state, registers the
// exit routine, starts up, runs the event loop until the main window has been closed and returns
// the exit status 0 after the exit routine. A fatal error ends the process from inside with 255.
// While it runs, SIGTERM, SIGINT and SIGHUP close the window as its close button does, but without
// the prompt, so the run stops and the entry returns 0 as after a close.
// Main thread only; it may be called again once it has returned.
[[nodiscard]] int RunProgram(const ProgramOptions& options = {});
