// The program: --help and --version without a display, then the application object (a clear
// refusal when there is no display) and the program's own entry, which imports the list files
// named.
#include "app/features/probe_settings_store.h"
#include "app/program/no_display_exit.h"
#include "app/program/startup.h"
#include "app/program/window_command_line.h"
#include "verify/files/standard_descriptors.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv)
{
    OpenStandardDescriptors();
    const WindowCommandLine commandLine = ReadWindowCommandLine(argc, argv);
    if (commandLine.answered)
        return *commandLine.answered;
    // Qt's own options (-platform, -style, …) are not the program's: the application object
    // sees only the program's name.
    static char programName[] = "proxyverify";
    static char* arguments[] = {programName, nullptr};
    int argumentCount = 1;
    auto noDisplayExit = std::make_unique<NoDisplayExit>();
    QApplication application(argumentCount, arguments);
    noDisplayExit.reset();
    ProgramOptions options;
    options.probeSettingsFile = DefaultProbeSettingsFile().toStdString();
    options.listFiles = commandLine.listFiles;
    return RunProgram(options);
}
