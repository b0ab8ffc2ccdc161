/*
 * Changes the probe through a modal dialog that opens only when no checks may still be reading the
 * old one.
 */
#include "app/features/probe_settings_command.h"

#include "app/features/command_prompts.h"
#include "app/features/probe_settings_dialog.h"
#include "app/features/probe_settings_store.h"
#include "app/window/main_window.h"
#include "verify/run/run_context.h"

bool RunInProgress(const RunContext& context)
{
    return context.state.progress.checksMayRun();
}

void OpenProbeSettings(MainWindow& window, RunContext& context, CommandPrompts& prompts,
                       const QString& probeSettingsFile)
{
    if (RunInProgress(context)) {
        prompts.tell(QStringLiteral("验证正在进行，不能更改探测设置；请先停止验证。"));
        return;
    }
    ProbeSettingsDialog dialog(context.probe, &window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The new probe is in force from here on. A failed save below is reported but undoes nothing,
    // so the choice then lasts only for this session.
    context.probe = dialog.chosen();
    window.showFindingsColumns(ProbeAsksForFindings(context.probe));
    if (!probeSettingsFile.isEmpty() && !ProbeSettingsStore(probeSettingsFile).save(context.probe))
        prompts.tell(
            QStringLiteral("探测设置已用于本次，但无法保存到“%1”。").arg(probeSettingsFile));
}
