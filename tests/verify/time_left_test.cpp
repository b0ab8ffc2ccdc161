// The time-left rule that the window's caption and the console's progress line share.
#include "verify/run/time_left.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "tests/support/case_name.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// The figures are, in order, the checks still to end, the checks ended per second, and the least
// time the running checks may still need. An empty result means that no estimate can be given.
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

TEST(TimeLeftKindTest, SaysWhenItTellsABoundRatherThanAnEstimate)
{
    EXPECT_FALSE(TimeLeftIsBound({8766, 950, milliseconds(0)}));
    EXPECT_TRUE(TimeLeftIsBound({1, 500, milliseconds(49'500)}));
    EXPECT_FALSE(TimeLeftIsBound({3000, 10, milliseconds(5'000)}));
    EXPECT_TRUE(TimeLeftIsBound({2, 0, milliseconds(0), 2, milliseconds(41'200)}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeLeftTest,
    testing::Values(
        TimeLeftCase{"RestAtTheRate", {8766, 950, milliseconds(0)}, seconds(9)},
        TimeLeftCase{"RoundsToTheNearestSecond", {3, 1.5, milliseconds(0)}, seconds(2)},
        TimeLeftCase{"NoRateAndNoFloor", {100, 0, milliseconds(0)}, std::nullopt},
        TimeLeftCase{"NothingLeft", {0, 0, milliseconds(0)}, seconds(0)},
        TimeLeftCase{"MoreEndedThanListed", {-2, 10, milliseconds(0)}, seconds(0)},
        // The last proxy trickles towards its cap: not "2s left" for 50 s.
        TimeLeftCase{"LastOneTrickling", {1, 500, milliseconds(49'500)}, seconds(50)},
        TimeLeftCase{"RateLongerThanTheFloor", {3000, 10, milliseconds(5'000)}, seconds(300)},
        TimeLeftCase{"FloorWithoutARate", {2, 0, milliseconds(12'300)}, seconds(13)},
        TimeLeftCase{"FloorOfPartOfASecond", {2, 0, milliseconds(1)}, seconds(1)},
        // Three checks under way at a fast rate: about a second, never 0.
        TimeLeftCase{"UnderWayNeverReadsZero", {3, 400, milliseconds(0), 3}, seconds(1)},
        // Only the checks under way are left and nothing ends: their cap bounds them.
        TimeLeftCase{
            "TailBoundByTheCap", {2, 0, milliseconds(0), 2, milliseconds(41'200)}, seconds(42)},
        // Rows not begun yet: the bound of the checks under way is no bound of the run.
        TimeLeftCase{"NotBegunRowsLeaveItUntold",
                     {5, 0, milliseconds(0), 2, milliseconds(41'200)},
                     std::nullopt}),
    testbed::CaseName());

// Timeouts of 1 s, 2 s and 3 s and a cap of 60 s on one request.
ProbeSettings probeOfSixSecondsAndACapOfAMinute()
{
    ProbeSettings probe;
    probe.connectTimeout = 1000;
    probe.sendTimeout = 2000;
    probe.receiveTimeout = 3000;
    // Set explicitly so that the expected times below do not hang on the default cap.
    probe.limits.maxSendMilliseconds = 60'000;
    return probe;
}

TEST(TimeLeftFloorTest, OnlyACheckPastItsTimeoutsTogetherCountsAndItRunsToTheCapAtMost)
{
    const ProbeSettings probe = probeOfSixSecondsAndACapOfAMinute();
    // A made-up moment well after the clock's epoch, so the results do not depend on when or how
    // fast the test runs.
    const Clock::time_point now = Clock::time_point() + seconds(1000);
    // The three timeouts add up to 1 + 2 + 3 = 6 s; a check begun before this moment has outlived
    // them.
    EXPECT_EQ(PastTimeoutsIfBegunBefore(probe, now), now - seconds(6));

    // The cap counts from the start of the check: 60 s less the 10 s already used.
    EXPECT_EQ(MayStillTake(probe, now - seconds(10), now), seconds(50));
    EXPECT_EQ(MayStillTake(probe, now - milliseconds(59'999), now), milliseconds(1));
    EXPECT_EQ(MayStillTake(probe, now - seconds(60), now), Clock::duration::zero());
    // Past the cap the result stays at zero instead of going to -30 s.
    EXPECT_EQ(MayStillTake(probe, now - seconds(90), now), Clock::duration::zero());
}

} // namespace
