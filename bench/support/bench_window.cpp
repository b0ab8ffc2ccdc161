/*
 * Connects session, port and window, and fires the import action last, once its handlers are
 * connected and the result file has been asked for.
 */
#include "bench/support/bench_window.h"

#include <QAction>

#include <optional>

#include "app/port/run_buttons.h"
#include "app/program/form_menu_commands.h"
#include "verify/files/result_file.h"

BenchWindow::BenchWindow(const std::string& listPath, const std::string& directory)
{
    session.attachView(port);
    window.load();
    // Set before the trigger below: a file request is answered with `listPath`.
    port.setFileChooser(
        [listPath](const std::string&, const std::string&) { return std::optional(listPath); });
    ConnectFormMenuCommands(window, port, context.rows, importState);
    ConnectRunControl(window, port, context);
    (void)OpenResultFile(context.resultFile, directory);
    window.importAction->trigger();
}

BenchWindow::~BenchWindow()
{
    window.close();
    session.end();
}
