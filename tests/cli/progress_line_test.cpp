#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct ProgressCase {
    RunFigures figures;
    std::string line;
};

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

} // namespace
