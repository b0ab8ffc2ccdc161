#include "app/features/list_menu_and_keys.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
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
#include "app/port/gbk_text.h"
#include "app/port/qt_window.h"
#include "app/window/main_window.h"
#include "app/window/proxy_list_model.h"
#include "app/window/proxy_list_view.h"
#include "app/window/sort_filter_list_model.h"
#include "verify/proxy_import.h"
#include "verify/row_status.h"
#include "verify/run_context.h"
#include "verify/system_texts.h"
#include "verify/window.h"

namespace {

constexpr QPoint MENU_OFFSET{3, 3};
// A drop that arrives while a stop is under way waits this long before it looks again.
constexpr int DROP_RETRY_MILLISECONDS = 100;

const QString CSV_FILTER = QStringLiteral("CSV文件 (*.csv)");
const QString TXT_FILTER = QStringLiteral("TXT文件 (*.txt)");

const StatusFilter FILTER_CHOICES[] = {StatusFilter::All, StatusFilter::Waiting,
                                       StatusFilter::Checking, StatusFilter::Working,
                                       StatusFilter::Failed};

// A filter's menu item: the status's own text, or "全部显示".
QString filterLabel(StatusFilter filter)
{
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
    progress = new RunProgressCaption(window, context);
}

void ListMenuAndKeys::buildMenu()
{
    QMenu* menu = m_window.列表菜单;
    probeAction = menu->addAction(QStringLiteral("探测设置…"));
    resultFolderAction = menu->addAction(QStringLiteral("打开结果文件夹"));
    menu->addSeparator();
    exportWorkingAction = menu->addAction(QStringLiteral("导出可用代理…"));
    exportFailedAction = menu->addAction(QStringLiteral("导出失效代理…"));
    exportAllAction = menu->addAction(QStringLiteral("导出全部（含原因）…"));
    copyAction = menu->addAction(QStringLiteral("复制所选代理"));
    filterMenu = menu->addMenu(QStringLiteral("按状态筛选"));

    auto* group = new QActionGroup(filterMenu);
    for (const StatusFilter filter : FILTER_CHOICES) {
        QAction* action = filterMenu->addAction(filterLabel(filter));
        action->setCheckable(true);
        action->setChecked(filter == StatusFilter::All);
        group->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, filter] { m_window.viewModel().setStatusFilter(filter); });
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

std::optional<QString> ListMenuAndKeys::askSavePath(const QString& title, const QString& filter)
{
    if (m_saveChooser)
        return m_saveChooser(title, filter);
    QFileDialog dialog(&m_window, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& chosen) {
        dialog.setDefaultSuffix(chosen == TXT_FILTER ? QStringLiteral("txt")
                                                     : QStringLiteral("csv"));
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
    const std::optional<QString> path = askSavePath(title, filter);
    if (!path)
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
