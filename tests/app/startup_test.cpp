// The program's life as a whole: what start-up leaves in the program directory, the boxes it
// shows, the close during a run, and the fatal end. The program runs in-process through its entry
// (RunProgram) with its directory and probe on this machine; its message boxes are the real ones,
// answered by a filter that sees each box appear. Exit statuses come from child processes.
#include "app/startup.h"

#include "skin/embedded_skin.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "verify/system_texts.h"
#include "verify/text_encoding.h"
#include "verify/window.h"
#include "web/fatal_error.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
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

QString fromGbk(const std::string& text)
{
    return QString::fromStdString(AnsiToUtf8(text));
}

// ---------------------------------------------------------------------------------------------
// A proxy on loopback that answers every request with the working page, but only as far as the
// test lets it: so a test can hold a run's tasks exactly where it wants them.
class GatedProxy {
public:
    GatedProxy()
    {
        m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_listenFd, 64) != 0 ||
            getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no loopback listener";
        }
        m_port = ntohs(address.sin_port);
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
    bool m_stopping = false;             // guarded by m_mutex
    bool m_open = false;                 // guarded by m_mutex
    int m_permits = 0;                   // guarded by m_mutex
    int m_requestsSeen = 0;              // guarded by m_mutex
    std::vector<std::thread> m_connections;  // guarded by m_mutex
};

// ---------------------------------------------------------------------------------------------
// What one message box showed when it appeared.
struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool otherWindowVisible = false;  // some other top-level window was on screen at the time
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
        ShownBox shown{box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                       false};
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

// Records what the program hands to the desktop for its home page's scheme.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlRecorder(const QString& scheme) : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(m_scheme, this, "open");
    }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(m_scheme); }

    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }

private:
    QString m_scheme;
};

bool isClosePrompt(const ShownBox& box)
{
    return box.text == QStringLiteral("栗鸮软件工作室又有新作品啦，进去看看吧！");
}

QPushButton* findButton(QWidget& mainWindow, const char* name)
{
    return mainWindow.findChild<QPushButton*>(QString::fromUtf8(name));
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
    int runProgram(std::function<void(RunContext&, QWidget&)> script)
    {
        ProgramOptions options;
        options.programDirectory = directory();
        // The probe page is never fetched from outside: the proxies under test answer it.
        options.probe.url = "http://127.0.0.1:9/";
        options.probe.connectTimeout = 2000;
        options.onShown = std::move(script);
        return RunProgram(options);
    }

    testbed::ScratchDirectory scratch;

private:
    fs::path m_savedDirectory;
};

// Lets every queued row of a one-proxy list run to its end and answers the completion box.
void runListToCompletion(RunContext& context, QWidget& mainWindow, const std::string& proxy,
                         const bool& completionBoxAnswered)
{
    Window& window = context.window;
    const int32_t row = window.insertRow();
    window.setCellText(row, 1, proxy);
    QTest::mouseClick(findButton(mainWindow, "按钮1"), Qt::LeftButton);
    window.waitServing([&] { return completionBoxAnswered; });
}

// ---------------------------------------------------------------------------------------------
struct CloseCase {
    const char* name;
    bool byEscape;  // else the close button
    QMessageBox::StandardButton answer;
};

class CloseTest : public ProgramTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, FreshDirectoryGetsItsFilesAndTheCloseAsksFirst)
{
    const QUrl homePage = QUrl(QString::fromUtf8(PV_HOME_PAGE_URL));
    UrlRecorder urls(homePage.scheme());
    BoxAnswerer answerer([](const ShownBox& box) {
        return isClosePrompt(box) ? GetParam().answer : QMessageBox::Ok;
    });
    bool closed = false;
    const int status = runProgram([&](RunContext&, QWidget& mainWindow) {
        EXPECT_TRUE(mainWindow.isVisible());
        if (GetParam().byEscape) {
            QWidget* focus = mainWindow.focusWidget();
            QTest::keyClick(focus != nullptr ? focus : &mainWindow, Qt::Key_Escape);
        } else {
            mainWindow.close();
        }
        closed = !mainWindow.isVisible();
    });

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(closed);
    ASSERT_EQ(answerer.boxes.size(), 1u);
    const ShownBox& prompt = answerer.boxes[0];
    EXPECT_TRUE(isClosePrompt(prompt));
    EXPECT_EQ(prompt.title, QStringLiteral("温馨提示："));
    EXPECT_EQ(prompt.icon, QMessageBox::Information);
    EXPECT_EQ(prompt.buttons, QMessageBox::Yes | QMessageBox::No);

    if (GetParam().answer == QMessageBox::Yes) {
        ASSERT_EQ(urls.opened.size(), 1u);
        EXPECT_EQ(urls.opened[0], homePage);
    } else {
        EXPECT_TRUE(urls.opened.empty());
    }

    EXPECT_EQ(readFile(file("skinh.she")), bytesOf(SkinFileData()));
    EXPECT_EQ(readFile(file("SkinH_EL.dll")), bytesOf(SkinLibraryData()));
    EXPECT_TRUE(fs::is_regular_file(file(RESULT_FILE_NAME)));
    EXPECT_EQ(fs::file_size(file(RESULT_FILE_NAME)), 0u);
    // The skin library applied the skin file it found in the program directory.
    EXPECT_EQ(qApp->styleSheet().toStdString(), bytesOf(SkinFileData()));
}

INSTANTIATE_TEST_SUITE_P(
    Closes, CloseTest,
    ::testing::Values(CloseCase{"CloseButtonYes", false, QMessageBox::Yes},
                      CloseCase{"EscapeNo", true, QMessageBox::No}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

} // namespace

#include "startup_test.moc"
