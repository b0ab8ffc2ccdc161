#include "tests/support/child_server.h"

#include "tests/support/loopback.h"
#include "tests/support/port_listener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testbed {
namespace {

constexpr int START_ATTEMPTS = 5;
// Counts per attempt: a program that runs but never accepts is given 5 × 10 s before the
// constructor throws.
constexpr auto START_LIMIT = std::chrono::seconds(10);
constexpr auto READY_PROBE_INTERVAL = std::chrono::milliseconds(10);

// A port that was free on IPv4 loopback a moment ago. Another process may bind it before the
// child does; the child then fails to bind, and the constructor tries another port.
uint16_t freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const uint16_t port = BindFreePort(fd);
    // The port must be released here, or the child could not bind it.
    close(fd);
    return port;
}

} // namespace

std::string FindExecutable(std::initializer_list<const char*> paths)
{
    for (const char* path : paths) {
        if (access(path, X_OK) == 0)
            return path;
    }
    return {};
}

ChildServer::ChildServer(std::string program, std::string host, Arguments arguments)
    : m_program(std::move(program)), m_host(std::move(host)), m_arguments(std::move(arguments))
{
    for (int attempt = 0; attempt < START_ATTEMPTS; ++attempt) {
        if (start(freePort()))
            return;
    }
    // No child is left over here, as start() leaves m_pid at -1 whenever it returns false; the
    // destructor does not run when a constructor throws.
    throw std::runtime_error(m_program + " did not start on " + m_host);
}

ChildServer::~ChildServer()
{
    terminate();
}

bool ChildServer::start(uint16_t port)
{
    std::vector<std::string> texts = m_arguments(port);
    texts.insert(texts.begin(), m_program);
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    // Its chatter would mix with the test's own output.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned =
        posix_spawn(&m_pid, m_program.c_str(), &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        m_pid = -1;
        return false;
    }
    // Ready once the child itself listens on the port. Something answering there proves
    // nothing: when another test's server took the port first, the child exits for its failed
    // bind, and a connect reaches that server.
    const auto deadline = std::chrono::steady_clock::now() + START_LIMIT;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        switch (ListenerOn(m_host, port, m_pid)) {
        case PortListener::Process:
            m_port = port;
            return true;
        case PortListener::Other:
            terminate();
            return false;
        case PortListener::Nobody:
            break;
        }
        std::this_thread::sleep_for(READY_PROBE_INTERVAL);
    }
    terminate();
    return false;
}

void ChildServer::terminate()
{
    // A pid of -1 would make kill() signal every process it may reach.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

} // namespace testbed
