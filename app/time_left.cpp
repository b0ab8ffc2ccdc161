#include "app/time_left.h"

#include <algorithm>
#include <cmath>

namespace {

std::chrono::seconds roundedUp(double seconds)
{
    return std::chrono::seconds(static_cast<int64_t>(std::ceil(std::max(seconds, 0.0))));
}

} // namespace

std::optional<std::chrono::seconds> TimeLeft(const TimeLeftFigures& figures)
{
    if (figures.unfinished <= 0)
        return std::chrono::seconds(0);
    const bool rateKnown = figures.endsPerSecond > 0;
    if (figures.notBegun > 0) {
        if (!rateKnown)
            return std::nullopt;
        return roundedUp(static_cast<double>(figures.unfinished) / figures.endsPerSecond);
    }
    const double floor = std::chrono::duration<double>(figures.longestUnderWayMayTake).count();
    const double atRate =
        rateKnown ? static_cast<double>(figures.unfinished) / figures.endsPerSecond : 0.0;
    return roundedUp(std::max(floor, atRate));
}
