#include "app/port/run_buttons.h"

#include "app/window/main_window.h"
#include "verify/port/window.h"
#include "verify/run/run_context.h"
#include "verify/run/run_control.h"

void ConnectRunControl(MainWindow& window, Window& port, RunContext& context)
{
    QObject::connect(&window, &MainWindow::startStopClicked, &window,
                     [&port, &context] { StartStopClicked(port, context); });
    QObject::connect(&window, &MainWindow::pauseContinueClicked, &window,
                     [&port, &context] { PauseContinueClicked(port, context); });
}
