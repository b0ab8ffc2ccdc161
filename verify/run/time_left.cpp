#include "verify/run/time_left.h"

#include <algorithm>
#include <cmath>

using Clock = std::chrono::steady_clock;

std::optional<std::chrono::seconds> TimeLeft(const TimeLeftFigures& figures)
{
    const auto floor = std::chrono::ceil<std::chrono::seconds>(
        std::max(figures.longestUnderWayMayTake, Clock::duration::zero()));
    if (figures.unfinished <= 0)
        return floor;
    if (figures.endsPerSecond <= 0)
        return floor.count() > 0 ? std::optional(floor) : std::nullopt;
    const double atRate = static_cast<double>(figures.unfinished) / figures.endsPerSecond;
    return std::max(floor, std::chrono::seconds(std::lround(atRate)));
}

Clock::time_point PastTimeoutsIfBegunBefore(const ProbeSettings& probe, Clock::time_point now)
{
    return now - std::chrono::milliseconds(int64_t{probe.connectTimeout} + probe.sendTimeout +
                                           probe.receiveTimeout);
}

Clock::duration MayStillTake(const ProbeSettings& probe, Clock::time_point began,
                             Clock::time_point now)
{
    const auto end = began + std::chrono::milliseconds(probe.limits.maxSendMilliseconds);
    return std::max(end - now, Clock::duration::zero());
}
