#pragma once
// Files dropped on the list, imported one after the other as "导入代理" imports a chosen file;
// files dropped during such an import join its queue. While a stop is under way they wait for
// it to end. Window thread only.

#include <QObject>
#include <QStringList>

#include <deque>
#include <string>

class MainWindow;
class QtWindow;
struct ImportState;
struct RunContext;

class DroppedFiles : public QObject {
    Q_OBJECT
  public:
    // All must outlive the window.
    DroppedFiles(MainWindow& window, QtWindow& port, RunContext& context, ImportState& state);

    void queue(const QStringList& paths);

  private:
    void importQueued();

    MainWindow& m_window;
    QtWindow& m_port;
    RunContext& m_context;
    ImportState& m_importState;
    std::deque<std::string> m_files; // UTF-8 paths still to import
    bool m_importing = false;
};
