/*
 * Wires three of the window's signals to their commands. The lambdas hold the port and state by
 * reference, and the connections end with the window.
 */
#include "app/list_commands.h"

#include "app/home_page.h"
#include "app/main_window.h"
#include "verify/proxy_import.h"

void ConnectListCommands(MainWindow& window, Window& port, ImportState& state)
{
    QObject::connect(&window, &MainWindow::importRequested, &window,
                     [&port, &state] { ImportProxies(port, state); });
    QObject::connect(&window, &MainWindow::clearRequested, &window, [&port] { ClearList(port); });
    QObject::connect(&window, &MainWindow::aboutRequested, &window, [] { OpenHomePage(); });
}
