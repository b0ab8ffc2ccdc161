#pragma once
// "导出可用代理…", "导出失效代理…" and "导出全部（含原因）…": the rows of one kind written to a
// file the user chooses, offered in the folder of the last export (at first the home folder)
// under a name of its kind and the minute. Window thread only.

#include <QObject>
#include <QString>

#include "app/features/list_export.h"

class CommandPrompts;
class MainWindow;
class QDateTime;

class ExportCommand : public QObject {
    Q_OBJECT
  public:
    // Both must outlive the window.
    ExportCommand(MainWindow& window, CommandPrompts& prompts);

    // Asks for the file, judges its name, asks before replacing one, writes and says how many
    // rows it wrote (or why it could not).
    void run(ExportChoice choice);

    // The menu item's text and the dialog's title.
    [[nodiscard]] static QString itemText(ExportChoice choice);

  private:
    MainWindow& m_window;
    CommandPrompts& m_prompts;
    QString m_exportFolder; // where the last export went; empty: none yet
};

// The name an export dialog offers: the kind and the minute, "可用代理-20261218-1530.csv"
// ("失效代理-…", "全部代理-…").
[[nodiscard]] QString ExportFileName(ExportChoice choice, const QDateTime& when);
