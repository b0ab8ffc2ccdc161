#include "app/features/command_prompts.h"

#include <QFileDialog>
#include <QFileInfo>

#include "app/features/list_export.h"
#include "app/window/gbk_text.h"
#include "app/window/main_window.h"
#include "verify/port/window.h"
#include "verify/text/system_texts.h"

void CommandPrompts::tell(const QString& text)
{
    if (m_notice) {
        m_notice(text);
        return;
    }
    m_port.showMessage(Texts().tipTitle, EncodeGbk(text));
}

bool CommandPrompts::ask(const QString& text)
{
    if (m_question)
        return m_question(text);
    return m_port.askYesNo(Texts().tipTitle, EncodeGbk(text));
}

std::optional<CommandPrompts::SaveChoice> CommandPrompts::askSavePath(const QString& title,
                                                                      const QString& filters,
                                                                      const QString& offeredPath)
{
    if (m_saveChooser)
        return m_saveChooser(title, filters, offeredPath);
    QFileDialog dialog(&m_window, title, offeredPath, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The export asks itself, once it has looked at what the name is (a planted link is refused
    // before anyone is asked to replace it).
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Added by Qt to a name typed without a suffix; the handler below changes it along with the
    // filter.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // Drops only the last suffix, so "a.b.csv" gives "a.b". A filter change then selects this stem
    // with the new suffix.
    const QString stem = QFileInfo(offeredPath).completeBaseName();
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, stem](const QString& chosen) {
                         const QString suffix = ExportSuffix(chosen);
                         dialog.setDefaultSuffix(suffix);
                         dialog.selectFile(stem + QLatin1Char('.') + suffix);
                     });
    // exec() runs its own event loop, so other events are served while the dialog is open.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return SaveChoice{dialog.selectedFiles().first(), dialog.selectedNameFilter()};
}
