// The program: the application object, then the program's own entry.
#include "app/features/probe_settings_store.h"
#include "app/program/startup.h"
#include "verify/standard_descriptors.h"

#include <QApplication>

int main(int, char**)
{
    OpenStandardDescriptors();
    // The program takes no command line: the application object sees only the program's name.
    static char programName[] = "proxyverify";
    static char* arguments[] = {programName, nullptr};
    int argumentCount = 1;
    QApplication application(argumentCount, arguments);
    ProgramOptions options;
    options.probeSettingsFile = DefaultProbeSettingsFile().toStdString();
    return RunProgram(options);
}
