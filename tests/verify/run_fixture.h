#pragma once
// A run's whole context on the in-memory window, with its result file in a fresh directory, set
// as the context that the check tasks work on. Whatever a test leaves running is stopped and
// waited for before the context goes away.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/memory_window.h"
#include "verify/check_task.h"
#include "verify/dispatcher.h"
#include "verify/run_context.h"
#include "verify/run_control.h"
#include "verify/system_texts.h"

// A loopback listener that never accepts: a connection to it is recorded by the kernel alone.
class SilentListener {
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_fd, 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no loopback listener";
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(m_fd); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] std::string url() const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/";
    }
    [[nodiscard]] bool wasConnectedTo() const
    {
        pollfd waiting{m_fd, POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 1;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A loopback port that nothing listens on: connections to it are refused at once.
inline std::string RefusingProxy()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

class RunFixture : public ::testing::Test {
protected:
    RunFixture() : context(window)
    {
        std::string pattern = ::testing::TempDir() + "run_fixture_XXXXXX";
        directory = ::mkdtemp(pattern.data()) ? pattern + "/" : std::string();
        EXPECT_TRUE(OpenResultFile(context.resultFile, directory));
        // Nothing in these tests may leave loopback: the probe aims at a port of this machine.
        context.probe.url = probeOrigin.url();
        context.dispatchPacingMicroseconds = 0;
        window.setCompletionBoxClosesAtOnce(true);
        SetActiveRunContext(&context);
    }

    ~RunFixture() override
    {
        StopRun(context);
        window.closeWindow();
        WaitForDispatchers(context.state);
        SetActiveRunContext(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    [[nodiscard]] std::string resultFileContent() const
    {
        std::ifstream file(directory + RESULT_FILE_NAME, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // Presses 按钮1 and expects a run to have started.
    void startRun()
    {
        ASSERT_EQ(window.caption(WindowButton::StartStop), Texts().start);
        StartStopClicked(context);
        ASSERT_EQ(window.caption(WindowButton::StartStop), Texts().stop);
    }

    void pressPause() { PauseContinueClicked(context); }

    SilentListener probeOrigin;
    MemoryWindow window;
    RunContext context;
    RunState& state = context.state;
    std::string directory;
};

// Waits for a condition on the units' own state that other threads make true.
template <typename Condition>
void WaitUntil(Condition condition)
{
    while (!condition())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
