#pragma once
// What the widget tests share: a shown window with its port, and a worker thread that always
// ends, also when an assertion fails while it waits on the window.

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/port/qt_window.h"
#include "app/port/run_buttons.h"
#include "app/program/form_menu_commands.h"
#include "app/window/gbk_text.h"
#include "app/window/main_window.h"
#include "tests/support/scratch_directory.h"
#include "verify/files/result_file.h"
#include "verify/list/proxy_import.h"
#include "verify/list/row_store.h"
#include "verify/run/run_context.h"
#include "verify/run/run_control.h"
#include "verify/run/run_session.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"

// A window as start-up leaves it: shown and active, with its port, showing `listRows` (a run's
// list, which must outlive the window) or, without them, a list of its own.
struct ShownWindow {
    explicit ShownWindow(RowStore* listRows = nullptr) : listStore(listRows ? *listRows : ownRows)
    {
        window->load();
        window->activateWindow();
        ready = QTest::qWaitForWindowActive(window.get());
    }
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;

    RowStore ownRows;
    RowStore& listStore; // the rows the window shows
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(listStore);
    QtWindow port{*window};
    bool ready = false;
};

// The run's session of a wired window, made before the window that shows its list.
struct WindowSession {
    RunSession session;
    RunContext& context = session.context();
};

// A shown window wired as start-up wires it: the run buttons and the list's menu on the run
// context of a session, whose result file lies in a scratch directory.
// The import dialog answers with the path given to importFile. Whatever a test leaves running is
// stopped and waited for before the context goes.
struct WiredWindow : WindowSession, ShownWindow {
    WiredWindow() : ShownWindow(&context.rows)
    {
        session.attachView(port);
        ConnectRunControl(*window, port, context);
        ConnectFormMenuCommands(*window, port, listStore, importState);
        port.setFileChooser([this](const std::string&, const std::string&) {
            return std::optional<std::string>(m_chosenPath);
        });
        resultFileOpen = OpenResultFile(context.resultFile, scratch.path().string() + "/");
    }
    // The window closes first, as the program's does: that ends a completion box that is up and
    // keeps any other from showing; then the session ends what runs, while the port it serves
    // through is still there.
    ~WiredWindow()
    {
        if (QMessageBox* box = completionBox())
            box->close();
        window->close();
        session.end();
    }
    WiredWindow(const WiredWindow&) = delete;
    WiredWindow& operator=(const WiredWindow&) = delete;

    // "导入代理" from the list's menu, with `path` chosen in the dialog.
    void importFile(const std::string& path)
    {
        m_chosenPath = path;
        window->importAction->trigger();
    }

    // The completion box, while the dispatcher has it up.
    static QMessageBox* completionBox()
    {
        const QString text =
            decoded(Texts().completionBox).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible() && box->text() == text &&
                box->windowTitle() == decoded(Texts().tipTitle))
                return box;
        }
        return nullptr;
    }
    static QString decoded(const std::string& gbk) { return DecodeGbk(gbk); }

    testbed::ScratchDirectory scratch;
    ImportState importState;
    bool resultFileOpen = false;

  private:
    std::string m_chosenPath;
};

// A user's first steps in the program once its window is up (an onShown script of
// ProgramOptions): the list at `listPath` imported through the menu, `workers` typed into the
// thread count and 按钮1 pressed.
inline void ImportAndStart(RunContext& context, MainWindow& mainWindow, const std::string& listPath,
                           const std::string& workers)
{
    auto& port = dynamic_cast<QtWindow&>(*context.view);
    port.setFileChooser(
        [listPath](const std::string&, const std::string&) { return std::optional(listPath); });
    mainWindow.importAction->trigger();
    port.setThreadCountText(workers);
    mainWindow.按钮1->click();
}

// Runs `body` on its own thread. Its calls into the window are served only while the window's
// thread serves events, so the destructor serves them (closing the window first, which ends a
// completion box) until the body has returned.
class WindowWorker {
  public:
    WindowWorker(ShownWindow& shown, std::function<void()> body) : m_shown(shown)
    {
        m_thread = std::thread([this, body = std::move(body)] {
            body();
            m_done = true;
        });
    }
    ~WindowWorker()
    {
        if (!m_done && m_shown.window) {
            m_shown.window->close();
        }
        m_shown.port.waitServing([this] { return m_done.load(); });
        m_thread.join();
    }
    WindowWorker(const WindowWorker&) = delete;
    WindowWorker& operator=(const WindowWorker&) = delete;

    bool done() const { return m_done; }
    // Serves the window's events until the body has returned.
    void finish()
    {
        m_shown.port.waitServing([this] { return m_done.load(); });
    }

  private:
    ShownWindow& m_shown;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};
