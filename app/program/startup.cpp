#include "app/program/startup.h"

#include "app/features/desktop_progress.h"
#include "app/features/list_menu_and_keys.h"
#include "app/features/probe_settings_dialog.h"
#include "app/features/probe_settings_store.h"
#include "app/features/window_size_store.h"
#include "app/port/qt_window.h"
#include "app/port/run_buttons.h"
#include "app/program/fatal_error_box.h"
#include "app/program/form_menu_commands.h"
#include "app/program/home_page.h"
#include "app/program/privilege.h"
#include "app/program/program_directory.h"
#include "app/program/qt_translations.h"
#include "app/program/skin_files.h"
#include "app/program/skin_library.h"
#include "app/program/stop_signals.h"
#include "app/window/gbk_text.h"
#include "app/window/main_window.h"
#include "verify/files/file_size_signal.h"
#include "verify/files/open_file_limit.h"
#include "verify/files/result_file.h"
#include "verify/list/free_heap.h"
#include "verify/list/proxy_import.h"
#include "verify/run/run_control.h"
#include "verify/run/run_progress.h"
#include "verify/run/run_session.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"
#include "web/http_client.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace {

// What the program keeps for its whole life. The run's session comes first: its context owns
// the list, which the widgets (made hidden) show and the window port watches; the port is then
// the session's view. At the end the widgets go first, so that a dispatcher still announcing
// sees the window go away, then the session's run ends (ReleaseGlobals), then the port that the
// run's threads may still call, and last the session with its list.
struct Program {
    explicit Program(const ProgramOptions& programOptions)
        : options(programOptions), session(std::make_unique<RunSession>()),
          context(&session->context()), window(std::make_unique<MainWindow>(context->rows)),
          port(std::make_unique<QtWindow>(*window))
    {
        session->attachView(*port);
        context->probe = options.probe;
        if (!options.probeSettingsFile.empty()) {
            context->probe =
                ProbeSettingsStore(probeSettingsFile()).load(options.probe, &storedProbeRefused);
        }
        window->showFindingsColumns(ProbeAsksForFindings(context->probe));
    }

    QString probeSettingsFile() const { return QString::fromStdString(options.probeSettingsFile); }

    const ProgramOptions& options;
    std::string programDirectory; // ProgramDirectory: UTF-8, ending in "/"
    std::string filesDirectory;   // where the skin and result files live, ending in "/"
    std::unique_ptr<RunSession> session;
    RunContext* context; // the session's
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QtWindow> port;
    ProbeProblem storedProbeRefused = ProbeProblem::None; // why the kept probe was passed over
    ImportState importState;
    ListMenuAndKeys* extras = nullptr; // owned by the window
    QEventLoop loop;
    bool closed = false;
    // A stop signal asked for the close: no prompt then, nobody is there to answer it.
    bool closedBySignal = false;
    StopSignals stopSignals;
};

// Runs the exit routine once, when the entry returns normally. A fatal error ends the process
// without returning, so the routine never runs then.
class ExitRoutine {
  public:
    explicit ExitRoutine(std::function<void()> routine) : m_routine(std::move(routine)) {}
    ~ExitRoutine() { m_routine(); }
    ExitRoutine(const ExitRoutine&) = delete;
    ExitRoutine& operator=(const ExitRoutine&) = delete;

  private:
    std::function<void()> m_routine;
};

// The ready text, or, once, why the probe kept by 探测设置… was passed over for the built-in one.
std::string ReadyText(ProbeProblem storedProbeRefused)
{
    if (storedProbeRefused == ProbeProblem::None)
        return Texts().ready;
    return EncodeGbk(QStringLiteral("软件准备完毕；保存的探测设置无法使用，已改用内置探测：") +
                     ProbeProblemText(storedProbeRefused));
}

void OnWindowCreated(Program& program)
{
    program.programDirectory = program.options.programDirectory.empty()
                                   ? ProgramFileDirectory()
                                   : program.options.programDirectory;
    const FilesPlace place = ChooseFilesDirectory(program.programDirectory, UserDataDirectory());
    program.filesDirectory = place.directory;
    Window& window = *program.port;
    ResultFile& resultFile = program.context->resultFile;
    const bool opened = !place.directory.empty() && [&] {
        // The skin library reads its file from the current directory.
        static_cast<void>(MakeCurrentDirectory(place.directory));
        WriteSkinFilesWhenMissing(place.directory);
        return OpenResultFile(resultFile, place.directory);
    }();
    if (!opened) {
        // The box keeps its words; the pane, empty without the ready text, says why.
        const int why = place.directory.empty() ? place.whyNot : resultFile.openError;
        window.setPaneText(MESSAGE_PANE, Utf8ToAnsi("打开保存文件失败：") + SystemErrorText(why));
        window.showMessage(Texts().tipTitle, Texts().resultFileFailed);
        return;
    }
    program.context->resultDirectory = program.filesDirectory;
    program.context->resultBesideProgram = program.filesDirectory == program.programDirectory;
    AttachSkin(program.filesDirectory);
    window.setPaneText(MESSAGE_PANE, ReadyText(program.storedProbeRefused));
}

void OnWindowDestroyed(Program& program)
{
    // The box runs its own event loop, so the window keeps serving a run's tasks while it is up.
    // A signal that comes meanwhile ends the box as a No.
    if (!program.closedBySignal &&
        program.port->askYesNo(Texts().closeTitle, Texts().closePrompt) &&
        !program.closedBySignal) {
        OpenHomePage();
    }
    StopRun(*program.context);
    program.closed = true;
    program.loop.quit();
}

// SIGTERM, SIGINT or SIGHUP: the close, without its prompt. Boxes and dialogs that are up run
// event loops of their own above the window's and would hold the end behind them, so they go
// first (the close prompt among them, as a No); the close follows once they have.
// One close is queued however many signals come (a storm of them would otherwise flood the event
// queue with closes faster than the loop ends them).
void OnStopSignal(Program& program)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog != nullptr && dialog->isVisible())
            dialog->reject();
    }
    if (program.closedBySignal)
        return;
    program.closedBySignal = true;
    QMetaObject::invokeMethod(
        program.window.get(), [&program] { program.window->close(); }, Qt::QueuedConnection);
}

void ReleaseGlobals(Program& program)
{
    program.programDirectory.clear();
    program.filesDirectory.clear();
    // The session waits for a dispatcher whose completion box was up when the window went away;
    // once it has ended, no thread of a run is left to call the port.
    program.session->end();
}

void ConnectWindowEvents(Program& program)
{
    MainWindow& window = *program.window;
    QObject::connect(&window, &MainWindow::created, &window,
                     [&program] { OnWindowCreated(program); });
    QObject::connect(&window, &MainWindow::closing, &window,
                     [&program] { OnWindowDestroyed(program); });
    QObject::connect(&program.stopSignals, &StopSignals::received, &window,
                     [&program] { OnStopSignal(program); });
    ConnectRunControl(window, *program.port, *program.context);
    // A new run is followed, wherever the user left the view during the last one.
    QObject::connect(&window, &MainWindow::startStopClicked, &window, [&program] {
        if (program.context->state.progress.phase() == RunPhase::Running)
            program.port->followFromNowOn();
    });
    ConnectFormMenuCommands(window, *program.port, program.context->rows, program.importState);
    // After run control: the caption's progress looks at the run once the buttons' handler ran.
    program.extras = new ListMenuAndKeys(window, *program.port, *program.context,
                                         program.importState, program.probeSettingsFile());
    KeepWindowSize(window, program.probeSettingsFile());
    new DesktopProgress(window, *program.context, QDBusConnection::sessionBus());
}

void StartUp(Program& program)
{
    ConnectWindowEvents(program);
    program.window->load();
    static_cast<void>(EnablePrivilege());
    ReturnFreeHeap(); // what start-up left free
}

} // namespace

int RunProgram(const ProgramOptions& options)
{
    InstallFatalErrorBox();
    // Before the skin files are written: a file-size limit then fails their write instead of
    // ending the process.
    IgnoreFileSizeSignal();
    // Before any box or dialog: Qt's own words of those read in Chinese, like the window.
    static_cast<void>(InstallQtTranslations());
    // Before any worker thread exists.
    HttpClient_GlobalInit();
    static_cast<void>(RaiseOpenFileLimit());
    // The program ends when its main window closes, whatever other window (a box) is still up.
    QApplication::setQuitOnLastWindowClosed(false);

    auto program = std::make_unique<Program>(options);
    ExitRoutine exitRoutine([&program] {
        program->window.reset();
        ReleaseGlobals(*program);
        program.reset();
    });

    StartUp(*program);
    QStringList listFiles;
    for (const std::string& path : options.listFiles)
        listFiles.append(QString::fromStdString(path));
    if (!listFiles.isEmpty())
        program->extras->importFiles(listFiles);
    if (options.onShown) {
        QMetaObject::invokeMethod(
            &program->loop,
            [&program] { program->options.onShown(*program->context, *program->window); },
            Qt::QueuedConnection);
    }
    if (!program->closed) {
        program->loop.exec();
    }
    return 0;
}
