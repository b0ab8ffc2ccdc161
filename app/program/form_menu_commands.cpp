#include "app/program/form_menu_commands.h"

#include "app/program/home_page.h"
#include "app/window/main_window.h"
#include "verify/list/proxy_import.h"
#include "verify/list/row_store.h"

void ConnectFormMenuCommands(MainWindow& window, Window& port, RowStore& rows, ImportState& state)
{
    QObject::connect(&window, &MainWindow::importRequested, &window,
                     [&port, &rows, &state] { ImportProxies(port, rows, state); });
    QObject::connect(&window, &MainWindow::clearRequested, &window, [&rows] { ClearList(rows); });
    QObject::connect(&window, &MainWindow::aboutRequested, &window, [] { OpenHomePage(); });
}
