#include "verify/run/run_progress.h"

#include <algorithm>

namespace {

constexpr int64_t NO_BUCKET = -1;

} // namespace

int64_t RunSnapshot::unfinished() const
{
    return std::max<int64_t>(counts.rows - counts.finished - counts.endedUnchecked, 0);
}

RunProgress::RunProgress(const std::atomic<int32_t>& paused, const std::atomic<int32_t>& stopping)
    : m_paused(paused), m_stopping(stopping)
{
    m_bucketNumber.fill(NO_BUCKET);
}

uint64_t RunProgress::runStarted(int64_t rows, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    ++m_run;
    m_open = true;
    m_completed = false;
    m_counts = RunCounts();
    m_counts.rows = rows;
    m_runBegan = now;
    m_underWay.clear();
    m_endsInBucket.fill(0);
    m_bucketNumber.fill(NO_BUCKET);
    return m_run;
}

void RunProgress::runEnded()
{
    std::lock_guard lock(m_mutex);
    m_open = false;
    m_underWay.clear();
}

void RunProgress::rowsCounted(uint64_t run, int64_t rows)
{
    std::lock_guard lock(m_mutex);
    if (run == m_run)
        m_counts.rows = rows;
}

void RunProgress::taskPosted(uint64_t run)
{
    std::lock_guard lock(m_mutex);
    if (run == m_run)
        ++m_counts.posted;
}

void RunProgress::runCompleted(uint64_t run)
{
    std::lock_guard lock(m_mutex);
    if (run == m_run && m_open)
        m_completed = true;
}

uint64_t RunProgress::currentRun() const
{
    std::lock_guard lock(m_mutex);
    return m_run;
}

RunProgress::Check RunProgress::checkBegan(Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    ++m_counts.begun;
    m_underWay.insert(now);
    return {now, m_run, true};
}

void RunProgress::forgetUnderWayLocked(const Check& check)
{
    const auto found = m_underWay.find(check.began);
    if (found != m_underWay.end())
        m_underWay.erase(found);
}

void RunProgress::checkFinished(const Check& check, bool works, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    if (!check.begun || check.run != m_run)
        return;
    forgetUnderWayLocked(check);
    ++m_counts.finished;
    ++(works ? m_counts.working : m_counts.failed);
    noteEndLocked(now);
}

void RunProgress::checkEndedUnchecked(const Check& check)
{
    std::lock_guard lock(m_mutex);
    if (check.begun && check.run != m_run)
        return;
    if (check.begun)
        forgetUnderWayLocked(check);
    ++m_counts.endedUnchecked;
}

int64_t RunProgress::bucketOf(Clock::time_point when) const
{
    return std::max<Clock::duration::rep>((when - m_runBegan) / RATE_BUCKET, 0);
}

void RunProgress::noteEndLocked(Clock::time_point now)
{
    const int64_t bucket = bucketOf(now);
    const auto slot = static_cast<std::size_t>(bucket) % RATE_BUCKETS;
    if (m_bucketNumber[slot] != bucket) {
        m_bucketNumber[slot] = bucket;
        m_endsInBucket[slot] = 0;
    }
    ++m_endsInBucket[slot];
}

// The checks finished within the last RATE_WINDOW (whole buckets), over that window, or over the
// time since the run began when that is shorter; a second at least, so the first moments of a
// run do not read as a burst.
double RunProgress::endsPerSecondLocked(Clock::time_point now) const
{
    const int64_t current = bucketOf(now);
    const auto buckets = static_cast<int64_t>(RATE_BUCKETS);
    int64_t ends = 0;
    for (std::size_t slot = 0; slot < RATE_BUCKETS; ++slot) {
        const int64_t bucket = m_bucketNumber[slot];
        if (bucket != NO_BUCKET && bucket <= current && bucket > current - buckets)
            ends += m_endsInBucket[slot];
    }
    if (ends == 0)
        return 0;
    const Clock::duration span = std::min(RATE_WINDOW, now - m_runBegan);
    const double seconds = std::chrono::duration<double>(span).count();
    return static_cast<double>(ends) / std::max(seconds, 1.0);
}

RunPhase RunProgress::phaseLocked() const
{
    if (m_stopping.load() != 0)
        return RunPhase::Stopping;
    if (!m_open)
        return RunPhase::Idle;
    if (m_completed)
        return RunPhase::Finished;
    return m_paused.load() == 1 ? RunPhase::Paused : RunPhase::Running;
}

RunPhase RunProgress::phase() const
{
    std::lock_guard lock(m_mutex);
    return phaseLocked();
}

bool RunProgress::checksMayRun() const
{
    const RunPhase now = phase();
    return now == RunPhase::Running || now == RunPhase::Paused || now == RunPhase::Stopping;
}

RunCounts RunProgress::counts() const
{
    std::lock_guard lock(m_mutex);
    return m_counts;
}

RunSnapshot RunProgress::snapshot(const ProbeSettings& probe, Clock::time_point now) const
{
    std::lock_guard lock(m_mutex);
    RunSnapshot snapshot;
    snapshot.phase = phaseLocked();
    snapshot.counts = m_counts;
    snapshot.underWay = static_cast<int64_t>(m_underWay.size());
    snapshot.endsPerSecond = endsPerSecondLocked(now);

    TimeLeftFigures left;
    left.unfinished = snapshot.unfinished();
    left.endsPerSecond = snapshot.endsPerSecond;
    // Only a check past its timeouts sets a floor: younger ones may still end at the run's pace.
    const auto pastTimeouts = m_underWay.lower_bound(PastTimeoutsIfBegunBefore(probe, now));
    if (pastTimeouts != m_underWay.begin())
        left.longestUnderWayMayTake = MayStillTake(probe, *std::prev(pastTimeouts), now);
    snapshot.longestUnderWayMayTake = left.longestUnderWayMayTake;
    left.underWay = snapshot.underWay;
    // The youngest check under way is the last to reach its cap.
    if (!m_underWay.empty())
        left.underWayMayTake = MayStillTake(probe, *m_underWay.rbegin(), now);
    snapshot.timeLeft = TimeLeft(left);
    snapshot.timeLeftIsBound = TimeLeftIsBound(left);
    return snapshot;
}
