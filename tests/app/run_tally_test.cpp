// The caption's figures: the tally of a run's rows.
#include "app/features/run_tally.h"

#include <gtest/gtest.h>

#include <chrono>

#include "verify/system_texts.h"

namespace {

using std::chrono::seconds;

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
