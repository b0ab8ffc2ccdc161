#pragma once
// What the window offers beyond its form, put around the form's controls without changing them:
// more items in the list's pop-up menu (behind a separator after 关于栗鸮: 从剪贴板导入, 探测设置…
// and 打开结果文件夹; behind another the exports, 复制所选代理 and a filter by
// status, which the caption names while it is on; behind a third the rechecks,
// 验证失效和未验证的代理 and 验证选中的代理; behind a fourth the row commands, 删除选中的代理
// also on the Delete key, 删除失效代理, 去除重复代理 and 整理列表), Ctrl+O for 导入代理, Ctrl+C for
// 复制所选代理 and Ctrl+V for 从剪贴板导入 (all shown in the menu), the Menu key and Shift+F10 for
// the pop-up menu at the current row, files dropped on the list imported one after the other, the
// header's menu of the columns to show, the thread count and the columns kept between starts, and
// the run's progress in the caption. Each command lives in a unit of its own; this one puts them in
// the menu and on their keys. Window thread only.

#include <QObject>
#include <QString>
#include <QStringList>

#include "app/features/command_prompts.h"
#include "app/features/list_export.h"
#include "app/features/result_folder_command.h"

class ColumnMenu;
class DroppedFiles;
class ExportCommand;
class ListEditRunner;
class MainWindow;
class QAction;
class QMenu;
class QtWindow;
class RunProgressCaption;
struct ImportState;
struct RunContext;

class ListMenuAndKeys : public QObject {
    Q_OBJECT
  public:
    using SaveChoice = CommandPrompts::SaveChoice;

    // Everything given must outlive the window. `probeSettingsFile` keeps the probe, the thread
    // count and the columns between starts; empty: none is kept (nor read) at all.
    ListMenuAndKeys(MainWindow& window, QtWindow& port, RunContext& context,
                    ImportState& importState, QString probeSettingsFile);

    // Stand-ins for the boxes, the save-file dialog and the file manager (tests).
    void setSaveChooser(CommandPrompts::SaveChooser chooser)
    {
        m_prompts.setSaveChooser(std::move(chooser));
    }
    void setNotice(CommandPrompts::Notice notice) { m_prompts.setNotice(std::move(notice)); }
    void setQuestion(CommandPrompts::Question question)
    {
        m_prompts.setQuestion(std::move(question));
    }
    void setFolderOpener(FolderOpener opener) { m_folderOpener = std::move(opener); }
    // Imports the files (UTF-8 paths) one after the other, as files dropped on the list: the
    // names given to the program at start.
    void importFiles(const QStringList& paths);

    QAction* pasteAction = nullptr;           // "从剪贴板导入"
    QAction* probeAction = nullptr;           // "探测设置…"
    QAction* resultFolderAction = nullptr;    // "打开结果文件夹"
    QAction* exportWorkingAction = nullptr;   // "导出可用代理…"
    QAction* exportFailedAction = nullptr;    // "导出失效代理…"
    QAction* exportAllAction = nullptr;       // "导出全部（含原因）…"
    QAction* copyAction = nullptr;            // "复制所选代理"
    QAction* recheckFailedAction = nullptr;   // "验证失效和未验证的代理"
    QAction* recheckSelectedAction = nullptr; // "验证选中的代理"
    QAction* deleteSelectedAction = nullptr;  // "删除选中的代理"
    QAction* deleteFailedAction = nullptr;    // "删除失效代理"
    QAction* dedupeAction = nullptr;          // "去除重复代理"
    QAction* tidyAction = nullptr;            // "整理列表"
    QMenu* filterMenu = nullptr;              // "按状态筛选"
    RunProgressCaption* progress = nullptr;
    ColumnMenu* columns = nullptr; // the header's

  private:
    void buildMenu();
    void addPaste(QMenu& menu);
    void addRechecks(QMenu& menu);
    void addRowCommands(QMenu& menu);
    QAction* addExport(QMenu& menu, ExportChoice choice);
    void connectKeysAndDrops();
    void showMenuAtCurrentRow();

    MainWindow& m_window;
    QtWindow& m_port;
    RunContext& m_context;
    const QString m_probeSettingsFile;
    CommandPrompts m_prompts;
    FolderOpener m_folderOpener;
    ExportCommand* m_export = nullptr;
    DroppedFiles* m_drops = nullptr;
    ListEditRunner* m_edits = nullptr;
};
