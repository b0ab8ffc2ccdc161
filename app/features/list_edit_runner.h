#pragma once
// How the list's row commands (删除选中的代理, 删除失效代理, 去除重复代理, 整理列表) change the
// list: refused, with a box that says why, while a run is under way (the checks address rows by
// their place in the list); otherwise the command's plan reads the rows a piece at a time while
// the window goes on serving its events, and the list takes the result at once. Window thread
// only.

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CommandPrompts;
class ListEditPlan;
class MainWindow;
class RowStore;
class QtWindow;
struct RunContext;

// What a row command did to the list.
struct ListEditDone {
    int64_t removed = 0;
    int64_t rewritten = 0;
};

class ListEditRunner : public QObject {
    Q_OBJECT
  public:
    // All must outlive the window.
    ListEditRunner(MainWindow& window, QtWindow& port, RunContext& context,
                   CommandPrompts& prompts);

    using PlanMaker = std::function<std::unique_ptr<ListEditPlan>(const RowStore&)>;
    // `action` names the command in the refusal ("删除代理": "验证正在进行，不能删除代理；…").
    // Nothing when the list was left as it was (refused, changed meanwhile, the window closing,
    // another command still working); otherwise pane 3 shows the list's new item count.
    std::optional<ListEditDone> run(const QString& action, const PlanMaker& makePlan);

    // Tells the user what a command did, in the message pane.
    void say(const QString& text);

  private:
    using Deadline = std::chrono::steady_clock::time_point;
    bool refusedDuringRun(const QString& action);
    // Runs `piece` until it returns true, serving the window's events between pieces; false when
    // the window is closing meanwhile.
    bool serveUntil(const std::function<bool(Deadline)>& piece);
    // Serves the window's events once; false when the window is closing.
    bool serve();

    MainWindow& m_window;
    QtWindow& m_port;
    RunContext& m_context;
    CommandPrompts& m_prompts;
    bool m_working = false; // a plan is reading the rows: its events may bring another command
};
