// The program: --help and --version without a display, then the application object (a clear
// refusal when there is no display) and the program's own entry.
#include "app/features/probe_settings_store.h"
#include "app/program/no_display_exit.h"
#include "app/program/startup.h"
#include "app/program/window_command_line.h"
#include "verify/files/standard_descriptors.h"

#include <QApplication>

#include <memory>
#include <optional>

int main(int argc, char** argv)
{
    OpenStandardDescriptors();
    if (const std::optional<int> answered = AnswerCommandLine(argc, argv))
        return *answered;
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
    return RunProgram(options);
}
