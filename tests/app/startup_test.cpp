// The program's life as a whole: what start-up leaves in the program directory, the boxes it
// shows, the close during a run, and the fatal end. The program runs in-process through its entry
// (RunProgram) with its directory and probe on this machine; its message boxes are the real ones,
// answered by a filter that sees each box appear. Exit statuses come from child processes.
#include "app/program/startup.h"

#include "app/features/probe_settings_dialog.h"
#include "app/features/probe_settings_store.h"
#include "app/program/home_page.h"
#include "app/window/main_window.h"
#include "app/window/pane_status_bar.h"
#include "app/window/thread_count_edit.h"

#include "skin/embedded_skin.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "verify/list/row_status.h"
#include "verify/port/window.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"
#include "web/fatal_error.h"

#include "tests/support/case_name.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string bytesOf(std::span<const unsigned char> data)
{
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// ---------------------------------------------------------------------------------------------
// A proxy on loopback that answers every request with the working page, but only as far as the
// test lets it: so a test can hold a run's tasks exactly where it wants them.
class GatedProxy {
  public:
    GatedProxy()
    {
        m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_port = testbed::BindFreePort(m_listenFd);
        if (listen(m_listenFd, 64) != 0)
            ADD_FAILURE() << "no loopback listener";
        m_acceptor = std::thread([this] { acceptConnections(); });
    }

    ~GatedProxy()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        shutdown(m_listenFd, SHUT_RDWR);
        m_acceptor.join();
        for (std::thread& connection : m_connections) {
            connection.join();
        }
        close(m_listenFd);
    }

    GatedProxy(const GatedProxy&) = delete;
    GatedProxy& operator=(const GatedProxy&) = delete;

    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

    // Lets `count` more answers out.
    void release(int count)
    {
        {
            std::lock_guard lock(m_mutex);
            m_permits += count;
        }
        m_changed.notify_all();
    }

    void openGate()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

    int requestsSeen() const
    {
        std::lock_guard lock(m_mutex);
        return m_requestsSeen;
    }

  private:
    void acceptConnections()
    {
        for (;;) {
            const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            std::lock_guard lock(m_mutex);
            if (fd < 0 || m_stopping) {
                if (fd >= 0) {
                    close(fd);
                }
                if (m_stopping || errno != EINTR) {
                    return;
                }
                continue;
            }
            m_connections.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd)
    {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fd);
                return;
            }
            head.append(buffer, static_cast<std::size_t>(n));
        }
        {
            std::unique_lock lock(m_mutex);
            ++m_requestsSeen;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_stopping || m_open || m_permits > 0; });
            if (!m_open && !m_stopping) {
                --m_permits;
            }
        }
        const std::string body(testbed::WORKING_PROXY_PAGE);
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                  "Content-Length: " +
                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                  body;
        static_cast<void>(send(fd, reply.data(), reply.size(), MSG_NOSIGNAL));
        close(fd);
    }

    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;                // guarded by m_mutex
    bool m_open = false;                    // guarded by m_mutex
    int m_permits = 0;                      // guarded by m_mutex
    int m_requestsSeen = 0;                 // guarded by m_mutex
    std::vector<std::thread> m_connections; // guarded by m_mutex
};

// ---------------------------------------------------------------------------------------------
// What one message box showed when it appeared.
struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool otherWindowVisible = false; // some other top-level window was on screen at the time
};

// Answers every message box the program shows, as the user would: when a box appears, the
// answer function runs on the window's thread (while the box is up) and its button is clicked.
class BoxAnswerer : public QObject {
  public:
    using Answer = std::function<QMessageBox::StandardButton(const ShownBox&)>;

    explicit BoxAnswerer(Answer answer) : m_answer(std::move(answer))
    {
        qApp->installEventFilter(this);
    }
    ~BoxAnswerer() override { qApp->removeEventFilter(this); }

    std::vector<ShownBox> boxes;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box == nullptr || event->type() != QEvent::Show) {
            return false;
        }
        ShownBox shown{box->windowTitle(), box->text(), box->icon(), box->standardButtons(), false};
        const QWidgetList windows = QApplication::topLevelWidgets();
        shown.otherWindowVisible = std::any_of(windows.begin(), windows.end(), [box](QWidget* w) {
            return w != box && w->isVisible() && qobject_cast<QMessageBox*>(w) == nullptr;
        });
        boxes.push_back(shown);
        QMetaObject::invokeMethod(
            box,
            [this, box, shown] {
                QAbstractButton* button = box->button(m_answer(shown));
                if (button != nullptr) {
                    button->click();
                } else {
                    box->reject();
                }
            },
            Qt::QueuedConnection);
        return false;
    }

  private:
    Answer m_answer;
};

// Records what the program hands to the desktop instead of starting a browser.
class HomePageRecorder {
  public:
    // `opens`: whether a browser could be started.
    explicit HomePageRecorder(bool opens = true)
    {
        SetHomePageOpener([this, opens](const QUrl& url) {
            opened.push_back(url);
            return opens;
        });
    }
    ~HomePageRecorder() { SetHomePageOpener({}); }
    HomePageRecorder(const HomePageRecorder&) = delete;
    HomePageRecorder& operator=(const HomePageRecorder&) = delete;

    std::vector<QUrl> opened;
};

const QString CLOSE_PROMPT = QStringLiteral("栗鸮软件工作室又有新作品啦，进去看看吧！");
const QString RESULT_FILE_FAILED = QStringLiteral("打开保存文件失败！");

bool isClosePrompt(const ShownBox& box)
{
    return box.text == CLOSE_PROMPT;
}

bool isCompletionBox(const ShownBox& box)
{
    return box.text.startsWith(QStringLiteral("全部代理已经验证完毕啦！"));
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::string::size_type begin = 0;
    for (std::string::size_type end; (end = text.find("\r\n", begin)) != std::string::npos;
         begin = end + 2) {
        result.push_back(text.substr(begin, end - begin));
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
class ProgramTest : public ::testing::Test {
  protected:
    ProgramTest() : m_savedDirectory(fs::current_path()) {}
    ~ProgramTest() override
    {
        fs::current_path(m_savedDirectory);
        qApp->setStyleSheet(QString());
    }

    std::string directory() const { return scratch.path().string() + "/"; }
    fs::path file(const char* name) const { return scratch.path() / fs::u8path(name); }

    // Runs the program in the scratch directory; `script` runs once the window is shown.
    int runProgram(std::function<void(RunContext&, MainWindow&)> script)
    {
        ProgramOptions options;
        options.programDirectory = directory();
        // Nothing leaves this machine: the proxies under test answer the probe themselves.
        options.probe.url = "http://127.0.0.1:9/";
        options.onShown = std::move(script);
        return RunProgram(options);
    }

    testbed::ScratchDirectory scratch;

  private:
    fs::path m_savedDirectory;
};

// Checks `proxy` as the list's only row and serves the window until the run has announced its
// end and the completion box has been answered.
void checkOneProxy(RunContext& context, MainWindow& mainWindow, const std::string& proxy,
                   const BoxAnswerer& answerer)
{
    auto& window = dynamic_cast<Window&>(*context.view);
    (void)context.rows.appendRow({}, proxy);
    window.setThreadCountText("1");
    QTest::mouseClick(mainWindow.按钮1, Qt::LeftButton);
    window.waitServing([&answerer] {
        return std::any_of(answerer.boxes.begin(), answerer.boxes.end(), isCompletionBox);
    });
}

// ---------------------------------------------------------------------------------------------
struct CloseCase {
    const char* name;
    bool byEscape; // else by the close button
    QMessageBox::StandardButton answer;
};

void PrintTo(const CloseCase& closeCase, std::ostream* out)
{
    *out << closeCase.name;
}

class CloseTest : public ProgramTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, FreshDirectoryGetsItsFilesAndTheCloseAsksFirst)
{
    HomePageRecorder homePage;
    const QMessageBox::StandardButton promptAnswer = GetParam().answer;
    BoxAnswerer answerer([promptAnswer](const ShownBox& box) {
        return isClosePrompt(box) ? promptAnswer : QMessageBox::Ok;
    });
    bool hiddenAfterClose = false;
    const int status = runProgram([&](RunContext&, MainWindow& mainWindow) {
        EXPECT_TRUE(mainWindow.isVisible());
        EXPECT_EQ(mainWindow.状态条1->paneText(1), QStringLiteral("软件准备完毕，可以开始工作！"));
        if (GetParam().byEscape) {
            mainWindow.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
            QTest::keyClick(mainWindow.focusWidget() ? mainWindow.focusWidget() : &mainWindow,
                            Qt::Key_Escape);
        } else {
            mainWindow.close();
        }
        hiddenAfterClose = !mainWindow.isVisible();
    });

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(hiddenAfterClose);
    ASSERT_EQ(answerer.boxes.size(), 1u);
    const ShownBox& prompt = answerer.boxes[0];
    EXPECT_TRUE(isClosePrompt(prompt));
    EXPECT_EQ(prompt.title, QStringLiteral("温馨提示："));
    EXPECT_EQ(prompt.icon, QMessageBox::Information);
    EXPECT_EQ(prompt.buttons, QMessageBox::Yes | QMessageBox::No);
    if (GetParam().answer == QMessageBox::Yes) {
        ASSERT_EQ(homePage.opened.size(), 1u);
        EXPECT_EQ(homePage.opened[0], HomePageUrl());
    } else {
        EXPECT_TRUE(homePage.opened.empty());
    }

    EXPECT_EQ(readFile(file("skinh.she")), bytesOf(SkinFileData()));
    EXPECT_EQ(readFile(file("SkinH_EL.dll")), bytesOf(SkinLibraryData()));
    ASSERT_TRUE(fs::is_regular_file(file(RESULT_FILE_NAME)));
    EXPECT_EQ(fs::file_size(file(RESULT_FILE_NAME)), 0u);
    // The written library was loaded and applied the written skin file.
    EXPECT_EQ(qApp->styleSheet().toStdString(), bytesOf(SkinFileData()));
}

INSTANTIATE_TEST_SUITE_P(Closes, CloseTest,
                         ::testing::Values(CloseCase{"CloseButtonYes", false, QMessageBox::Yes},
                                           CloseCase{"EscapeNo", true, QMessageBox::No}),
                         testbed::CaseName());

// Where no browser can be started, 关于栗鸮 and the close prompt's 是 name the guide instead of
// doing nothing.
TEST_F(ProgramTest, WithoutABrowserTheAboutItemAndTheClosePromptNameTheGuide)
{
    HomePageRecorder homePage(false);
    BoxAnswerer answerer([](const ShownBox& box) {
        return isClosePrompt(box) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    const int status = runProgram([](RunContext&, MainWindow& mainWindow) {
        mainWindow.aboutAction->trigger();
        mainWindow.close();
    });

    EXPECT_EQ(status, 0);
    EXPECT_EQ(homePage.opened.size(), 2u);
    ASSERT_EQ(answerer.boxes.size(), 3u);
    EXPECT_TRUE(isClosePrompt(answerer.boxes[1]));
    for (const std::size_t shown : {std::size_t{0}, std::size_t{2}}) {
        const ShownBox& box = answerer.boxes[shown];
        EXPECT_EQ(box.title, QStringLiteral("温馨提示")) << shown;
        EXPECT_EQ(box.text, NoBrowserText()) << shown;
        EXPECT_EQ(box.icon, QMessageBox::Information) << shown;
        EXPECT_EQ(box.buttons, QMessageBox::Ok) << shown;
    }
    EXPECT_TRUE(NoBrowserText().contains(QStringLiteral("guide/index.html")));
}

// Sets an environment variable for the life of the object, then puts the old value back.
class EnvironmentOverride {
  public:
    EnvironmentOverride(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvironmentOverride()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// The thread count typed last comes back at the next start, from the user's configuration
// directory (a scratch HOME and XDG_CONFIG_HOME here), as the box shows it after its own clamp; a
// negative count, which 开始 refuses, leaves the one kept before.
TEST_F(ProgramTest, TheThreadCountTypedLastIsShownAtTheNextStart)
{
    const EnvironmentOverride home("HOME", (scratch.path() / "home").string());
    const EnvironmentOverride config("XDG_CONFIG_HOME", (scratch.path() / "config").string());
    BoxAnswerer answerer(
        [](const ShownBox& box) { return isClosePrompt(box) ? QMessageBox::No : QMessageBox::Ok; });
    const auto start = [this](const std::function<void(QLineEdit&)>& script) {
        ProgramOptions options;
        options.programDirectory = directory();
        options.probe.url = "http://127.0.0.1:9/";
        options.probeSettingsFile = DefaultProbeSettingsFile().toStdString();
        options.onShown = [&script](RunContext&, MainWindow& mainWindow) {
            script(*mainWindow.编辑框1);
            mainWindow.close();
        };
        EXPECT_EQ(RunProgram(options), 0);
    };
    const auto retype = [](QLineEdit& edit, const char* count) {
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QTest::keyClicks(&edit, QString::fromLatin1(count));
    };

    std::vector<QString> shown;
    start([&](QLineEdit& edit) {
        shown.push_back(edit.text());
        retype(edit, "64");
    });
    start([&](QLineEdit& edit) {
        shown.push_back(edit.text());
        retype(edit, "1234");
    });
    start([&](QLineEdit& edit) {
        shown.push_back(edit.text());
        // Typed over the selected count, as a user does: refused by 开始, so not kept.
        edit.selectAll();
        QTest::keyClicks(&edit, QStringLiteral("-5"));
    });
    start([&](QLineEdit& edit) { shown.push_back(edit.text()); });

    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("500"), QStringLiteral("64"),
                                           QStringLiteral("1000"), QStringLiteral("1000")}));
    EXPECT_TRUE(fs::is_regular_file(scratch.path() / "config/proxyverify/proxyverify.conf"));
}

TEST_F(ProgramTest, ExistingFilesAreUsedUnchangedAndNewLinesFollowTheOldOnes)
{
    const std::string skin = "QPushButton { color: #123456; }\n";
    // Bytes after the end of a shared library do not stop it from loading; they show whether
    // the file was kept.
    const std::string library = bytesOf(SkinLibraryData()) + std::string("\0kept", 5);
    const std::string oldLines = "10.0.0.1:80\r\n10.0.0.2:8080\r\n";
    scratch.write("skinh.she", skin);
    scratch.write("SkinH_EL.dll", library);
    scratch.write(RESULT_FILE_NAME, oldLines);
    testbed::ScriptedServer proxy(testbed::Behaviour::workingProxy());

    BoxAnswerer answerer(
        [](const ShownBox& box) { return isClosePrompt(box) ? QMessageBox::No : QMessageBox::Ok; });
    QString styleSheetWhileRunning;
    const int status = runProgram([&](RunContext& context, MainWindow& mainWindow) {
        styleSheetWhileRunning = qApp->styleSheet();
        checkOneProxy(context, mainWindow, proxy.address(), answerer);
        EXPECT_EQ(context.rows.status(0), RowStatus::Working);
        mainWindow.close();
    });

    EXPECT_EQ(status, 0);
    EXPECT_EQ(styleSheetWhileRunning.toStdString(), skin);
    EXPECT_EQ(readFile(file("skinh.she")), skin);
    EXPECT_EQ(readFile(file("SkinH_EL.dll")), library);
    EXPECT_EQ(readFile(file(RESULT_FILE_NAME)), oldLines + proxy.address() + "\r\n");
}

// A FIFO named like the skin file would hold the start for ever: it counts as no skin file and is
// left as it is.
TEST_F(ProgramTest, SkinFileThatIsAFifoIsIgnoredAndKept)
{
    ASSERT_EQ(mkfifo(file("skinh.she").c_str(), 0600), 0);
    BoxAnswerer answerer(
        [](const ShownBox& box) { return isClosePrompt(box) ? QMessageBox::No : QMessageBox::Ok; });
    QString readyText;
    const int status = runProgram([&](RunContext&, MainWindow& mainWindow) {
        readyText = mainWindow.状态条1->paneText(1);
        mainWindow.close();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readyText, QStringLiteral("软件准备完毕，可以开始工作！"));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_TRUE(fs::is_fifo(file("skinh.she")));
}

TEST_F(ProgramTest, ResultFileThatCannotBeOpenedIsToldBeforeTheWindowAndNothingIsSaved)
{
    // Root may write anywhere, but no one can open a directory as the result file.
    fs::create_directory(file(RESULT_FILE_NAME));
    testbed::ScriptedServer proxy(testbed::Behaviour::workingProxy());

    BoxAnswerer answerer(
        [](const ShownBox& box) { return isClosePrompt(box) ? QMessageBox::No : QMessageBox::Ok; });
    const int status = runProgram([&](RunContext& context, MainWindow& mainWindow) {
        // No ready text: the pane says why, in the window's language.
        EXPECT_EQ(mainWindow.状态条1->paneText(1),
                  QStringLiteral("打开保存文件失败：这是一个文件夹"));
        EXPECT_TRUE(qApp->styleSheet().isEmpty());
        checkOneProxy(context, mainWindow, proxy.address(), answerer);
        EXPECT_EQ(context.rows.status(0), RowStatus::Working);
        mainWindow.close();
    });

    EXPECT_EQ(status, 0);
    ASSERT_GE(answerer.boxes.size(), 3u);
    const ShownBox& failure = answerer.boxes[0];
    EXPECT_EQ(failure.text, RESULT_FILE_FAILED);
    EXPECT_EQ(failure.title, QStringLiteral("温馨提示"));
    EXPECT_EQ(failure.icon, QMessageBox::Information);
    EXPECT_EQ(failure.buttons, QMessageBox::Ok);
    EXPECT_FALSE(failure.otherWindowVisible);
    EXPECT_TRUE(isCompletionBox(answerer.boxes[1]));
    EXPECT_TRUE(isClosePrompt(answerer.boxes[2]));
    EXPECT_TRUE(fs::is_empty(file(RESULT_FILE_NAME)));
    // The skin files come before the result file and are written all the same.
    EXPECT_TRUE(fs::is_regular_file(file("skinh.she")));
    EXPECT_TRUE(fs::is_regular_file(file("SkinH_EL.dll")));
}

// The close's No comes with two checks held at the proxy and three rows still queued: the two are
// cut off, the queued rows are never requested, and the program ends at once with the check that
// finished while the prompt was up in the file.
TEST_F(ProgramTest, ClosingDuringARunAsksFirstThenCutsOffTheChecksUnderWay)
{
    constexpr int ROWS = 6;
    constexpr int WORKERS = 2;
    GatedProxy proxy;
    Window* port = nullptr;
    int requestsWhenAsked = 0;
    int requestsBeforeAnswer = 0;
    std::chrono::steady_clock::time_point answered;
    BoxAnswerer answerer([&](const ShownBox& box) {
        if (!isClosePrompt(box)) {
            return QMessageBox::Ok;
        }
        requestsWhenAsked = proxy.requestsSeen();
        // While the prompt is up the run goes on: one check ends and its worker takes the next row.
        proxy.release(1);
        port->waitServing([&proxy] { return proxy.requestsSeen() > WORKERS; });
        requestsBeforeAnswer = proxy.requestsSeen();
        answered = std::chrono::steady_clock::now();
        return QMessageBox::No;
    });
    std::string resultAfterClose;
    const int status = runProgram([&](RunContext& context, MainWindow& mainWindow) {
        port = &dynamic_cast<Window&>(*context.view);
        for (int i = 0; i < ROWS; ++i)
            (void)context.rows.appendRow({}, proxy.address());
        port->setThreadCountText(std::to_string(WORKERS));
        QTest::mouseClick(mainWindow.按钮1, Qt::LeftButton);
        // Every row is queued (none has finished yet) and both workers are held at the proxy.
        port->waitServing([&] {
            return proxy.requestsSeen() == WORKERS && context.state.pendingTasks.load() == ROWS;
        });
        mainWindow.close();
        resultAfterClose = readFile(file(RESULT_FILE_NAME));
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - answered).count();
    std::printf("close: No to the program's end in %.3f s\n", seconds);

    EXPECT_EQ(status, 0);
    ASSERT_FALSE(answerer.boxes.empty());
    EXPECT_TRUE(isClosePrompt(answerer.boxes[0]));
    EXPECT_EQ(requestsWhenAsked, WORKERS);
    EXPECT_EQ(requestsBeforeAnswer, WORKERS + 1);
    // Only the check that finished is saved; no queued row was requested.
    EXPECT_EQ(lines(resultAfterClose), std::vector<std::string>(1, proxy.address()));
    EXPECT_EQ(proxy.requestsSeen(), WORKERS + 1);
    EXPECT_LT(seconds, 3.0); // generous: the cut-off itself takes milliseconds
}

// ---------------------------------------------------------------------------------------------
// A fatal error ends the process, so each case runs in a child process: a fresh run of this test
// binary (the thread-safe death test style) that shares the parent's scratch directory.
constexpr const char* CHILD_DIRECTORY_VARIABLE = "PV_STARTUP_TEST_DIRECTORY";
constexpr const char* EXPECTED_BOX_SEEN = "the fatal error box as expected";

// A cut-off library (as a start killed while writing it, or a full disk, leaves one) would crash
// the loader with SIGBUS; a FIFO of its name would hang the start.
enum class FatalCause {
    NotALibrary,
    LibraryWithoutEntry,
    WorkerThread,
    Truncated4096,
    Truncated8192,
    Truncated12288,
    FifoLibrary,
    // A whole library behind a link: what the link names could change after any check of it.
    LibraryThroughALink,
    // `ulimit -f` below the library's size, with SIGXFSZ at its default as a shell leaves it: the
    // library cannot be written whole, which must end in the box and not in the signal.
    FileSizeLimit
};

struct FatalCase {
    const char* name;
    FatalCause cause;
    const char* expectedText; // after "运行时出错!", a blank line and "错误信息："
};

void PrintTo(const FatalCase& fatalCase, std::ostream* out)
{
    *out << fatalCase.name;
}

// The skin library with its entry's name changed in every symbol table: it loads, but has no
// SkinH_Attach.
std::string libraryWithoutEntry()
{
    std::string bytes = bytesOf(SkinLibraryData());
    const std::string entry = "SkinH_Attach";
    for (auto at = bytes.find(entry); at != std::string::npos; at = bytes.find(entry, at)) {
        bytes[at + entry.size() - 1] = 'X';
    }
    return bytes;
}

// In the child: runs the program to its fatal error. Any box but the expected one, or a return
// from the program, ends the child with another status.
void runToFatalError(const FatalCase& fatalCase, const fs::path& directory)
{
    const std::string dir = directory.string() + "/";
    if (fatalCase.cause == FatalCause::NotALibrary) {
        std::ofstream(dir + "SkinH_EL.dll", std::ios::binary) << "not a shared library";
    } else if (fatalCase.cause == FatalCause::LibraryWithoutEntry) {
        std::ofstream(dir + "SkinH_EL.dll", std::ios::binary) << libraryWithoutEntry();
    } else if (fatalCase.cause == FatalCause::FifoLibrary) {
        if (mkfifo((dir + "SkinH_EL.dll").c_str(), 0600) != 0) {
            std::_Exit(5);
        }
    } else if (fatalCase.cause == FatalCause::LibraryThroughALink) {
        std::ofstream(dir + "library.so", std::ios::binary) << bytesOf(SkinLibraryData());
        if (symlink((dir + "library.so").c_str(), (dir + "SkinH_EL.dll").c_str()) != 0) {
            std::_Exit(5);
        }
    } else if (fatalCase.cause == FatalCause::FileSizeLimit) {
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        const rlimit limit{4096, RLIM_INFINITY};
        if (sigaction(SIGXFSZ, &byDefault, nullptr) != 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            std::_Exit(5);
        }
    } else if (fatalCase.cause != FatalCause::WorkerThread) {
        const std::size_t kept = fatalCase.cause == FatalCause::Truncated4096   ? 4096
                                 : fatalCase.cause == FatalCause::Truncated8192 ? 8192
                                                                                : 12288;
        std::ofstream(dir + "SkinH_EL.dll", std::ios::binary)
            << bytesOf(SkinLibraryData()).substr(0, kept);
    }
    const QString expected =
        QStringLiteral("运行时出错!\n\n错误信息：") + QString::fromUtf8(fatalCase.expectedText);
    BoxAnswerer answerer([&expected](const ShownBox& box) {
        if (box.title != QStringLiteral("错误") || box.icon != QMessageBox::Critical ||
            box.buttons != QMessageBox::Ok || box.text != expected) {
            std::fprintf(stderr, "unexpected box: %s\n", box.text.toStdString().c_str());
            std::_Exit(3);
        }
        std::fprintf(stderr, "%s\n", EXPECTED_BOX_SEEN);
        return QMessageBox::Ok;
    });
    ProgramOptions options;
    options.programDirectory = dir;
    options.onShown = [](RunContext& context, MainWindow&) {
        std::thread worker([] { RaiseFatalError("WEB客户不能跨线程使用。"); });
        worker.detach();
        context.view->waitServing([] { return false; });
    };
    static_cast<void>(RunProgram(options));
    std::_Exit(4);
}

class FatalErrorTest : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalErrorTest, ShowsTheErrorBoxThenEndsWithStatus255)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::optional<testbed::ScratchDirectory> own;
    fs::path directory;
    if (const char* inherited = std::getenv(CHILD_DIRECTORY_VARIABLE)) {
        directory = inherited;
    } else {
        own.emplace();
        directory = own->path();
        setenv(CHILD_DIRECTORY_VARIABLE, directory.c_str(), 1);
    }
    EXPECT_EXIT(runToFatalError(GetParam(), directory), ::testing::ExitedWithCode(255),
                EXPECTED_BOX_SEEN);
    unsetenv(CHILD_DIRECTORY_VARIABLE);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FatalErrorTest,
    ::testing::Values(FatalCase{"NotALibrary", FatalCause::NotALibrary,
                                "无法找到指定DLL库文件“SkinH_EL.dll”中的输出命令“SkinH_Attach”\n"},
                      FatalCase{"LibraryWithoutEntry", FatalCause::LibraryWithoutEntry,
                                "无法找到指定DLL库文件“SkinH_EL.dll”中的输出命令“SkinH_Attach”\n"},
                      FatalCase{"WorkerThread", FatalCause::WorkerThread,
                                "WEB客户不能跨线程使用。"},
                      FatalCase{"Truncated4096", FatalCause::Truncated4096,
                                "无法找到指定DLL库文件“SkinH_EL.dll”中的输出命令“SkinH_Attach”\n"},
                      FatalCase{"Truncated8192", FatalCause::Truncated8192,
                                "无法找到指定DLL库文件“SkinH_EL.dll”中的输出命令“SkinH_Attach”\n"},
                      FatalCase{"Truncated12288", FatalCause::Truncated12288,
                                "无法找到指定DLL库文件“SkinH_EL.dll”中的输出命令“SkinH_Attach”\n"},
                      FatalCase{"FifoLibrary", FatalCause::FifoLibrary,
                                "无法找到指定DLL库文件“SkinH_EL.dll”中的输出命令“SkinH_Attach”\n"},
                      FatalCase{"LibraryThroughALink", FatalCause::LibraryThroughALink,
                                "无法找到指定DLL库文件“SkinH_EL.dll”中的输出命令“SkinH_Attach”\n"},
                      FatalCase{"FileSizeLimit", FatalCause::FileSizeLimit,
                                "无法找到指定DLL库文件“SkinH_EL.dll”中的输出命令“SkinH_Attach”\n"}),
    testbed::CaseName());

// ---------------------------------------------------------------------------------------------
// Where start-up keeps the files depends on what the user may write, and root may write
// anywhere: so each case runs the program in a child process (a fresh run of this test binary)
// as an ordinary user, "nobody" when the tests run as root.
constexpr const char* PLACE_DIRECTORY_VARIABLE = "PV_FILES_PLACE_TEST_DIRECTORY";
const std::string OLD_RESULT_LINES = "10.0.0.1:80\r\n10.0.0.2:8080\r\n";

enum class DataHome { XdgDataHome, HomeOnly };
enum class Place { ProgramDirectory, DataDirectory, Nowhere };
// Files of the program's names left by another user, to be run or written by this one.
enum class Planted {
    Nothing,
    LibraryInProgramDirectory,    // which is world-writable (a copy run from a shared folder)
    ResultFileInProgramDirectory, // which is sticky and world-writable, as /tmp is
    DataDirectoryOfAnotherUser,   // XDG_DATA_HOME names another user's folder, files and all
};

struct PlaceCase {
    const char* name;
    bool programDirectoryWritable;
    DataHome dataHome; // how the environment names the user's data directory
    bool dataHomeWritable;
    bool resultFileAlreadyThere; // in the data directory, with lines
    Place expected;
    Planted planted = Planted::Nothing;
};

// Another user than the one the program runs as; no account is needed to own files.
constexpr uid_t PLANTING_USER = 61'003;
const std::string PLANTED_BYTES = "planted by another user";

void PrintTo(const PlaceCase& placeCase, std::ostream* out)
{
    *out << placeCase.name;
}

struct OrdinaryUser {
    uid_t uid;
    gid_t gid;
};

// Who the child runs as: this user, or "nobody" for root.
std::optional<OrdinaryUser> ordinaryUser()
{
    if (geteuid() != 0) {
        return OrdinaryUser{geteuid(), getegid()};
    }
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) {
        return std::nullopt;
    }
    return OrdinaryUser{nobody->pw_uid, nobody->pw_gid};
}

bool becomeUser(const OrdinaryUser& user)
{
    if (geteuid() != 0) {
        return true;
    }
    return setgroups(0, nullptr) == 0 && setresgid(user.gid, user.gid, user.gid) == 0 &&
           setresuid(user.uid, user.uid, user.uid) == 0;
}

// Whether this process may change its user at all (a container may forbid it even to root).
bool canBecomeUser(const OrdinaryUser& user)
{
    const pid_t child = fork();
    if (child == 0) {
        _exit(becomeUser(user) ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

struct PlaceLayout {
    explicit PlaceLayout(const fs::path& root)
        : program(root / "program"), dataHome(root / "data-home"), otherHome(root / "other-home")
    {
    }

    fs::path dataDirectory(DataHome dataHomeKind) const
    {
        return dataHomeKind == DataHome::XdgDataHome ? dataHome / "proxyverify"
                                                     : dataHome / ".local/share/proxyverify";
    }

    fs::path program;
    fs::path dataHome;  // XDG_DATA_HOME, or HOME
    fs::path otherHome; // HOME when XDG_DATA_HOME is set; it must not be used
};

// A directory the user may write in, or one that only root may.
void makeDirectory(const fs::path& directory, bool writable, const OrdinaryUser& user)
{
    fs::create_directories(directory);
    if (writable && chown(directory.c_str(), user.uid, user.gid) != 0) {
        ADD_FAILURE() << "cannot give " << directory << " to the user";
    }
    fs::permissions(directory, writable ? fs::perms(0755) : fs::perms(0555));
}

// A file of another user's, readable and writable by all.
void plant(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
    if (chown(file.c_str(), PLANTING_USER, PLANTING_USER) != 0)
        ADD_FAILURE() << "cannot give " << file << " to another user";
    fs::permissions(file, fs::perms(0666));
}

// The planted library is a real one, so loading it would apply its skin file: only a refusal
// leaves the program without the planted bytes' effect.
void plantFiles(const PlaceCase& placeCase, const PlaceLayout& layout)
{
    switch (placeCase.planted) {
    case Planted::Nothing:
        return;
    case Planted::LibraryInProgramDirectory:
        fs::permissions(layout.program, fs::perms(0777));
        plant(layout.program / "SkinH_EL.dll", bytesOf(SkinLibraryData()));
        return;
    case Planted::ResultFileInProgramDirectory:
        fs::permissions(layout.program, fs::perms(01777));
        plant(layout.program / fs::u8path(RESULT_FILE_NAME), PLANTED_BYTES);
        return;
    case Planted::DataDirectoryOfAnotherUser: {
        const fs::path data = layout.dataDirectory(placeCase.dataHome);
        fs::create_directories(data);
        if (chown(data.c_str(), PLANTING_USER, PLANTING_USER) != 0)
            ADD_FAILURE() << "cannot give " << data << " to another user";
        fs::permissions(data, fs::perms(0777));
        plant(data / "SkinH_EL.dll", bytesOf(SkinLibraryData()));
        plant(data / fs::u8path(RESULT_FILE_NAME), PLANTED_BYTES);
        return;
    }
    }
}

void prepare(const PlaceCase& placeCase, const fs::path& root, const OrdinaryUser& user)
{
    fs::permissions(root, fs::perms(0755));
    const PlaceLayout layout(root);
    makeDirectory(layout.program, placeCase.programDirectoryWritable, user);
    if (placeCase.resultFileAlreadyThere) {
        const fs::path data = layout.dataDirectory(placeCase.dataHome);
        makeDirectory(data, true, user);
        const fs::path resultFile = data / fs::u8path(RESULT_FILE_NAME);
        std::ofstream(resultFile, std::ios::binary) << OLD_RESULT_LINES;
        if (chown(resultFile.c_str(), user.uid, user.gid) != 0) {
            ADD_FAILURE() << "cannot give " << resultFile << " to the user";
        }
    }
    makeDirectory(layout.dataHome, placeCase.dataHomeWritable, user);
    makeDirectory(layout.otherHome, true, user);
    plantFiles(placeCase, layout);
}

const std::vector<std::string> ALL_FILES_PLANTED = [] {
    std::vector<std::string> names = {RESULT_FILE_NAME, "SkinH_EL.dll"};
    std::sort(names.begin(), names.end());
    return names;
}();

// The planted files, each as it was planted, in name order.
std::vector<std::string> plantedNames(Planted planted)
{
    switch (planted) {
    case Planted::Nothing:
        return {};
    case Planted::LibraryInProgramDirectory:
        return {"SkinH_EL.dll"};
    case Planted::ResultFileInProgramDirectory:
        return {RESULT_FILE_NAME};
    case Planted::DataDirectoryOfAnotherUser:
        return ALL_FILES_PLANTED;
    }
    return {};
}

// In the child: the program's start-up and close as `user`, with the environment naming the
// data directory as the case says; it prints what the user was shown.
void runAsUser(const PlaceCase& placeCase, const fs::path& root, const OrdinaryUser& user)
{
    if (!becomeUser(user)) {
        std::_Exit(3);
    }
    const PlaceLayout layout(root);
    if (placeCase.dataHome == DataHome::XdgDataHome) {
        setenv("XDG_DATA_HOME", layout.dataHome.c_str(), 1);
        setenv("HOME", layout.otherHome.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
        setenv("HOME", layout.dataHome.c_str(), 1);
    }
    BoxAnswerer answerer(
        [](const ShownBox& box) { return isClosePrompt(box) ? QMessageBox::No : QMessageBox::Ok; });
    bool ready = false;
    bool skinned = false;
    bool named = false; // the completion box names the folder: the file is not beside the program
    ProgramOptions options;
    options.programDirectory = layout.program.string() + "/";
    options.onShown = [&](RunContext& context, MainWindow& mainWindow) {
        ready = mainWindow.状态条1->paneText(1) == QStringLiteral("软件准备完毕，可以开始工作！");
        skinned = !qApp->styleSheet().isEmpty();
        named = !context.resultBesideProgram &&
                context.resultDirectory == layout.dataDirectory(placeCase.dataHome).string() + "/";
        mainWindow.close();
    };
    static_cast<void>(RunProgram(options));
    const bool told =
        std::any_of(answerer.boxes.begin(), answerer.boxes.end(),
                    [](const ShownBox& box) { return box.text == RESULT_FILE_FAILED; });
    std::fprintf(stderr, "told %d, ready %d, skinned %d, named %d\n", told, ready, skinned, named);
    std::_Exit(0);
}

std::vector<std::string> namesIn(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> ALL_FILES = [] {
    std::vector<std::string> names = {RESULT_FILE_NAME, "SkinH_EL.dll", "skinh.she"};
    std::sort(names.begin(), names.end());
    return names;
}();

class FilesPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(FilesPlaceTest, StartUpKeepsTheFilesWhereTheUserMayWrite)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PlaceCase& placeCase = GetParam();
    const std::optional<OrdinaryUser> user = ordinaryUser();
    if (!user || !canBecomeUser(*user)) {
        GTEST_SKIP() << "this process cannot run a child as an ordinary user";
    }
    std::optional<testbed::ScratchDirectory> own;
    fs::path root;
    if (const char* inherited = std::getenv(PLACE_DIRECTORY_VARIABLE)) {
        root = inherited;
    } else {
        own.emplace();
        root = own->path();
        prepare(placeCase, root, *user);
        setenv(PLACE_DIRECTORY_VARIABLE, root.c_str(), 1);
    }
    const bool saved = placeCase.expected != Place::Nowhere;
    const bool named = placeCase.expected == Place::DataDirectory;
    const std::string shown = std::string("told ") + (saved ? "0" : "1") + ", ready " +
                              (saved ? "1" : "0") + ", skinned " + (saved ? "1" : "0") +
                              ", named " + (named ? "1" : "0");
    EXPECT_EXIT(runAsUser(placeCase, root, *user), ::testing::ExitedWithCode(0), shown);
    unsetenv(PLACE_DIRECTORY_VARIABLE);

    const PlaceLayout layout(root);
    const fs::path data = layout.dataDirectory(placeCase.dataHome);
    const std::vector<std::string> planted = plantedNames(placeCase.planted);
    const bool plantedInProgramDirectory =
        placeCase.planted == Planted::LibraryInProgramDirectory ||
        placeCase.planted == Planted::ResultFileInProgramDirectory;
    const fs::path plantedIn = plantedInProgramDirectory ? layout.program : data;
    for (const std::string& name : planted) {
        const fs::path file = plantedIn / fs::u8path(name);
        const std::string expected =
            name == "SkinH_EL.dll" ? bytesOf(SkinLibraryData()) : PLANTED_BYTES;
        EXPECT_EQ(readFile(file), expected) << name << " was changed";
    }
    switch (placeCase.expected) {
    case Place::ProgramDirectory:
        EXPECT_EQ(namesIn(layout.program), ALL_FILES);
        EXPECT_FALSE(fs::exists(data));
        break;
    case Place::DataDirectory:
        EXPECT_EQ(namesIn(layout.program),
                  plantedInProgramDirectory ? planted : std::vector<std::string>{});
        ASSERT_TRUE(fs::is_directory(data));
        EXPECT_EQ(namesIn(data), ALL_FILES);
        EXPECT_EQ(fs::status(data).permissions() & fs::perms::all,
                  placeCase.resultFileAlreadyThere ? fs::perms(0755) : fs::perms(0700));
        EXPECT_EQ(readFile(data / fs::u8path(RESULT_FILE_NAME)),
                  placeCase.resultFileAlreadyThere ? OLD_RESULT_LINES : "");
        break;
    case Place::Nowhere:
        EXPECT_TRUE(fs::is_empty(layout.program));
        if (placeCase.planted == Planted::DataDirectoryOfAnotherUser)
            EXPECT_EQ(namesIn(data), planted);
        else
            EXPECT_TRUE(fs::is_empty(layout.dataHome));
        break;
    }
    EXPECT_TRUE(fs::is_empty(layout.otherHome));
}

INSTANTIATE_TEST_SUITE_P(
    Places, FilesPlaceTest,
    ::testing::Values(PlaceCase{"ProgramDirectoryWhenWritable", true, DataHome::XdgDataHome, true,
                                false, Place::ProgramDirectory},
                      PlaceCase{"XdgDataHomeWhenTheProgramDirectoryIsNotWritable", false,
                                DataHome::XdgDataHome, true, false, Place::DataDirectory},
                      PlaceCase{"HomeLocalShareWithoutXdgDataHome", false, DataHome::HomeOnly, true,
                                false, Place::DataDirectory},
                      PlaceCase{"DataDirectoryResultFileIsKeptAsItIs", false, DataHome::XdgDataHome,
                                false, true, Place::DataDirectory},
                      PlaceCase{"NeitherWritableTellsTheUser", false, DataHome::HomeOnly, false,
                                false, Place::Nowhere},
                      PlaceCase{"PlantedLibraryBesideAProgramInASharedFolderIsNeverLoaded", true,
                                DataHome::XdgDataHome, true, false, Place::DataDirectory,
                                Planted::LibraryInProgramDirectory},
                      PlaceCase{"PlantedResultFileInAStickyFolderIsNeverWritten", true,
                                DataHome::XdgDataHome, true, false, Place::DataDirectory,
                                Planted::ResultFileInProgramDirectory},
                      PlaceCase{"DataDirectoryOfAnotherUserIsNeverUsed", false,
                                DataHome::XdgDataHome, true, false, Place::Nowhere,
                                Planted::DataDirectoryOfAnotherUser}),
    testbed::CaseName());

// An installed program (under /usr or /opt) keeps its files in the data directory whoever runs
// it: run as root, which may write anywhere, it still never writes into its own directory.
TEST_F(ProgramTest, InstalledProgramKeepsItsFilesInTheDataDirectoryEvenForRoot)
{
    const fs::path dataHome = scratch.path() / "data-home";
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dataHome.string()));
    BoxAnswerer answerer(
        [](const ShownBox& box) { return isClosePrompt(box) ? QMessageBox::No : QMessageBox::Ok; });
    ProgramOptions options;
    // Not there at all: any write into it would fail, and the check below would see no files.
    options.programDirectory = "/usr/lib/proxyverify-test-" + std::to_string(getpid()) + "/";
    options.probe.url = "http://127.0.0.1:9/";
    QString readyText;
    options.onShown = [&](RunContext&, MainWindow& mainWindow) {
        readyText = mainWindow.状态条1->paneText(1);
        mainWindow.close();
    };
    const int status = RunProgram(options);
    if (savedDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedDataHome);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(readyText, QStringLiteral("软件准备完毕，可以开始工作！"));
    EXPECT_FALSE(fs::exists(options.programDirectory));
    const fs::path data = dataHome / "proxyverify";
    ASSERT_TRUE(fs::is_directory(data));
    EXPECT_EQ(namesIn(data), ALL_FILES);
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms(0700));
}

// ---------------------------------------------------------------------------------------------
// The built program finds its directory from its own file, wherever it is started from.
TEST(BuiltProgramTest, WritesItsFilesBesideItselfNotInTheCurrentDirectory)
{
    testbed::ScratchDirectory scratch;
    const fs::path programDirectory = scratch.path() / "program";
    const fs::path elsewhere = scratch.path() / "elsewhere";
    fs::create_directory(programDirectory);
    fs::create_directory(elsewhere);
    const fs::path program = programDirectory / "proxyverify";
    fs::copy_file(PV_PROGRAM_FILE, program);

    // Woken by every file made in either directory; the limit only keeps a broken program from
    // hanging the suite.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, programDirectory.c_str(), IN_CREATE), 0);
    ASSERT_GE(inotify_add_watch(watch, elsewhere.c_str(), IN_CREATE), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(elsewhere.c_str()) != 0) {
            _exit(5);
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(6);
    }

    // The result file is opened after both skin files have been written whole.
    const fs::path resultFile = programDirectory / fs::u8path(RESULT_FILE_NAME);
    const fs::path misplacedResultFile = elsewhere / fs::u8path(RESULT_FILE_NAME);
    bool created = false;
    bool exited = false;
    int exitStatus = 0;
    for (int slice = 0; slice < 1200 && !created && !exited; ++slice) {
        pollfd ready{watch, POLLIN, 0};
        static_cast<void>(poll(&ready, 1, 100));
        alignas(inotify_event) char events[4096];
        while (read(watch, events, sizeof events) > 0) {
        }
        created = fs::exists(resultFile) || fs::exists(misplacedResultFile);
        exited = waitpid(child, &exitStatus, WNOHANG) == child;
    }
    close(watch);
    if (!exited) {
        kill(child, SIGKILL);
        waitpid(child, &exitStatus, 0);
    }

    ASSERT_TRUE(created) << "the program ended or hung before it opened its result file";
    EXPECT_FALSE(exited) << "the program ended by itself, status " << exitStatus;
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(readFile(programDirectory / "skinh.she"), bytesOf(SkinFileData()));
    EXPECT_EQ(readFile(programDirectory / "SkinH_EL.dll"), bytesOf(SkinLibraryData()));
    ASSERT_TRUE(fs::exists(resultFile));
    EXPECT_EQ(fs::file_size(resultFile), 0u);
}

// Started with standard input, output and error closed, the program puts /dev/null there before
// it opens anything, so none of its files (the result file above all) becomes one of them.
TEST(BuiltProgramTest, ClosedStandardDescriptorsAreOpenedOnDevNull)
{
    testbed::ScratchDirectory scratch;
    const fs::path program = scratch.path() / "proxyverify";
    fs::copy_file(PV_PROGRAM_FILE, program);
    const fs::path resultFile = scratch.path() / fs::u8path(RESULT_FILE_NAME);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(6);
    }
    // The result file is opened once the skin files are written; then the descriptors are set.
    bool opened = false;
    int exitStatus = 0;
    bool exited = false;
    for (int slice = 0; slice < 3000 && !opened && !exited; ++slice) {
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd")) {
            std::error_code ignored;
            opened = opened || fs::read_symlink(entry.path(), ignored) == resultFile;
        }
        exited = waitpid(child, &exitStatus, WNOHANG) == child;
        if (!opened && !exited)
            usleep(10'000);
    }
    std::vector<std::string> standard;
    for (int fd = 0; fd <= 2; ++fd) {
        std::error_code ignored;
        standard.push_back(
            fs::read_symlink("/proc/" + std::to_string(child) + "/fd/" + std::to_string(fd),
                             ignored)
                .string());
    }
    if (!exited) {
        kill(child, SIGKILL);
        waitpid(child, &exitStatus, 0);
    }
    ASSERT_TRUE(opened) << "the program never opened its result file";
    EXPECT_EQ(standard, (std::vector<std::string>(3, "/dev/null")));
}

// The probe chosen in 探测设置… is kept in the user's configuration directory (here a scratch
// HOME) and is the probe of the next start; without a kept probe the given one stands.
TEST_F(ProgramTest, ProbeChosenInTheDialogIsThereAfterARestart)
{
    struct Environment {
        Environment(const std::string& home)
            : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME"))
        {
            qputenv("HOME", QByteArray::fromStdString(home));
            qunsetenv("XDG_CONFIG_HOME");
        }
        ~Environment()
        {
            qputenv("HOME", m_home);
            if (m_config.isEmpty())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", m_config);
        }
        QByteArray m_home;
        QByteArray m_config;
    } environment(scratch.path().string());
    const QString settingsFile = DefaultProbeSettingsFile();
    ASSERT_TRUE(
        settingsFile.startsWith(QString::fromStdString(scratch.path().string() + "/.config/")))
        << settingsFile.toStdString();

    BoxAnswerer answerer(
        [](const ShownBox& box) { return isClosePrompt(box) ? QMessageBox::No : QMessageBox::Ok; });
    ProgramOptions options;
    options.programDirectory = directory();
    options.probe.url = "http://127.0.0.1:9/";
    options.probeSettingsFile = settingsFile.toStdString();
    auto probeAction = [](MainWindow& mainWindow) -> QAction* {
        for (QAction* action : mainWindow.列表菜单->actions()) {
            if (action->text() == QStringLiteral("探测设置…"))
                return action;
        }
        return nullptr;
    };
    options.onShown = [&](RunContext&, MainWindow& mainWindow) {
        QTimer::singleShot(0, &mainWindow, [&mainWindow] {
            auto* dialog = mainWindow.findChild<ProbeSettingsDialog*>();
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit*>(QStringLiteral("probeUrl"))
                ->setText(QStringLiteral("http://127.0.0.1:9/own"));
            dialog->findChild<QLineEdit*>(QStringLiteral("marker"))
                ->setText(QStringLiteral("自选标记"));
            dialog->findChild<QSpinBox*>(QStringLiteral("connectTimeout"))->setValue(1234);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        QAction* action = probeAction(mainWindow);
        ASSERT_NE(action, nullptr);
        action->trigger();
        mainWindow.close();
    };
    EXPECT_EQ(RunProgram(options), 0);
    EXPECT_TRUE(fs::exists(settingsFile.toStdString()));

    ProbeSettings atStart;
    options.onShown = [&](RunContext& context, MainWindow& mainWindow) {
        atStart = context.probe;
        mainWindow.close();
    };
    EXPECT_EQ(RunProgram(options), 0);
    EXPECT_EQ(atStart.url, "http://127.0.0.1:9/own");
    EXPECT_EQ(atStart.marker, Utf8ToAnsi("自选标记"));
    EXPECT_EQ(atStart.connectTimeout, 1234);
    EXPECT_EQ(atStart.receiveTimeout, options.probe.receiveTimeout);

    // A kept probe that is no usable probe (an edited file) is passed over for the given one.
    std::ofstream(settingsFile.toStdString(), std::ios::trunc)
        << "[probe]\nurl=not a "
           "url\nmarker=x\nconnectTimeoutMs=1\nsendTimeoutMs=1\nreceiveTimeoutMs=1\n";
    EXPECT_EQ(RunProgram(options), 0);
    EXPECT_EQ(atStart.url, options.probe.url);
    EXPECT_EQ(atStart.marker, options.probe.marker);

    // A kept marker that code page 936 cannot hold would match any "?": the given probe is used,
    // and pane 1 says so at the start.
    std::ofstream(settingsFile.toStdString(), std::ios::trunc)
        << "[probe]\nurl=http://127.0.0.1:9/own\nmarker=\xF0\x9F\x98\x80\nconnectTimeoutMs=1\n"
           "sendTimeoutMs=1\nreceiveTimeoutMs=1\n";
    QString paneAtStart;
    options.onShown = [&](RunContext& context, MainWindow& mainWindow) {
        atStart = context.probe;
        paneAtStart = mainWindow.状态条1->paneText(1);
        mainWindow.close();
    };
    EXPECT_EQ(RunProgram(options), 0);
    EXPECT_EQ(atStart.url, options.probe.url);
    EXPECT_EQ(atStart.marker, options.probe.marker);
    EXPECT_TRUE(paneAtStart.endsWith(ProbeProblemText(ProbeProblem::MarkerOutsideCodePage)))
        << paneAtStart.toStdString();
}

} // namespace
