// The close of the program: the prompt it asks first, what its answer opens, and the close during
// a run, which cuts off the checks under way. The program runs in-process (RunProgram).

#include "tests/app/program_test_support.h"

#include "app/program/home_page.h"
#include "app/window/pane_status_bar.h"
#include "skin/embedded_skin.h"
#include "tests/support/case_name.h"
#include "tests/support/loopback.h"
#include "tests/support/test_servers.h"
#include "verify/files/result_file.h"
#include "verify/port/window.h"
#include "verify/text/system_texts.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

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

} // namespace
