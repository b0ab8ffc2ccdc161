#pragma once
// Connects the window's run buttons to run control: 按钮1 to StartStopClicked, 按钮2 to
// PauseContinueClicked, both on `context`.
//
// The program's own order around it (start-up's part): HttpClient_GlobalInit before any worker;
// a RunContext on the window's port, made before the window is loaded and living until the
// process ends; SetActiveRunContext(&context) before any run (the check tasks reach the context
// through it); OpenResultFile(context.resultFile, ProgramDirectory) in the created event; StopRun
// in the destroy event; WaitForDispatchers(context.state) in the exit routine, after the window
// has gone (which closes a completion box that is still up), before the context is released.

class MainWindow;
struct RunContext;

// `context` must outlive the window's buttons.
void ConnectRunControl(MainWindow& window, RunContext& context);
