/*
 * Feeds a rate meter made-up times and running totals, so its ten-second window is tested without
 * waiting on a real clock.
 */
#include "cli/ending_rate.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::seconds;

const auto START = EndingRate::Clock::time_point() + seconds(1000);

TEST(EndingRate, IsUnknownUntilSamplesSpanTime)
{
    EndingRate rate(seconds(10));
    EXPECT_EQ(rate.perSecond(), 0);
    rate.sample(START, 0);
    EXPECT_EQ(rate.perSecond(), 0);
    // Five more at the same instant: no time has passed to divide by.
    rate.sample(START, 5);
    EXPECT_EQ(rate.perSecond(), 0);
}

// A fast start and then a stall: the rate follows the stall, not the run's average.
TEST(EndingRate, FollowsThePaceOfTheLastWindow)
{
    EndingRate rate(seconds(10));
    for (int second = 0; second <= 5; ++second)
        rate.sample(START + seconds(second), int64_t{1000} * second);
    EXPECT_DOUBLE_EQ(rate.perSecond(), 1000);
    for (int second = 6; second <= 30; ++second)
        rate.sample(START + seconds(second), 5000 + 10 * (second - 5));
    EXPECT_DOUBLE_EQ(rate.perSecond(), 10);
    // Second 30 already stood at 5000 + 10 * 25 = 5250, so these 15 s, longer than the window, add
    // nothing.
    rate.sample(START + seconds(45), 5250);
    EXPECT_NEAR(rate.perSecond(), 0, 1e-9);
}

} // namespace
