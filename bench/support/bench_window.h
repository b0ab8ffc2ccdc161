#pragma once
// The real window (offscreen) wired as start-up wires it, for the benchmarks that run on it: the
// run buttons and the list's menu on the context of a session whose result file lies in
// `directory`, and the list at `listPath` imported through the menu.

#include <string>

#include "app/port/qt_window.h"
#include "app/window/main_window.h"
#include "verify/list/proxy_import.h"
#include "verify/run/run_context.h"
#include "verify/run/run_session.h"

struct BenchWindow {
    BenchWindow(const std::string& listPath, const std::string& directory);
    // The window closes first, which ends a completion box that is still up; then the session
    // ends what runs, while the port it serves through is still there.
    ~BenchWindow();
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    RunSession session;
    RunContext& context = session.context();
    MainWindow window{context.rows};
    QtWindow port{window};
    ImportState importState;
};
