#include "app/port/run_buttons.h"

#include "app/window/main_window.h"
#include "verify/run_context.h"
#include "verify/run_control.h"

void ConnectRunControl(MainWindow& window, RunContext& context)
{
    QObject::connect(&window, &MainWindow::startStopClicked, &window,
                     [&context] { StartStopClicked(context); });
    QObject::connect(&window, &MainWindow::pauseContinueClicked, &window,
                     [&context] { PauseContinueClicked(context); });
}
