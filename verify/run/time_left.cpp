#include "verify/run/time_left.h"

#include <algorithm>
#include <cmath>

using Clock = std::chrono::steady_clock;

namespace {

enum class TimeLeftKind { None, Estimate, Bound };

struct TimeLeftReading {
    TimeLeftKind kind = TimeLeftKind::None;
    std::chrono::seconds seconds{0};
};

std::chrono::seconds wholeSecondsOf(Clock::duration duration)
{
    return std::chrono::ceil<std::chrono::seconds>(std::max(duration, Clock::duration::zero()));
}

TimeLeftReading read(const TimeLeftFigures& figures)
{
    const std::chrono::seconds floor = wholeSecondsOf(figures.longestUnderWayMayTake);
    if (figures.unfinished <= 0)
        return {floor.count() > 0 ? TimeLeftKind::Bound : TimeLeftKind::Estimate, floor};
    if (figures.endsPerSecond > 0) {
        const double atRate = static_cast<double>(figures.unfinished) / figures.endsPerSecond;
        // A check under way has not ended: it does not end in no time.
        const std::chrono::seconds least(figures.underWay > 0 ? 1 : 0);
        const auto estimate = std::max(least, std::chrono::seconds(std::lround(atRate)));
        if (floor > estimate)
            return {TimeLeftKind::Bound, floor};
        return {TimeLeftKind::Estimate, estimate};
    }
    if (floor.count() > 0)
        return {TimeLeftKind::Bound, floor};
    // Nothing ended lately and only checks under way are left: they end by their cap at the
    // latest.
    if (figures.underWay > 0 && figures.underWay >= figures.unfinished)
        return {TimeLeftKind::Bound,
                std::max(std::chrono::seconds(1), wholeSecondsOf(figures.underWayMayTake))};
    return {};
}

} // namespace

std::optional<std::chrono::seconds> TimeLeft(const TimeLeftFigures& figures)
{
    const TimeLeftReading reading = read(figures);
    if (reading.kind == TimeLeftKind::None)
        return std::nullopt;
    return reading.seconds;
}

bool TimeLeftIsBound(const TimeLeftFigures& figures)
{
    return read(figures).kind == TimeLeftKind::Bound;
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
