#pragma once
// "探测设置…": the probe settings dialog, refused while a run goes on; the probe chosen is the
// run's from then on and is kept in `probeSettingsFile` (empty: not kept). Window thread only.

#include <QString>

class CommandPrompts;
class MainWindow;
struct RunContext;

void OpenProbeSettings(MainWindow& window, RunContext& context, CommandPrompts& prompts,
                       const QString& probeSettingsFile);

// True from the start of a run until it has ended: its checks may still read the probe.
[[nodiscard]] bool RunInProgress(const RunContext& context);
