#pragma once
// The progress of a run as one line of text, and where and how often it is shown.

#include <chrono>
#include <cstdint>
#include <string>

#include "verify/run/run_progress.h"

// "checked 1200/5000 (24%), working 85, 400/s, 10s left": the run's counts (checked are the
// checks that reached an outcome), its rate and its time left, as the engine tells them
// (RunSnapshot); "--" for a rate or a time that cannot be told. While a stop cuts off the checks
// under way: "checked 3/8 (37%), working 0, stopping: 3 checks still running". While the list is
// still being read (`listReadWhole` false), its rows so far are not its size: "checked
// 1200/5000+, working 85, 400/s", with neither a share nor the time left. Pure.
[[nodiscard]] std::string FormatProgress(const RunSnapshot& run, bool listReadWhole);

// "1 proxy", "2 proxies": a count with the word that fits it. Pure.
[[nodiscard]] std::string Counted(int64_t count, const char* one, const char* many);

// 9s, 3m05s, 2h07m. Pure.
[[nodiscard]] std::string FormatDuration(std::chrono::seconds duration);

// Shows the progress on one file descriptor (stderr): on a terminal one line redrawn in place at
// most ten times a second, elsewhere (a log, a pipe) a plain line every five seconds, unless
// `logLines` is false: then only a terminal shows the progress, as when the results go to
// standard output and stderr is merged with it. The owner's one thread calls it; writes that fail
// are dropped.
class ProgressDisplay {
  public:
    ProgressDisplay(int fd, bool terminal, bool logLines = true);

    // Shows `run` when the last showing is long enough ago.
    void update(const RunSnapshot& run, bool listReadWhole,
                std::chrono::steady_clock::time_point now);
    // Writes `line` (without line end) as a line of its own, ending the terminal line first.
    void writeLine(const std::string& line);

  private:
    void write(const std::string& bytes);

    const int m_fd;
    const bool m_terminal;
    const bool m_logLines;
    const std::chrono::steady_clock::duration m_interval;
    std::chrono::steady_clock::time_point m_lastShown{};
    bool m_shown = false;
    bool m_lineOpen = false; // terminal: a progress line without line end is on the screen
    std::string m_lastText;  // terminal: what that line shows
};
