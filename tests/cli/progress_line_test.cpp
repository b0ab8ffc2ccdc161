#include "cli/progress_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A run at one moment, as the engine's progress tells it.
RunSnapshot Run(int64_t rows, int64_t finished, int64_t working, double endsPerSecond = 0,
                std::optional<seconds> timeLeft = std::nullopt, int64_t underWay = 0,
                RunPhase phase = RunPhase::Running)
{
    RunSnapshot run;
    run.phase = phase;
    run.counts.rows = rows;
    run.counts.finished = finished;
    run.counts.working = working;
    run.endsPerSecond = endsPerSecond;
    run.timeLeft = timeLeft;
    run.underWay = underWay;
    return run;
}

// The same moment with its time left told as the bound of the checks under way.
RunSnapshot Bound(RunSnapshot run)
{
    run.timeLeftIsBound = true;
    return run;
}

struct ProgressCase {
    RunSnapshot run;
    std::string line;
};

void PrintTo(const ProgressCase& c, std::ostream* out)
{
    *out << c.line;
}

class ProgressText : public ::testing::TestWithParam<ProgressCase> {};

// The time left is the engine's (TimeLeft, tested with it): the line shows it as it is.
TEST_P(ProgressText, ShowsCountsRateAndTimeLeft)
{
    EXPECT_EQ(FormatProgress(GetParam().run, true), GetParam().line);
}

// The rows fed so far while the list is still being read are not its size.
TEST(ProgressTextWhileTheListIsRead, HasNeitherAShareNorATimeLeft)
{
    EXPECT_EQ(FormatProgress(::Run(5000, 1200, 85, 400, seconds(10)), false),
              "checked 1200/5000+, working 85, 400/s");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressText,
    ::testing::Values(
        // Before the first outcome there is no rate to go by.
        ProgressCase{Run(5000, 0, 0), "checked 0/5000 (0%), working 0, --/s, -- left"},
        ProgressCase{Run(5000, 1200, 85, 400, seconds(10)),
                     "checked 1200/5000 (24%), working 85, 400/s, 10s left"},
        ProgressCase{Run(100, 3, 1, 1.5, seconds(65)),
                     "checked 3/100 (3%), working 1, 1.5/s, 1m05s left"},
        ProgressCase{Run(1'000'000, 1000, 7, 1000, seconds(999)),
                     "checked 1000/1000000 (0%), working 7, 1000/s, 16m39s left"},
        ProgressCase{Run(10'000'000, 1000, 0, 100, seconds(99'990)),
                     "checked 1000/10000000 (0%), working 0, 100/s, 27h46m left"},
        ProgressCase{Run(40, 40, 40, 80, seconds(0)),
                     "checked 40/40 (100%), working 40, 80/s, 0s left"},
        // Nothing ended lately, but the checks under way are known to end within 20 s.
        ProgressCase{Run(100, 99, 50, 0, seconds(20), 1),
                     "checked 99/100 (99%), working 50, --/s, 20s left"},
        ProgressCase{Bound(Run(100, 99, 50, 0, seconds(20), 1)),
                     "checked 99/100 (99%), working 50, --/s, at most 20s left"},
        // While a stop cuts the checks under way off, nothing more is counted on.
        ProgressCase{Run(8, 3, 0, 1, seconds(40), 3, RunPhase::Stopping),
                     "checked 3/8 (37%), working 0, stopping: 3 checks still running"},
        ProgressCase{Run(8, 7, 0, 1, seconds(40), 1, RunPhase::Stopping),
                     "checked 7/8 (87%), working 0, stopping: 1 check still running"},
        ProgressCase{Run(0, 0, 0, 0, seconds(0)), "checked 0/0 (100%), working 0, --/s, 0s left"}));

TEST(Counted, FitsTheWordToTheCount)
{
    EXPECT_EQ(Counted(0, "proxy", "proxies"), "0 proxies");
    EXPECT_EQ(Counted(1, "proxy", "proxies"), "1 proxy");
    EXPECT_EQ(Counted(2, "proxy", "proxies"), "2 proxies");
}

// What a display wrote into a pipe.
class DisplayOutput {
  public:
    DisplayOutput() { EXPECT_EQ(::pipe2(m_fds, O_NONBLOCK), 0); }
    ~DisplayOutput()
    {
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }
    [[nodiscard]] int fd() const { return m_fds[1]; }
    std::string take()
    {
        std::string bytes;
        char buffer[4096];
        for (ssize_t got; (got = ::read(m_fds[0], buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<std::size_t>(got));
        return bytes;
    }

  private:
    int m_fds[2] = {-1, -1};
};

const RunSnapshot HALF_DONE = Run(10, 5, 1);
const RunSnapshot ALL_DONE = Run(10, 10, 2);

TEST(ProgressDisplay, OnATerminalRedrawsOneLineAtMostTenTimesASecond)
{
    DisplayOutput output;
    ProgressDisplay display(output.fd(), true);
    const auto start = std::chrono::steady_clock::time_point() + seconds(1000);
    display.update(HALF_DONE, true, start);
    display.update(ALL_DONE, true, start + milliseconds(99));   // too soon
    display.update(HALF_DONE, true, start + milliseconds(150)); // the same text again
    display.update(ALL_DONE, true, start + milliseconds(250));
    display.writeLine("done");
    EXPECT_EQ(output.take(), "\r" + FormatProgress(HALF_DONE, true) + "\x1b[K" + "\r" +
                                 FormatProgress(ALL_DONE, true) + "\x1b[K" + "\ndone\n");
}

TEST(ProgressDisplay, ElsewhereWritesAPlainLineEveryFiveSeconds)
{
    DisplayOutput output;
    ProgressDisplay display(output.fd(), false);
    const auto start = std::chrono::steady_clock::time_point() + seconds(1000);
    display.update(HALF_DONE, true, start);
    display.update(ALL_DONE, true, start + milliseconds(4999));
    display.update(ALL_DONE, true, start + seconds(5));
    display.writeLine("done");
    EXPECT_EQ(output.take(),
              FormatProgress(HALF_DONE, true) + "\n" + FormatProgress(ALL_DONE, true) + "\ndone\n");
}

// Results on standard output, which a pipe may merge with stderr: no progress lines there, only
// the program's own messages.
TEST(ProgressDisplay, WithoutLogLinesShowsNothingButMessagesOffATerminal)
{
    DisplayOutput output;
    ProgressDisplay display(output.fd(), false, false);
    const auto start = std::chrono::steady_clock::time_point() + seconds(1000);
    display.update(HALF_DONE, true, start);
    display.update(ALL_DONE, true, start + seconds(10));
    display.writeLine("done");
    EXPECT_EQ(output.take(), "done\n");
}

} // namespace
