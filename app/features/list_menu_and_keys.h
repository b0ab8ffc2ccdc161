#pragma once
// What the window offers beyond its form, put around the form's controls without changing them:
// more items in the list's pop-up menu (behind a separator after 关于栗鸮: 探测设置… and
// 打开结果文件夹; behind another the exports, 复制所选代理 and a filter by status, which the
// caption names while it is on), Ctrl+O for 导入代理 and Ctrl+C for 复制所选代理 (both shown in the
// menu), the Menu key and Shift+F10 for the pop-up menu at the current row, files dropped on the
// list imported one after the other, the thread count kept between starts, and the run's progress
// in the caption. Window thread only.

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "app/features/list_export.h"

class MainWindow;
class QAction;
class QDateTime;
class QMenu;
class QUrl;
class QtWindow;
class RunProgressCaption;
struct ImportState;
struct RunContext;

class ListMenuAndKeys : public QObject {
    Q_OBJECT
  public:
    // What the save-file dialog gave: the path and the filter it was chosen under.
    struct SaveChoice {
        QString path;
        QString filter;
    };
    // Stands in for the save-file dialog (tests): gets the title, Qt's filters and the path the
    // dialog offers, returns the choice or nothing.
    using SaveChooser =
        std::function<std::optional<SaveChoice>(const QString&, const QString&, const QString&)>;
    // Tells the user something in a "温馨提示" box; tests read it instead.
    using Notice = std::function<void(const QString&)>;
    // Asks the user a yes-or-no question in a "温馨提示" box; tests answer it instead.
    using Question = std::function<bool(const QString&)>;
    // Hands a folder to the desktop's file manager; false when none could be opened. Tests stand
    // in for it.
    using FolderOpener = std::function<bool(const QUrl&)>;

    // Everything given must outlive the window. `probeSettingsFile` keeps the probe and the
    // thread count between starts; empty: neither is kept (nor read) at all.
    ListMenuAndKeys(MainWindow& window, QtWindow& port, RunContext& context,
                    ImportState& importState, QString probeSettingsFile);

    void setSaveChooser(SaveChooser chooser) { m_saveChooser = std::move(chooser); }
    void setNotice(Notice notice) { m_notice = std::move(notice); }
    void setQuestion(Question question) { m_question = std::move(question); }
    void setFolderOpener(FolderOpener opener) { m_folderOpener = std::move(opener); }

    QAction* probeAction = nullptr;         // "探测设置…"
    QAction* resultFolderAction = nullptr;  // "打开结果文件夹"
    QAction* exportWorkingAction = nullptr; // "导出可用代理…"
    QAction* exportFailedAction = nullptr;  // "导出失效代理…"
    QAction* exportAllAction = nullptr;     // "导出全部（含原因）…"
    QAction* copyAction = nullptr;          // "复制所选代理"
    QMenu* filterMenu = nullptr;            // "按状态筛选"
    RunProgressCaption* progress = nullptr;

  private:
    void buildMenu();
    void connectKeysAndDrops();
    void keepThreadCount();
    void exportRows(ExportChoice choice, const QString& title);
    // Names the status the list is filtered by in the caption; empty: the list shows every row.
    void showFilter(const QString& status);
    void copySelectedProxies();
    void openProbeSettings();
    void openResultFolder();
    void showMenuAtCurrentRow();
    void queueDroppedFiles(const QStringList& paths);
    void importQueuedFiles();
    bool stopping() const;
    std::optional<SaveChoice> askSavePath(const QString& title, const QString& filters,
                                          const QString& offeredPath);
    void tell(const QString& text);
    bool ask(const QString& text);

    MainWindow& m_window;
    QtWindow& m_port;
    RunContext& m_context;
    ImportState& m_importState;
    const QString m_probeSettingsFile;
    SaveChooser m_saveChooser;
    Notice m_notice;
    QString m_exportFolder; // where the last export went; empty: none yet
    Question m_question;
    FolderOpener m_folderOpener;
    std::deque<std::string> m_droppedFiles; // UTF-8 paths still to import
    bool m_importingDrops = false;
};

// True from the start of a run until it has ended: its checks may still read the probe.
[[nodiscard]] bool RunInProgress(const RunContext& context);

// The name an export dialog offers: the kind and the minute, "可用代理-20261218-1530.csv"
// ("失效代理-…", "全部代理-…").
[[nodiscard]] QString ExportFileName(ExportChoice choice, const QDateTime& when);
