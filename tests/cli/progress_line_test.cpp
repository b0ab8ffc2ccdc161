#include "cli/progress_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct ProgressCase {
    RunFigures figures;
    std::string line;
};

void PrintTo(const ProgressCase& c, std::ostream* out)
{
    *out << c.line;
}

class ProgressText : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressText, ShowsCountsRateAndTimeLeft)
{
    EXPECT_EQ(FormatProgress(GetParam().figures), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressText,
    ::testing::Values(
        // Before the first outcome there is no rate to go by.
        ProgressCase{{5000, 0, 0, seconds(3)}, "checked 0/5000 (0%), working 0, --/s, -- left"},
        ProgressCase{{5000, 1200, 85, seconds(3)},
                     "checked 1200/5000 (24%), working 85, 400/s, 10s left"},
        ProgressCase{{100, 3, 1, seconds(2)}, "checked 3/100 (3%), working 1, 1.5/s, 1m05s left"},
        ProgressCase{{1'000'000, 1000, 7, seconds(1)},
                     "checked 1000/1000000 (0%), working 7, 1000/s, 16m39s left"},
        ProgressCase{{10'000'000, 1000, 0, seconds(10)},
                     "checked 1000/10000000 (0%), working 0, 100/s, 27h46m left"},
        ProgressCase{{40, 40, 40, milliseconds(500)}, "checked 40/40 (100%), working 40, 80/s, 0s left"},
        ProgressCase{{0, 0, 0, seconds(0)}, "checked 0/0 (100%), working 0, --/s, -- left"}));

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

const RunFigures HALF_DONE{10, 5, 1, seconds(5)};
const RunFigures ALL_DONE{10, 10, 2, seconds(10)};

TEST(ProgressDisplay, OnATerminalRedrawsOneLineAtMostTenTimesASecond)
{
    DisplayOutput output;
    ProgressDisplay display(output.fd(), true);
    const auto start = std::chrono::steady_clock::time_point() + seconds(1000);
    display.update(HALF_DONE, start);
    display.update(ALL_DONE, start + milliseconds(99));   // too soon
    display.update(HALF_DONE, start + milliseconds(150));  // the same text again
    display.update(ALL_DONE, start + milliseconds(250));
    display.writeLine("done");
    EXPECT_EQ(output.take(), "\r" + FormatProgress(HALF_DONE) + "\x1b[K" + "\r" +
                                 FormatProgress(ALL_DONE) + "\x1b[K" + "\ndone\n");
}

TEST(ProgressDisplay, ElsewhereWritesAPlainLineEveryFiveSeconds)
{
    DisplayOutput output;
    ProgressDisplay display(output.fd(), false);
    const auto start = std::chrono::steady_clock::time_point() + seconds(1000);
    display.update(HALF_DONE, start);
    display.update(ALL_DONE, start + milliseconds(4999));
    display.update(ALL_DONE, start + seconds(5));
    display.writeLine("done");
    EXPECT_EQ(output.take(),
              FormatProgress(HALF_DONE) + "\n" + FormatProgress(ALL_DONE) + "\ndone\n");
}

} // namespace
