#include "app/features/list_menu_and_keys.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <vector>

#include "app/features/probe_settings_dialog.h"
#include "app/features/probe_settings_store.h"
#include "app/features/run_progress_caption.h"
#include "app/features/thread_count_store.h"
#include "app/port/gbk_text.h"
#include "app/port/qt_window.h"
#include "app/window/main_window.h"
#include "app/window/proxy_list_model.h"
#include "app/window/proxy_list_view.h"
#include "app/window/sort_filter_list_model.h"
#include "app/window/thread_count_edit.h"
#include "verify/list/proxy_import.h"
#include "verify/list/row_status.h"
#include "verify/port/window.h"
#include "verify/run/run_context.h"
#include "verify/text/system_texts.h"

namespace {

constexpr QPoint MENU_OFFSET{3, 3};
// A drop that arrives while a stop is under way waits this long before it looks again.
constexpr int DROP_RETRY_MILLISECONDS = 100;

const QString CSV_FILTER = QStringLiteral("CSV文件 (*.csv)");
const QString TXT_FILTER = QStringLiteral("TXT文件 (*.txt)");

const StatusFilter FILTER_CHOICES[] = {
    StatusFilter::All,       StatusFilter::Waiting,     StatusFilter::Checking,
    StatusFilter::Working,   StatusFilter::Failed,      StatusFilter::Elite,
    StatusFilter::Anonymous, StatusFilter::Transparent, StatusFilter::AnonymityUnknown};

// The export's kind as the offered file name begins, e.g. "可用代理-20261218-1530.csv".
QString exportFileStem(ExportChoice choice)
{
    switch (choice) {
    case ExportChoice::Working:
        return QStringLiteral("可用代理");
    case ExportChoice::Failed:
        return QStringLiteral("失效代理");
    case ExportChoice::All:
        break;
    }
    return QStringLiteral("全部代理");
}

// Shows `keys` beside the item. The keys themselves are served by the window (Ctrl+O) and the
// list (Ctrl+C) wherever the focus is; the item takes them only while the menu itself is open.
void showShortcut(QAction* action, const QKeySequence& keys)
{
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setShortcutVisibleInContextMenu(true);
}

// A filter's menu item: the status's own text, or "全部显示".
QString filterLabel(StatusFilter filter)
{
    // A grade names the working proxies that have it: "代理可用：高匿".
    if (const std::optional<Anonymity> grade = FilteredAnonymity(filter))
        return QStringLiteral("%1：%2").arg(QString::fromUtf8(StatusTextUtf8(RowStatus::Working)),
                                            QString::fromUtf8(AnonymityTextUtf8(*grade)));
    const std::optional<RowStatus> status = FilteredStatus(filter);
    return QString::fromUtf8(status ? StatusTextUtf8(*status) : "全部显示");
}

} // namespace

bool RunInProgress(const RunContext& context)
{
    return context.state.progress.checksMayRun();
}

ListMenuAndKeys::ListMenuAndKeys(MainWindow& window, QtWindow& port, RunContext& context,
                                 ImportState& importState, QString probeSettingsFile)
    : QObject(&window), m_window(window), m_port(port), m_context(context),
      m_importState(importState), m_probeSettingsFile(std::move(probeSettingsFile))
{
    buildMenu();
    connectKeysAndDrops();
    keepThreadCount();
    progress = new RunProgressCaption(window, context);
}

QString ExportFileName(ExportChoice choice, const QDateTime& when)
{
    return exportFileStem(choice) + QLatin1Char('-') +
           when.toString(QStringLiteral("yyyyMMdd-HHmm")) + QStringLiteral(".csv");
}

void ListMenuAndKeys::buildMenu()
{
    QMenu* menu = m_window.列表菜单;
    menu->addSeparator();
    probeAction = menu->addAction(QStringLiteral("探测设置…"));
    resultFolderAction = menu->addAction(QStringLiteral("打开结果文件夹"));
    menu->addSeparator();
    exportWorkingAction = menu->addAction(QStringLiteral("导出可用代理…"));
    exportFailedAction = menu->addAction(QStringLiteral("导出失效代理…"));
    exportAllAction = menu->addAction(QStringLiteral("导出全部（含原因）…"));
    copyAction = menu->addAction(QStringLiteral("复制所选代理"));
    filterMenu = menu->addMenu(QStringLiteral("按状态筛选"));
    showShortcut(m_window.importAction, QKeySequence::Open);
    showShortcut(copyAction, QKeySequence::Copy);

    auto* group = new QActionGroup(filterMenu);
    for (const StatusFilter filter : FILTER_CHOICES) {
        QAction* action = filterMenu->addAction(filterLabel(filter));
        action->setCheckable(true);
        action->setChecked(filter == StatusFilter::All);
        group->addAction(action);
        const QString shown = filter == StatusFilter::All ? QString() : filterLabel(filter);
        connect(action, &QAction::triggered, this, [this, filter, shown] {
            m_window.viewModel().setStatusFilter(filter);
            showFilter(shown);
        });
    }

    connect(probeAction, &QAction::triggered, this, &ListMenuAndKeys::openProbeSettings);
    connect(resultFolderAction, &QAction::triggered, this, &ListMenuAndKeys::openResultFolder);
    connect(exportWorkingAction, &QAction::triggered, this,
            [this] { exportRows(ExportChoice::Working, QStringLiteral("导出可用代理")); });
    connect(exportFailedAction, &QAction::triggered, this,
            [this] { exportRows(ExportChoice::Failed, QStringLiteral("导出失效代理")); });
    connect(exportAllAction, &QAction::triggered, this,
            [this] { exportRows(ExportChoice::All, QStringLiteral("导出全部（含原因）")); });
    connect(copyAction, &QAction::triggered, this, &ListMenuAndKeys::copySelectedProxies);
}

void ListMenuAndKeys::connectKeysAndDrops()
{
    auto* open = new QShortcut(QKeySequence::Open, &m_window);
    open->setContext(Qt::WindowShortcut);
    // While a stop waits the window takes no input; a shortcut would slip past that hold.
    connect(open, &QShortcut::activated, this, [this] {
        if (!stopping())
            m_window.importAction->trigger();
    });
    ProxyListView* list = m_window.超级列表框1;
    connect(list, &ProxyListView::menuKeyPressed, this, &ListMenuAndKeys::showMenuAtCurrentRow);
    connect(list, &ProxyListView::copyRequested, this, &ListMenuAndKeys::copySelectedProxies);
    connect(list, &ProxyListView::filesDropped, this, &ListMenuAndKeys::queueDroppedFiles);
}

bool ListMenuAndKeys::stopping() const
{
    return m_context.state.stopping.load() != NOT_STOPPING;
}

void ListMenuAndKeys::tell(const QString& text)
{
    if (m_notice) {
        m_notice(text);
        return;
    }
    m_port.showMessage(Texts().tipTitle, EncodeGbk(text));
}

void ListMenuAndKeys::keepThreadCount()
{
    if (m_probeSettingsFile.isEmpty())
        return;
    QLineEdit* edit = m_window.编辑框1;
    if (const std::optional<QString> kept = ThreadCountStore(m_probeSettingsFile).load())
        edit->setText(*kept);
    // The box's text after its own handler ran, so a count of 1000 or more is kept as "1000". A
    // count that cannot be kept only goes unkept: a box at every keystroke would help nobody. A
    // text with a minus sign (a negative count, which 开始 refuses, or one being typed) is not
    // kept either, so the next start never shows a count that cannot run.
    connect(edit, &QLineEdit::textChanged, this, [this, edit] {
        if (edit->text().contains(QLatin1Char('-')))
            return;
        static_cast<void>(ThreadCountStore(m_probeSettingsFile).save(edit->text()));
    });
}

void ListMenuAndKeys::showFilter(const QString& status)
{
    progress->setNote(status.isEmpty() ? QString() : QStringLiteral(" — 筛选：%1").arg(status));
}

bool ListMenuAndKeys::ask(const QString& text)
{
    if (m_question)
        return m_question(text);
    return m_port.askYesNo(Texts().tipTitle, EncodeGbk(text));
}

std::optional<QString> ListMenuAndKeys::askSavePath(const QString& title, const QString& filter,
                                                    const QString& offeredPath)
{
    if (m_saveChooser)
        return m_saveChooser(title, filter, offeredPath);
    QFileDialog dialog(&m_window, title, offeredPath, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The export asks itself, once it has looked at what the name is (a planted link is refused
    // before anyone is asked to replace it).
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    const QString stem = QFileInfo(offeredPath).completeBaseName();
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, stem](const QString& chosen) {
        const QString suffix = chosen == TXT_FILTER ? QStringLiteral("txt") : QStringLiteral("csv");
        dialog.setDefaultSuffix(suffix);
        dialog.selectFile(stem + QLatin1Char('.') + suffix);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

void ListMenuAndKeys::exportRows(ExportChoice choice, const QString& title)
{
    // The lists of one status may also go out as bare lines, ready to be imported again.
    const QString filter =
        choice == ExportChoice::All ? CSV_FILTER : CSV_FILTER + QStringLiteral(";;") + TXT_FILTER;
    const QString folder = m_exportFolder.isEmpty() ? QDir::homePath() : m_exportFolder;
    const std::optional<QString> path = askSavePath(
        title, filter, QDir(folder).filePath(ExportFileName(choice, QDateTime::currentDateTime())));
    if (!path)
        return;
    m_exportFolder = QFileInfo(*path).absolutePath();
    QString whyNot;
    const QString target = ExportTargetPath(*path, &whyNot);
    if (target.isEmpty()) {
        tell(QStringLiteral("导出失败：%1").arg(whyNot));
        return;
    }
    if (QFileInfo::exists(target) && !ask(QStringLiteral("“%1”已存在，替换？").arg(*path)))
        return;
    const std::vector<ExportRow> rows = RowsToExport(m_window.listModel(), choice);
    const bool asLines =
        choice != ExportChoice::All && path->endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
    const QString error = WriteExportFile(*path, asLines ? LinesExport(rows) : CsvExport(rows));
    if (!error.isEmpty()) {
        tell(QStringLiteral("导出失败：%1").arg(error));
        return;
    }
    tell(QStringLiteral("已导出 %1 行到“%2”。").arg(rows.size()).arg(*path));
}

void ListMenuAndKeys::copySelectedProxies()
{
    const SortFilterListModel& shown = m_window.viewModel();
    std::vector<int32_t> rows;
    for (const QModelIndex& viewRow : m_window.超级列表框1->selectionModel()->selectedRows())
        rows.push_back(shown.mapToSource(viewRow).row());
    if (rows.empty())
        return;
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (const int32_t row : rows)
        lines.append(DecodeGbk(m_window.listModel().rows().cellText(row, PROXY_COLUMN)));
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void ListMenuAndKeys::openProbeSettings()
{
    if (RunInProgress(m_context)) {
        tell(QStringLiteral("验证正在进行，不能更改探测设置；请先停止验证。"));
        return;
    }
    ProbeSettingsDialog dialog(m_context.probe, &m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_context.probe = dialog.chosen();
    m_window.showFindingsColumns(ProbeAsksForFindings(m_context.probe));
    if (!m_probeSettingsFile.isEmpty() &&
        !ProbeSettingsStore(m_probeSettingsFile).save(m_context.probe)) {
        tell(QStringLiteral("探测设置已用于本次，但无法保存到“%1”。").arg(m_probeSettingsFile));
    }
}

// Where the working proxies are is told in a box when no file manager can show the folder.
void ListMenuAndKeys::openResultFolder()
{
    const std::string& directory = m_context.resultDirectory;
    if (directory.empty()) {
        tell(DecodeGbk(Texts().resultFileFailed));
        return;
    }
    const QString folder = QString::fromStdString(directory);
    const QUrl url = QUrl::fromLocalFile(folder);
    const bool opened = m_folderOpener ? m_folderOpener(url) : QDesktopServices::openUrl(url);
    if (!opened) {
        tell(QStringLiteral("无法打开文件管理器。可用代理保存在：%1")
                 .arg(folder + QString::fromUtf8(RESULT_FILE_NAME)));
    }
}

void ListMenuAndKeys::showMenuAtCurrentRow()
{
    const ProxyListView* list = m_window.超级列表框1;
    const QWidget* rows = list->viewport();
    QPoint at(0, 0);
    const QRect current = list->visualRect(list->currentIndex());
    if (current.isValid() && rows->rect().intersects(current))
        at = QPoint(current.left(), current.bottom());
    m_window.列表菜单->popup(rows->mapToGlobal(at) + MENU_OFFSET);
}

void ListMenuAndKeys::queueDroppedFiles(const QStringList& paths)
{
    for (const QString& path : paths)
        m_droppedFiles.push_back(path.toStdString());
    // Not inside the drop itself: the import serves events for a while, and the drop's sender
    // waits for the drop to end.
    QTimer::singleShot(0, this, &ListMenuAndKeys::importQueuedFiles);
}

void ListMenuAndKeys::importQueuedFiles()
{
    // Files dropped during an import of dropped files join the queue of the import under way.
    if (m_importingDrops)
        return;
    m_importingDrops = true;
    while (!m_droppedFiles.empty() && !m_window.isClosing()) {
        if (stopping()) {
            QTimer::singleShot(DROP_RETRY_MILLISECONDS, this, &ListMenuAndKeys::importQueuedFiles);
            break;
        }
        m_port.answerNextFileChoice(std::move(m_droppedFiles.front()));
        m_droppedFiles.pop_front();
        ImportProxies(m_port, m_importState);
    }
    m_importingDrops = false;
}
