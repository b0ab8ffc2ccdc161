#include "tests/support/tinyproxy.h"

#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testbed {
namespace {

constexpr int START_ATTEMPTS = 5;
constexpr auto START_LIMIT = std::chrono::seconds(10);
constexpr auto READY_PROBE_INTERVAL = std::chrono::milliseconds(10);

// A port that was free a moment ago: tinyproxy binds it itself, so a clash is retried.
uint16_t freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const uint16_t port = BindFreePort(fd);
    close(fd);
    return port;
}

bool accepting(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(port);
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

}  // namespace

std::string TinyProxy::executable()
{
    for (const char* path : {"/usr/sbin/tinyproxy", "/usr/bin/tinyproxy"}) {
        if (access(path, X_OK) == 0)
            return path;
    }
    return {};
}

TinyProxy::TinyProxy()
{
    if (executable().empty())
        throw std::runtime_error("tinyproxy is not installed");
    for (int attempt = 0; attempt < START_ATTEMPTS; ++attempt) {
        if (start(freePort()))
            return;
    }
    throw std::runtime_error("tinyproxy did not start");
}

TinyProxy::~TinyProxy()
{
    terminate();
}

bool TinyProxy::start(uint16_t port)
{
    const std::string directory = m_directory.path().string();
    const std::string config = m_directory.write(
        "tinyproxy.conf", "Port " + std::to_string(port) +
                              "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nMaxClients 200\n"
                              "LogLevel Critical\nLogFile \"" +
                              directory + "/tinyproxy.log\"\nDisableViaHeader Yes\n");
    const std::string program = executable();
    char* const arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-d"),
                               const_cast<char*>("-c"), const_cast<char*>(config.c_str()),
                               nullptr};
    if (posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, arguments, environ) != 0) {
        m_pid = -1;
        return false;
    }
    // Ready once it accepts; it exits at once when the port was taken meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + START_LIMIT;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        if (accepting(port)) {
            m_port = port;
            return true;
        }
        std::this_thread::sleep_for(READY_PROBE_INTERVAL);
    }
    terminate();
    return false;
}

void TinyProxy::terminate()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

}  // namespace testbed
