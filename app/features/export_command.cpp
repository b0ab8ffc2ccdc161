#include "app/features/export_command.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstddef>
#include <optional>
#include <vector>

#include "app/features/command_prompts.h"
#include "app/window/main_window.h"
#include "app/window/sort_filter_list_model.h"

namespace {

// Each kind of export: its menu item (also the dialog's title, without the dots) and how the
// name offered for its file begins, e.g. "可用代理-20261218-1530.csv". In ExportChoice's order.
struct ExportKind {
    ExportChoice choice;
    const char* title;
    const char* fileStem;
};

constexpr ExportKind EXPORT_KINDS[] = {
    {ExportChoice::Working, "导出可用代理", "可用代理"},
    {ExportChoice::Failed, "导出失效代理", "失效代理"},
    {ExportChoice::All, "导出全部（含原因）", "全部代理"},
};

static_assert(EXPORT_KINDS[static_cast<int>(ExportChoice::Working)].choice ==
                  ExportChoice::Working &&
              EXPORT_KINDS[static_cast<int>(ExportChoice::Failed)].choice == ExportChoice::Failed &&
              EXPORT_KINDS[static_cast<int>(ExportChoice::All)].choice == ExportChoice::All);

const ExportKind& kindOf(ExportChoice choice)
{
    return EXPORT_KINDS[static_cast<std::size_t>(choice)];
}

} // namespace

QString ExportFileName(ExportChoice choice, const QDateTime& when)
{
    return QString::fromUtf8(kindOf(choice).fileStem) + QLatin1Char('-') +
           when.toString(QStringLiteral("yyyyMMdd-HHmm")) + QStringLiteral(".csv");
}

ExportCommand::ExportCommand(MainWindow& window, CommandPrompts& prompts)
    : QObject(&window), m_window(window), m_prompts(prompts)
{
}

QString ExportCommand::itemText(ExportChoice choice)
{
    return QString::fromUtf8(kindOf(choice).title) + QStringLiteral("…");
}

void ExportCommand::run(ExportChoice choice)
{
    const QString folder = m_exportFolder.isEmpty() ? QDir::homePath() : m_exportFolder;
    const std::optional<CommandPrompts::SaveChoice> saved = m_prompts.askSavePath(
        QString::fromUtf8(kindOf(choice).title), ExportFilters(choice),
        QDir(folder).filePath(ExportFileName(choice, QDateTime::currentDateTime())));
    if (!saved)
        return;
    const QString& path = saved->path;
    m_exportFolder = QFileInfo(path).absolutePath();
    QString whyNot;
    // Held until the write: the folder judged now is the one written, whatever the path names
    // while the question is up.
    const std::optional<TrustedPlace> place = ExportPlace(path, &whyNot);
    if (!place) {
        m_prompts.tell(QStringLiteral("导出失败：%1").arg(whyNot));
        return;
    }
    if (place->exists() && !m_prompts.ask(QStringLiteral("“%1”已存在，替换？").arg(path)))
        return;
    // What the view shows, as it shows it: sorted, filtered or in list order.
    const std::vector<ExportRow> rows =
        RowsToExport(m_window.listModel(), m_window.viewModel().shownListRows(), choice);
    const ExportForm form = ExportFormFor(choice, path, saved->filter);
    const QString error = WriteExportFile(*place, ExportBytes(rows, form));
    if (!error.isEmpty()) {
        m_prompts.tell(QStringLiteral("导出失败：%1").arg(error));
        return;
    }
    m_prompts.tell(QStringLiteral("已导出 %1 行到“%2”。").arg(rows.size()).arg(path));
}
