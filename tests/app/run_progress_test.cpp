// The caption's figures: the time-left rule and the tally of a run's rows.
#include "app/time_left.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "app/run_tally.h"
#include "tests/support/case_name.h"
#include "verify/system_texts.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct TimeLeftCase {
    const char* name;
    TimeLeftFigures figures;
    std::optional<seconds> left;
};

class TimeLeftTest : public testing::TestWithParam<TimeLeftCase> {};

TEST_P(TimeLeftTest, FollowsTheRateAndNeverPromisesLessThanATricklingCheckMayTake)
{
    EXPECT_EQ(TimeLeft(GetParam().figures), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeLeftTest,
    testing::Values(TimeLeftCase{"RestAtTheRate", {8766, 950, milliseconds(0)}, seconds(9)},
                    TimeLeftCase{"NoRateAndNoFloor", {100, 0, milliseconds(0)}, std::nullopt},
                    TimeLeftCase{"NothingLeft", {0, 0, milliseconds(0)}, seconds(0)},
                    // The last proxy trickles towards its cap: not "2s left" for 50 s.
                    TimeLeftCase{"LastOneTrickling", {1, 500, milliseconds(49'500)}, seconds(50)},
                    TimeLeftCase{
                        "RateLongerThanTheFloor", {3000, 10, milliseconds(5'000)}, seconds(300)},
                    TimeLeftCase{"FloorWithoutARate", {2, 0, milliseconds(12'300)}, seconds(13)}),
    testbed::CaseName());

TEST(RunTallyTest, CountsBeginningsEndsAndChecksUnderWayFromWhatRowsShow)
{
    using Clock = RunTally::Clock;
    const Clock::time_point t0 = Clock::now();
    RunTally tally;
    tally.rowShows(0, RowStatus::Working, t0); // a row left from an earlier run
    tally.beginRun(4, t0);
    tally.rowShows(0, RowStatus::Checking, t0 + seconds(1));
    tally.rowShows(1, RowStatus::Checking, t0 + seconds(2));
    tally.rowShows(1, RowStatus::Checking, t0 + seconds(3)); // shown again: nothing new
    EXPECT_EQ(tally.begun(), 2);
    EXPECT_EQ(tally.underWay(), 2);
    EXPECT_EQ(tally.newestStartUnderWayBefore(t0 + seconds(9)), t0 + seconds(2));
    // Only checks older than the limit count: here just the first one.
    EXPECT_EQ(tally.newestStartUnderWayBefore(t0 + seconds(2)), t0 + seconds(1));

    tally.rowShows(0, RowStatus::Working, t0 + seconds(4));
    tally.rowShows(2, RowStatus::Failed, t0 + seconds(4)); // its 正在验证 was never seen
    EXPECT_EQ(tally.begun(), 3);
    EXPECT_EQ(tally.ended(), 2);
    EXPECT_EQ(tally.working(), 1);
    EXPECT_EQ(tally.underWay(), 1);
    EXPECT_DOUBLE_EQ(tally.endsPerSecond(t0 + seconds(4)), 0.5); // 2 ends in 4 s
    EXPECT_DOUBLE_EQ(tally.endsPerSecond(t0 + seconds(15)), 0);  // none within the window

    tally.forgetRows(); // the list cleared: its checks under way are gone with it
    EXPECT_EQ(tally.underWay(), 0);
    EXPECT_FALSE(tally.newestStartUnderWayBefore(t0 + seconds(9)).has_value());
    EXPECT_EQ(tally.ended(), 2);
    EXPECT_EQ(StatusOf(Texts().checking), RowStatus::Checking);
    EXPECT_EQ(StatusOf("x"), RowStatus::Other);
}

} // namespace
