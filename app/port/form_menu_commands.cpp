/*
 * Wires three main window signals to their commands. The lambdas hold port and state by reference;
 * with the window as context, the connections end when it is destroyed.
 */
#include "app/port/form_menu_commands.h"

#include "app/program/home_page.h"
#include "app/window/main_window.h"
#include "verify/list/proxy_import.h"

void ConnectFormMenuCommands(MainWindow& window, Window& port, ImportState& state)
{
    QObject::connect(&window, &MainWindow::importRequested, &window,
                     [&port, &state] { ImportProxies(port, state); });
    QObject::connect(&window, &MainWindow::clearRequested, &window, [&port] { ClearList(port); });
    QObject::connect(&window, &MainWindow::aboutRequested, &window, [] { OpenHomePage(); });
}
