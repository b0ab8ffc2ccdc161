/*
 * Wires the commands to the list's pop-up menu, to keys and to file drops. The constructor first
 * creates the helpers, then appends the menu items, then connects the keys and signals of the
 * list. A menu item and its key end in the same command function, so both meet the same refusals.
 * The handlers capture `this` and look up helpers and settings when they fire, not when they are
 * connected. The commands share one set of prompts and, for row edits, one ListEditRunner.
 */
#include "app/features/list_menu_and_keys.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>

#include "app/features/column_menu.h"
#include "app/features/copy_command.h"
#include "app/features/dedupe_command.h"
#include "app/features/delete_rows_command.h"
#include "app/features/dropped_files.h"
#include "app/features/export_command.h"
#include "app/features/kept_thread_count.h"
#include "app/features/list_edit_runner.h"
#include "app/features/paste_command.h"
#include "app/features/probe_settings_command.h"
#include "app/features/recheck_command.h"
#include "app/features/run_progress_caption.h"
#include "app/features/status_filter_menu.h"
#include "app/features/tidy_command.h"
#include "app/port/qt_window.h"
#include "app/window/main_window.h"
#include "app/window/proxy_list_view.h"
#include "verify/run/run_context.h"

namespace {

// Moves the menu opened by key slightly right of and below its anchor point.
constexpr QPoint MENU_OFFSET{3, 3};

// Shows `keys` beside the item. The keys themselves are served by the window (Ctrl+O) and the
// list (Ctrl+C, Ctrl+V) wherever the focus is; the item takes them only while the menu itself is
// open.
void showShortcut(QAction* action, const QKeySequence& keys)
{
    action->setShortcut(keys);
    // With a window-wide context the item would compete with the QShortcut for the same keys, and
    // Qt activates neither when two shortcuts are ambiguous.
    action->setShortcutContext(Qt::WidgetShortcut);
    // Qt may otherwise hide shortcuts in context menus, depending on the platform.
    action->setShortcutVisibleInContextMenu(true);
}

} // namespace

// Parented to the window, so it is destroyed with it.
ListMenuAndKeys::ListMenuAndKeys(MainWindow& window, QtWindow& port, RunContext& context,
                                 ImportState& importState, QString probeSettingsFile)
    : QObject(&window), m_window(window), m_port(port), m_context(context),
      m_probeSettingsFile(std::move(probeSettingsFile)), m_prompts(window, port)
{
    // Has to exist before buildMenu(), which dereferences it for the filter menu. In the same way
    // m_drops has to exist before connectKeysAndDrops(), which passes it to connect() as the
    // receiver.
    progress = new RunProgressCaption(window, context);
    m_export = new ExportCommand(window, m_prompts);
    m_drops = new DroppedFiles(window, port, context, importState);
    m_edits = new ListEditRunner(window, port, context, m_prompts);
    buildMenu();
    connectKeysAndDrops();
    KeepThreadCount(window, m_probeSettingsFile);
    columns = new ColumnMenu(window, m_probeSettingsFile);
}

// The choice is captured by value, so each of the export items keeps its own after this call has
// returned.
QAction* ListMenuAndKeys::addExport(QMenu& menu, ExportChoice choice)
{
    QAction* action = menu.addAction(ExportCommand::itemText(choice));
    connect(action, &QAction::triggered, this, [this, choice] { m_export->run(choice); });
    return action;
}

void ListMenuAndKeys::buildMenu()
{
    // This is the form's own menu, and items are appended to it, so the order of the calls below
    // is the order the user sees.
    QMenu* menu = m_window.列表菜单;
    menu->addSeparator();
    addPaste(*menu);
    probeAction = menu->addAction(QStringLiteral("探测设置…"));
    resultFolderAction = menu->addAction(QStringLiteral("打开结果文件夹"));
    menu->addSeparator();
    exportWorkingAction = addExport(*menu, ExportChoice::Working);
    exportFailedAction = addExport(*menu, ExportChoice::Failed);
    exportAllAction = addExport(*menu, ExportChoice::All);
    copyAction = menu->addAction(QStringLiteral("复制所选代理"));
    filterMenu = (new StatusFilterMenu(m_window, *menu, *progress))->menu;
    addRechecks(*menu);
    addRowCommands(*menu);
    // The shortcuts come after all items are made: pasteAction and deleteSelectedAction are null
    // until addPaste() and addRowCommands() have run.
    showShortcut(m_window.importAction, QKeySequence::Open);
    showShortcut(copyAction, QKeySequence::Copy);
    showShortcut(pasteAction, QKeySequence::Paste);
    showShortcut(deleteSelectedAction, QKeySequence(Qt::Key_Delete));

    connect(probeAction, &QAction::triggered, this,
            [this] { OpenProbeSettings(m_window, m_context, m_prompts, m_probeSettingsFile); });
    // The opener is read at the click, so one set later through setFolderOpener() still takes
    // effect.
    connect(resultFolderAction, &QAction::triggered, this,
            [this] { OpenResultFolder(m_context, m_prompts, m_folderOpener); });
    connect(copyAction, &QAction::triggered, this, [this] { CopySelectedProxies(m_window); });
}

void ListMenuAndKeys::addRechecks(QMenu& menu)
{
    menu.addSeparator();
    recheckFailedAction = menu.addAction(QStringLiteral("验证失效和未验证的代理"));
    recheckSelectedAction = menu.addAction(QStringLiteral("验证选中的代理"));
    connect(recheckFailedAction, &QAction::triggered, this,
            [this] { CheckFailedAndUncheckedRows(m_port, m_context); });
    connect(recheckSelectedAction, &QAction::triggered, this,
            [this] { CheckSelectedRows(m_port, m_context, m_window); });
}

// Beside the form's own import and clear, ahead of the separator that follows them.
// First behind the form's own items, which keep their order.
void ListMenuAndKeys::addPaste(QMenu& menu)
{
    pasteAction = menu.addAction(QStringLiteral("从剪贴板导入"));
    connect(pasteAction, &QAction::triggered, this, [this] { ImportClipboard(m_port, m_context); });
}

// Each of these goes through the same m_edits, so its refusal during a run and its flag for a plan
// still at work hold across all four commands, and for the Delete key as well.
void ListMenuAndKeys::addRowCommands(QMenu& menu)
{
    menu.addSeparator();
    deleteSelectedAction = menu.addAction(QStringLiteral("删除选中的代理"));
    deleteFailedAction = menu.addAction(QStringLiteral("删除失效代理"));
    dedupeAction = menu.addAction(QStringLiteral("去除重复代理"));
    tidyAction = menu.addAction(QStringLiteral("整理列表"));
    connect(deleteSelectedAction, &QAction::triggered, this,
            [this] { DeleteSelectedRows(*m_edits, m_window); });
    connect(deleteFailedAction, &QAction::triggered, this, [this] { DeleteFailedRows(*m_edits); });
    connect(dedupeAction, &QAction::triggered, this, [this] { RemoveRepeatedProxies(*m_edits); });
    connect(tidyAction, &QAction::triggered, this, [this] { TidyList(*m_edits); });
}

void ListMenuAndKeys::connectKeysAndDrops()
{
    // Triggers the form's import action instead of importing by itself, so the key follows the
    // menu item's path and does nothing while that action is disabled.
    auto* open = new QShortcut(QKeySequence::Open, &m_window);
    open->setContext(Qt::WindowShortcut);
    // While a stop waits the window takes no input; a shortcut would slip past that hold.
    connect(open, &QShortcut::activated, this, [this] {
        if (m_context.state.stopping.load() == NOT_STOPPING)
            m_window.importAction->trigger();
    });
    // The list only reports that a key was pressed or files were dropped; what happens then is
    // decided by these connections. The paste handler needs no stop check here because
    // ImportClipboard() makes its own.
    ProxyListView* list = m_window.超级列表框1;
    connect(list, &ProxyListView::menuKeyPressed, this, &ListMenuAndKeys::showMenuAtCurrentRow);
    connect(list, &ProxyListView::copyRequested, this, [this] { CopySelectedProxies(m_window); });
    connect(list, &ProxyListView::pasteRequested, this,
            [this] { ImportClipboard(m_port, m_context); });
    connect(list, &ProxyListView::deleteRequested, this,
            [this] { DeleteSelectedRows(*m_edits, m_window); });
    connect(list, &ProxyListView::filesDropped, m_drops, &DroppedFiles::queue);
}

// Anchors the menu to the bottom left of the current row, or to the top left corner of the rows
// when there is no current row or it is scrolled out of sight. A row at left 0, top 40 and height
// 20 has its bottom at 59, so with the offset the menu opens at (3, 62) in the viewport.
void ListMenuAndKeys::showMenuAtCurrentRow()
{
    const ProxyListView* list = m_window.超级列表框1;
    const QWidget* rows = list->viewport();
    QPoint at(0, 0);
    // The rectangle is in viewport coordinates, which is why the viewport and not the list does
    // the mapping to the screen. It is invalid when no index is current.
    const QRect current = list->visualRect(list->currentIndex());
    if (current.isValid() && rows->rect().intersects(current))
        at = QPoint(current.left(), current.bottom());
    m_window.列表菜单->popup(rows->mapToGlobal(at) + MENU_OFFSET);
}

// Shares the queue of dropped files, so names given here and files dropped meanwhile are handled
// by the same object.
void ListMenuAndKeys::importFiles(const QStringList& paths)
{
    m_drops->queue(paths);
}
