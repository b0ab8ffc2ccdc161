#pragma once
// Connects the window's run buttons to run control: 按钮1 to StartStopClicked, 按钮2 to
// PauseContinueClicked, both on `context` through the window port `port`.
//
// The program's own order around it (start-up's part): HttpClient_GlobalInit before any worker;
// a RunSession on the window's port, made before the window is loaded and living until the exit
// routine, after the window has gone (which closes a completion box that is still up);
// OpenResultFile(context.resultFile, ProgramDirectory) in the created event; StopRun in the
// destroy event.

class MainWindow;
class Window;
struct RunContext;

// `port` and `context` must outlive the window's buttons.
void ConnectRunControl(MainWindow& window, Window& port, RunContext& context);
