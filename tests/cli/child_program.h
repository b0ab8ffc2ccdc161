#pragma once
// The console program run as a child process, as a script runs it: its exit status, its stdout
// and its stderr are what a caller sees. stdin is /dev/null; stdout and stderr come through pipes
// (no terminal) that reader threads collect, so a test can wait for a line the program writes.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef PROXYVERIFY_CLI
#error "PROXYVERIFY_CLI must name the console program"
#endif

struct ChildSettings {
    std::vector<std::string> arguments;  // after the program's name
    std::string directory;               // its current directory
    std::optional<rlim_t> openFileLimit; // soft and hard RLIMIT_NOFILE, when set
    // Soft RLIMIT_FSIZE, when set, with SIGXFSZ ignored: a write past it fails as on a full disk.
    std::optional<rlim_t> fileSizeLimit = std::nullopt;
    // The test closes its end of stdout once a whole line has come, as `| head -1` does.
    bool closeStdoutAfterFirstLine = false;
};

class ChildProgram {
  public:
    explicit ChildProgram(const ChildSettings& settings)
    {
        // Everything the child needs is made before fork: after it, in a process with threads,
        // only async-signal-safe calls may run until exec.
        std::vector<std::string> words{PROXYVERIFY_CLI};
        words.insert(words.end(), settings.arguments.begin(), settings.arguments.end());
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        rlimit limit{};
        if (settings.openFileLimit)
            limit.rlim_cur = limit.rlim_max = *settings.openFileLimit;
        const rlimit sizeLimit{settings.fileSizeLimit.value_or(RLIM_INFINITY), RLIM_INFINITY};
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;

        int pipeFds[2];
        int outFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0 || ::pipe2(outFds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe2 failed";
            giveUp();
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            const int devNull = ::open("/dev/null", O_RDONLY);
            if (devNull < 0 || ::dup2(devNull, STDIN_FILENO) < 0 ||
                ::dup2(outFds[1], STDOUT_FILENO) < 0 || ::dup2(pipeFds[1], STDERR_FILENO) < 0 ||
                ::chdir(settings.directory.c_str()) != 0)
                ::_exit(127);
            if (settings.openFileLimit && ::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                ::_exit(127);
            if (settings.fileSizeLimit && (::sigaction(SIGXFSZ, &ignore, nullptr) != 0 ||
                                           ::setrlimit(RLIMIT_FSIZE, &sizeLimit) != 0))
                ::_exit(127);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        ::close(outFds[1]);
        if (m_pid < 0) {
            ::close(pipeFds[0]);
            ::close(outFds[0]);
            ADD_FAILURE() << "fork failed";
            giveUp();
            return;
        }
        m_reader =
            std::thread([this, fd = pipeFds[0]] { collect(fd, m_output, m_ended, nullptr); });
        m_outReader =
            std::thread([this, fd = outFds[0], close = settings.closeStdoutAfterFirstLine] {
                collect(fd, m_stdout, m_stdoutEnded, close ? "\n" : nullptr);
            });
    }

    ~ChildProgram()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            (void)waitForExit();
        }
        if (m_reader.joinable())
            m_reader.join();
        if (m_outReader.joinable())
            m_outReader.join();
    }

    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    void signal(int number) const { ::kill(m_pid, number); }

    // The exit status; -1 when the child did not exit by itself (killed by a signal).
    int waitForExit()
    {
        if (!m_status) {
            int status = 0;
            rusage usage{};
            while (::wait4(m_pid, &status, 0, &usage) < 0 && errno == EINTR) {
            }
            m_peakKibibytes = usage.ru_maxrss;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return *m_status;
    }

    // The most resident memory the child held, once it has ended.
    int64_t peakKibibytes()
    {
        (void)waitForExit();
        return m_peakKibibytes;
    }

    // Waits until stderr holds `text`, or has ended without it. True when it holds it.
    bool waitForOutput(const std::string& text, int times = 1)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return occurrences(text) >= times || m_ended; });
        return occurrences(text) >= times;
    }

    // How often `text` stands in what stderr has brought; with m_mutex held.
    int occurrences(const std::string& text) const
    {
        int found = 0;
        for (std::size_t at = m_output.find(text); at != std::string::npos;
             at = m_output.find(text, at + text.size()))
            ++found;
        return found;
    }

    // What stderr has brought so far; does not wait.
    std::string outputSoFar()
    {
        std::lock_guard lock(m_mutex);
        return m_output;
    }

    // The whole of stderr, once the child has ended.
    std::string errorOutput()
    {
        (void)waitForExit();
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_ended; });
        return m_output;
    }

    // The whole of stdout, once the child has ended.
    std::string standardOutput()
    {
        (void)waitForExit();
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stdoutEnded; });
        return m_stdout;
    }

  private:
    void giveUp()
    {
        m_status = -1;
        m_ended = true;
        m_stdoutEnded = true;
    }

    // Reads `fd` to its end, or until the output holds `endAfter` when that is given.
    void collect(int fd, std::string& output, bool& ended, const char* endAfter)
    {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            std::lock_guard lock(m_mutex);
            if (got <= 0) {
                ended = true;
                m_changed.notify_all();
                break;
            }
            output.append(buffer, static_cast<std::size_t>(got));
            m_changed.notify_all();
            if (endAfter != nullptr && output.find(endAfter) != std::string::npos) {
                ended = true;
                break;
            }
        }
        ::close(fd);
    }

    pid_t m_pid = -1;
    std::optional<int> m_status;
    int64_t m_peakKibibytes = 0;
    std::thread m_reader;
    std::thread m_outReader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_output;
    bool m_ended = false;
    std::string m_stdout;
    bool m_stdoutEnded = false;
};

// Runs the program to its end.
struct ChildOutcome {
    int status = -1;
    std::string errorOutput;
    std::string standardOutput;
};

inline ChildOutcome RunChild(const ChildSettings& settings)
{
    ChildProgram child(settings);
    ChildOutcome outcome;
    outcome.status = child.waitForExit();
    outcome.errorOutput = child.errorOutput();
    outcome.standardOutput = child.standardOutput();
    return outcome;
}
