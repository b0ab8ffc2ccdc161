#include "cli/progress_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

namespace {

constexpr auto TERMINAL_INTERVAL = std::chrono::milliseconds(100);
constexpr auto LOG_INTERVAL = std::chrono::seconds(5);
// Carriage return to redraw in place; "erase to the end of the line" removes what a longer
// earlier line left.
constexpr const char* REDRAW = "\r";
constexpr const char* ERASE_REST = "\x1b[K";

std::string twoDigits(int64_t value)
{
    std::string digits = std::to_string(value);
    if (value < 10)
        digits.insert(digits.begin(), '0');
    return digits;
}

} // namespace

std::string FormatDuration(std::chrono::seconds duration)
{
    // A negative duration counts as zero and gives "0s".
    const int64_t seconds = duration.count() < 0 ? 0 : duration.count();
    if (seconds < 60)
        return std::to_string(seconds) + "s";
    if (seconds < 3600)
        return std::to_string(seconds / 60) + "m" + twoDigits(seconds % 60) + "s";
    // Leftover seconds are dropped: 7659 gives 2 hours and 127 % 60 = 7 minutes, "2h07m".
    return std::to_string(seconds / 3600) + "h" + twoDigits(seconds / 60 % 60) + "m";
}

std::string Counted(int64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string FormatProgress(const RunSnapshot& run, bool listReadWhole)
{
    const RunCounts& counts = run.counts;
    const int64_t percent = counts.rows > 0 ? counts.finished * 100 / counts.rows : 100;
    const std::string share =
        listReadWhole ? " (" + std::to_string(percent) + "%)" : std::string("+");
    std::string line = "checked " + std::to_string(counts.finished) + "/" +
                       std::to_string(counts.rows) + share + ", working " +
                       std::to_string(counts.working);
    if (run.phase == RunPhase::Stopping)
        return line + ", stopping: " + Counted(run.underWay, "check", "checks") + " still running";
    std::string rateText = "--";
    if (run.endsPerSecond > 0) {
        char digits[32];
        std::snprintf(digits, sizeof digits, run.endsPerSecond < 10 ? "%.1f" : "%.0f",
                      run.endsPerSecond);
        rateText = digits;
    }
    if (!listReadWhole)
        return line + ", " + rateText + "/s";
    // A bound of the checks under way, not an estimate at the rate, says so.
    const std::string left = !run.timeLeft         ? std::string("--")
                             : run.timeLeftIsBound ? "at most " + FormatDuration(*run.timeLeft)
                                                   : FormatDuration(*run.timeLeft);
    return line + ", " + rateText + "/s, " + left + " left";
}

ProgressDisplay::ProgressDisplay(int fd, bool terminal, bool logLines)
    : m_fd(fd), m_terminal(terminal), m_logLines(logLines),
      m_interval(terminal ? TERMINAL_INTERVAL : LOG_INTERVAL)
{
}

void ProgressDisplay::update(const RunSnapshot& run, bool listReadWhole,
                             std::chrono::steady_clock::time_point now)
{
    if (!m_terminal && !m_logLines)
        return;
    if (m_shown && now - m_lastShown < m_interval)
        return;
    m_shown = true;
    m_lastShown = now;
    std::string text = FormatProgress(run, listReadWhole);
    if (m_terminal) {
        // A stalled run (every worker waiting on a silent proxy) would redraw the same text.
        if (m_lineOpen && text == m_lastText)
            return;
        std::string line = REDRAW;
        line.append(text).append(ERASE_REST);
        write(line);
        m_lastText = std::move(text);
        m_lineOpen = true;
    } else {
        write(text + "\n");
    }
}

void ProgressDisplay::writeLine(const std::string& line)
{
    std::string bytes = m_lineOpen ? "\n" : "";
    bytes.append(line).append("\n");
    write(bytes);
    // With no line open, the next update draws its text again even when it equals m_lastText.
    m_lineOpen = false;
}

void ProgressDisplay::write(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // A result of zero also gives up, since repeating it could loop without progress; the
        // remaining bytes are lost.
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}
