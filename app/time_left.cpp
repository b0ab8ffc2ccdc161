#include "app/time_left.h"

#include <algorithm>
#include <cmath>

std::optional<std::chrono::seconds> TimeLeft(const TimeLeftFigures& figures)
{
    if (figures.unfinished <= 0)
        return std::chrono::seconds(0);
    const auto floor = std::chrono::ceil<std::chrono::seconds>(
        std::max(figures.longestUnderWayMayTake, std::chrono::milliseconds(0)));
    if (figures.endsPerSecond <= 0)
        return floor.count() > 0 ? std::optional(floor) : std::nullopt;
    const double atRate = static_cast<double>(figures.unfinished) / figures.endsPerSecond;
    return std::max(floor, std::chrono::seconds(std::lround(atRate)));
}
